/*
 * Applies one time range, parsed from the options, to each dropped sound. For each file the run
 * matches the source to a row of the format table, plans an output with that row's extension and
 * transcodes the span into it, so the row fixes both the name and the encoding. Outputs are listed
 * in input order.
 */
#include "trimaudioaction.h"

#include "audioformat.h"
#include "audiotools.h"
#include "monotoneprogress.h"
#include "foundation/localpath.h"

#include <QFileInfo>

namespace ostrel::media {

using namespace actions;

TrimAudioAction::TrimAudioAction()
    : DeclaredAction({ QStringLiteral("tools.audio.trim"),
                       ActionMode::tools,
                       QStringLiteral("tool.trim"),
                       QStringLiteral("doc.audio"),
                       30 })
{
}

ActionInteraction TrimAudioAction::interaction() const
{
    return ActionInteraction::options(AudioTools::trimOptions());
}

bool TrimAudioAction::accepts(const ActionInput &input) const
{
    return input.onlyKinds({ FileKind::audio });
}

ActionResult
TrimAudioAction::run(const ActionInput &input, const ActionOptions &options, const ActionContext &context) const
{
    // A bad range fails before any file is touched.
    const AudioTools::TimeRange range = AudioTools::trimRange(options);
    const auto count = static_cast<double>(input.count());
    // One bar for the whole run: it does not fall back to 0 for each file.
    MonotoneProgress progress(context.progress);
    ActionResult result;
    for (qsizetype i = 0; i < input.count(); ++i) {
        const QUrl &url = input.urls()[i];
        context.checkCancelled();
        // Stays in force when no row matches; otherwise the first matching row wins, so the
        // table's order matters if two rows fit.
        AudioFormat format = AudioFormat::m4a();
        for (const AudioFormat &row : AudioFormat::all()) {
            if (AudioTools::isSameFormat(url, row)) {
                format = row;
                break;
            }
        }
        const QUrl output = context.planner.outputURL(url, QStringLiteral("trimmed"), format.ext);
        const QUrl written = writeOrRemoveOutput(output, [&](const QString &path) {
            // With two files the first ends at 0.5 and the second starts at (1 + 0) / 2 = 0.5, so
            // the bar does not jump; the repeated 0.5 is dropped.
            AudioTools::transcode(
                { url, format, path, QFileInfo(foundation::LocalPath::ofUrl(output)).fileName(), range, 256000 },
                [&](double p) { progress.report((static_cast<double>(i) + p) / count); },
                context.cancellation);
        });
        result.outputs.append(written);
    }
    return result;
}

} // namespace ostrel::media
