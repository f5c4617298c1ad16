#pragma once

#include "mediaexport.h"
#include "videoformat.h"

#include "actions/fileaction.h"

#include <functional>

namespace ostrel::media {

// The convert petal for one movie container ("MP4", "MOV", "M4V"): writes
// every dropped movie whose extension is not already the container's as a
// new file beside it. Streams the container carries unchanged are copied
// (Passthrough); otherwise, or when copying fails for any reason other than
// cancellation, the movie is re-encoded (HighestQuality).
class VideoConvertAction final : public actions::FileAction {
public:
    // The export step; tests replace it to make an export fail on purpose.
    using Exporter = std::function<void(const MediaAsset &,
                                        ExportPreset,
                                        const ExportDestination &,
                                        const std::optional<TimeRange> &,
                                        const MediaExport::Progress &,
                                        const foundation::CancellationToken &)>;

    explicit VideoConvertAction(VideoFormat format, Exporter exporter = {});

    const VideoFormat &format() const { return m_format; }

    QString id() const override;
    actions::ActionMode mode() const override { return m_mode; }
    QString titleKey() const override { return m_titleKey; }
    std::optional<QString> titleOverride() const override { return m_format.label; }
    QString symbol() const override { return m_symbol; }
    // 10 plus the format's row in the table; 19 for a format not in it.
    int sortOrder() const override;
    // Movies only, and at least one whose extension is not the format's.
    bool accepts(const actions::ActionInput &input) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

private:
    VideoFormat m_format;
    actions::ActionMode m_mode = actions::ActionMode::convert;
    QString m_titleKey = QStringLiteral("convert.to");
    QString m_symbol = QStringLiteral("film");
    Exporter m_export;
};

} // namespace ostrel::media
