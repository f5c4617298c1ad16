/*
 * Cuts one span, taken from the options, out of each dropped movie. For each file the run loads
 * the asset, limits the span to the movie's length, picks the container from the extension and
 * exports either a stream copy or a re-encode.
 */
#include "trimvideoaction.h"

#include "audiotools.h"
#include "mediaexport.h"
#include "monotoneprogress.h"

#include "actions/actionerror.h"
#include "localisation/l10n.h"
#include "foundation/localpath.h"

#include <QFileInfo>

#include <algorithm>

namespace ostrel::media {

using namespace actions;
using localisation::L10n;

ActionResult
TrimVideoAction::run(const ActionInput &input, const ActionOptions &options, const ActionContext &context) const
{
    const AudioTools::TimeRange range = AudioTools::trimRange(options);
    // A stored start before the clip's start means its start; the span then
    // ends where the options say, not later.
    const double start = std::max(0.0, range.start);
    const auto count = static_cast<double>(input.count());
    // One bar for the whole run: it does not fall back to 0 for each file.
    MonotoneProgress progress(context.progress);
    ActionResult result;
    for (qsizetype i = 0; i < input.count(); ++i) {
        const QUrl &url = input.urls()[i];
        context.checkCancelled();
        const MediaAsset asset = MediaExport::loadAsset(url, context.cancellation);
        // With a range of 5 to 90 and a 60 second movie the end becomes 60. The duration comes
        // first because std::min returns its first argument when a comparison with NaN fails, so a
        // NaN length stays NaN.
        const double end = std::min(MediaExport::durationSeconds(asset), range.end);
        // Written as a negation so that a NaN end is rejected too; `end <= start` would let it
        // through.
        if (!(end > start)) {
            throw ActionError::failed(L10n::text(u"tool.trim.badRange"));
        }
        // Lower case, so "CLIP.MP4" keeps its container and gets the extension "mp4".
        const QString ext = QFileInfo(foundation::LocalPath::ofUrl(url)).suffix().toLower();
        const bool keepsContainer = ext == u"mp4" || ext == u"m4v";
        const QString outputExt = keepsContainer ? ext : QStringLiteral("mov");
        const MediaFileType type = ext == u"mp4" ? MediaFileType::mpeg4()
            : ext == u"m4v"                      ? MediaFileType::appleM4V()
                                                 : MediaFileType::quickTimeMovie();
        const QUrl output = context.planner.outputURL(url, QStringLiteral("trimmed"), outputExt);
        const QString name = outputName(output);
        const QUrl written = writeOrRemoveOutput(output, [&](const QString &path) {
            const ExportPreset preset
                = MediaExport::canPassThrough(asset) ? ExportPreset::passthrough : ExportPreset::highestQuality;
            // The span is passed as start and length, unlike AudioTools::TimeRange with its start
            // and end: 5 to 60 becomes { 5, 55 }.
            MediaExport::exportAsset(
                asset,
                preset,
                { path, name, type },
                TimeRange { start, end - start },
                [&](double p) { progress.report((static_cast<double>(i) + p) / count); },
                context.cancellation);
        });
        result.outputs.append(written);
    }
    return result;
}

} // namespace ostrel::media
