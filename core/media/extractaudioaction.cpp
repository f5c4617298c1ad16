/*
 * Turns a batch of dropped movies into sound files, one movie at a time. Each movie is loaded,
 * checked for an audio track, given an output URL by the planner and exported through MediaExport.
 * An exception from a movie ends the whole run, so later movies are not started and no result is
 * returned.
 */
#include "extractaudioaction.h"

#include "mediaexport.h"
#include "monotoneprogress.h"

#include "actions/actionerror.h"
#include "localisation/l10n.h"

#include <algorithm>

namespace ostrel::media {

using namespace actions;
using localisation::L10n;

ActionResult
ExtractAudioAction::run(const ActionInput &input, const ActionOptions & /*options*/, const ActionContext &context) const
{
    const auto count = static_cast<double>(input.count());
    MonotoneProgress progress(context.progress);
    ActionResult result;
    for (qsizetype i = 0; i < input.count(); ++i) {
        const QUrl &url = input.urls()[i];
        context.checkCancelled();
        const MediaAsset asset = MediaExport::loadAsset(url, context.cancellation);
        const bool hasSound = std::any_of(
            asset.tracks.cbegin(), asset.tracks.cend(), [](const MediaTrack &t) { return t.type == MediaType::audio; });
        if (!hasSound) {
            throw ActionError::failed(L10n::text(u"tool.extractAudio.none"));
        }
        const QUrl output = context.planner.outputURL(url, std::nullopt, QStringLiteral("m4a"));
        const QString name = outputName(output);
        const QUrl written = writeOrRemoveOutput(output, [&](const QString &path) {
            // Each movie owns an equal slice of the bar: halfway through the second of four, (1 +
            // 0.5) / 4 reports 0.375. With no input the loop never runs, so count is not used as a
            // divisor.
            MediaExport::exportAsset(
                asset,
                ExportPreset::appleM4A,
                { path, name, MediaFileType::appleM4A() },
                std::nullopt,
                [&](double p) { progress.report((static_cast<double>(i) + p) / count); },
                context.cancellation);
        });
        result.outputs.append(written);
    }
    return result;
}

} // namespace ostrel::media
