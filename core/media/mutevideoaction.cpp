/*
 * Strips each movie in turn down to its first video track and exports that by stream copy. Each
 * file passes from loading to a one-track composition, a planned output URL and the export, and
 * its written URL joins the result in input order. The progress object outlives the loop, so the
 * files share it.
 */
#include "mutevideoaction.h"

#include "mediaexport.h"
#include "monotoneprogress.h"

#include "actions/actionerror.h"
#include "foundation/localpath.h"

#include <QFileInfo>

namespace ostrel::media {

using namespace actions;

ActionResult
MuteVideoAction::run(const ActionInput &input, const ActionOptions & /*options*/, const ActionContext &context) const
{
    const auto count = static_cast<double>(input.count());
    // One bar for the whole run: it does not fall back to 0 for each file.
    MonotoneProgress progress(context.progress);
    ActionResult result;
    for (qsizetype i = 0; i < input.count(); ++i) {
        const QUrl &url = input.urls()[i];
        context.checkCancelled();
        const MediaAsset asset = MediaExport::loadAsset(url, context.cancellation);
        const std::optional<MediaTrack> video = MediaExport::firstVideoTrack(asset);
        // Checked before an output is planned; the exception leaves the run, so later files are
        // not started.
        if (!video) {
            throw ActionError::cannotRead(asset.fileName);
        }
        const MediaAsset composition = MediaExport::withTracks(asset, { *video });
        const bool mp4 = QFileInfo(foundation::LocalPath::ofUrl(url)).suffix().toLower() == u"mp4";
        const QUrl output
            = context.planner.outputURL(url, QStringLiteral("muted"), mp4 ? QStringLiteral("mp4") : QStringLiteral("mov"));
        const QString name = outputName(output);
        const QUrl written = writeOrRemoveOutput(output, [&](const QString &path) {
            // Each file owns an equal share of the bar: with four files, the second one half done
            // reports (1 + 0.5) / 4 = 0.375.
            MediaExport::exportAsset(
                composition,
                ExportPreset::passthrough,
                { path, name, mp4 ? MediaFileType::mpeg4() : MediaFileType::quickTimeMovie() },
                std::nullopt,
                [&](double p) { progress.report((static_cast<double>(i) + p) / count); },
                context.cancellation);
        });
        result.outputs.append(written);
    }
    return result;
}

} // namespace ostrel::media
