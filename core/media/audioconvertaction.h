#pragma once

#include "audioformat.h"

#include "actions/fileaction.h"

namespace ostrel::media {

// The convert petal for one row of the audio format table ("M4A", "WAV",
// ...): writes every dropped sound that is not already in the format as a new
// file beside it (same name, the format's extension).
class AudioConvertAction final : public actions::FileAction {
public:
    explicit AudioConvertAction(AudioFormat format);

    const AudioFormat &format() const { return m_format; }

    QString id() const override;
    actions::ActionMode mode() const override { return m_mode; }
    QString titleKey() const override { return m_titleKey; }
    std::optional<QString> titleOverride() const override { return m_format.label; }
    QString symbol() const override { return m_symbol; }
    // 10 plus the format's row in the table; 19 for a format not in it.
    int sortOrder() const override;
    // Sounds only, and at least one not already in the format.
    bool accepts(const actions::ActionInput &input) const override;
    // Skips files already in the format; nothing left → nothingToDo.
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

private:
    AudioFormat m_format;
    actions::ActionMode m_mode = actions::ActionMode::convert;
    QString m_titleKey = QStringLiteral("convert.to");
    QString m_symbol = QStringLiteral("waveform");
};

} // namespace ostrel::media
