#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

namespace ostrel::run {

// What the one toast shows. Texts arrive localised and are shown verbatim.
// Main thread only; views observe the change signals.
class ToastModel final : public QObject {
    Q_OBJECT
public:
    // A run is going on.
    struct Working {
        QString title;
        bool operator==(const Working &) const = default;
    };
    // A run finished; its outputs can be previewed and revealed.
    struct Done {
        QString title;
        std::optional<QString> detail;
        QList<QUrl> outputs;
        bool operator==(const Done &) const = default;
    };
    // Something failed; `code` is the reference code, absent for expected
    // failures. `outputs` are the files a run wrote before it failed, which
    // can be previewed and revealed like a finished run's.
    struct Failed {
        QString message;
        std::optional<QString> code;
        QList<QUrl> outputs {};
        bool operator==(const Failed &) const = default;
    };
    // A question with one action button; `wraps` asks for the taller card.
    struct Offer {
        QString title;
        QString detail;
        QString actionTitle;
        QString symbol;
        bool wraps = false;
        bool operator==(const Offer &) const = default;
    };
    struct Hidden {
        bool operator==(const Hidden &) const = default;
    };
    using State = std::variant<Working, Done, Failed, Offer, Hidden>;

    explicit ToastModel(QObject *parent = nullptr);

    const State &state() const { return m_state; }
    void setState(State state);
    bool isHidden() const { return std::holds_alternative<Hidden>(m_state); }

    // The fraction (0 to 1) the bar of the working card shows.
    double progress() const { return m_progress; }
    void setProgress(double fraction);

    // Run by the Cancel button of the working card.
    const std::function<void()> &onCancel() const { return m_onCancel; }
    void setOnCancel(std::function<void()> action) { m_onCancel = std::move(action); }
    // Run by the action button of the offer card.
    const std::function<void()> &onOffer() const { return m_onOffer; }
    void setOnOffer(std::function<void()> action) { m_onOffer = std::move(action); }

Q_SIGNALS:
    void stateChanged();
    void progressChanged(double fraction);

private:
    State m_state = Hidden {};
    double m_progress = 0;
    std::function<void()> m_onCancel;
    std::function<void()> m_onOffer;
};

} // namespace ostrel::run
