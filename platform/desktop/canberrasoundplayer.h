#pragma once

#include "soundplayer.h"

#include <QHash>

#include <memory>
#include <optional>

struct ca_context;

namespace ostrel::desktop {

// Sounds through libcanberra and the freedesktop sound theme. Each name maps to
// a theme event that sounds alike: "Pop" a short click, "Glass" a completion
// chime, "Basso" an error. The volume becomes canberra's decibel attenuation.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;
    Q_DISABLE_COPY_MOVE(CanberraSoundPlayer)

    void play(const QString &name, float volume) override;

    // The theme event standing in for a sound name, if there is one.
    static std::optional<QString> eventFor(const QString &name);
    // canberra's volume property: 20·log10(volume) dB, "-80.00" for silence.
    static QString decibels(float volume);
    // The result of the last play: 0 for success, else canberra's error code.
    // For tests and diagnostics; never shown.
    int lastResult() const { return m_lastResult; }

private:
    struct Sound {
        QString event;
        quint32 playId = 0;
    };
    struct ContextDeleter {
        void operator()(ca_context *context) const;
    };

    ca_context *context();

    std::unique_ptr<ca_context, ContextDeleter> m_context;
    bool m_contextFailed = false;
    // Names that were found, each with the id its plays carry so that a new
    // play can cut off the previous one. Never shrinks.
    QHash<QString, Sound> m_cache;
    quint32 m_nextId = 1;
    int m_lastResult = 0;
};

} // namespace ostrel::desktop
