/*
 * Converts movies to one container by trying the cheap way first: if the asset's streams can pass
 * through, they are copied, and a re-encode follows only when that is impossible or fails.
 * `accepts` and `run` share the same extension test, so a mixed drop is accepted and the files
 * already in the format are skipped later. The export goes through a replaceable function, and
 * progress from each file is folded into one bar.
 */
#include "videoconvertaction.h"

#include "monotoneprogress.h"

#include "actions/actionerror.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace ostrel::media {

using namespace actions;

namespace {

// Only the last suffix counts and the comparison ignores case: "clip.old.MP4" matches "mp4". `ext`
// has to be lower case already, since only the file's side is lowered.
bool hasExtension(const QUrl &url, const QString &ext)
{
    return QFileInfo(foundation::LocalPath::ofUrl(url)).suffix().toLower() == ext;
}

} // namespace

// The cast picks one overload of `exportAsset` by its full signature, as std::function cannot
// choose among overloads. An empty `exporter` selects this default.
VideoConvertAction::VideoConvertAction(VideoFormat format, Exporter exporter)
    : m_format(std::move(format))
    , m_export(exporter ? std::move(exporter)
                        : Exporter(static_cast<void (*)(const MediaAsset &,
                                                        ExportPreset,
                                                        const ExportDestination &,
                                                        const std::optional<TimeRange> &,
                                                        const MediaExport::Progress &,
                                                        const foundation::CancellationToken &)>(
                            &MediaExport::exportAsset)))
{
}

QString VideoConvertAction::id() const
{
    return QStringLiteral("convert.video.") + m_format.id;
}

int VideoConvertAction::sortOrder() const
{
    // A format at index 1 sorts at 11. `indexOf` compares whole formats and gives -1 when none is
    // equal, which leads to 19.
    const qsizetype row = VideoFormat::all().indexOf(m_format);
    return row < 0 ? 19 : 10 + static_cast<int>(row);
}

bool VideoConvertAction::accepts(const ActionInput &input) const
{
    if (!input.onlyKinds({ FileKind::video })) {
        return false;
    }
    // One file with another extension is enough: for MP4, "a.mp4" with "b.mov" is accepted, while
    // "a.mp4" alone is not.
    for (const QUrl &url : input.urls()) {
        if (!hasExtension(url, m_format.ext)) {
            return true;
        }
    }
    return false;
}

ActionResult
VideoConvertAction::run(const ActionInput &input, const ActionOptions & /*options*/, const ActionContext &context) const
{
    const auto count = static_cast<double>(input.count());
    // One bar for the whole run: a re-encode after a failed copy starts its
    // own export again from 0, which the bar does not show as going back.
    MonotoneProgress progress(context.progress);
    ActionResult result;
    for (qsizetype i = 0; i < input.count(); ++i) {
        const QUrl &url = input.urls()[i];
        context.checkCancelled();
        if (hasExtension(url, m_format.ext)) {
            continue;
        }
        const MediaAsset asset = MediaExport::loadAsset(url, context.cancellation);
        const bool copy = MediaExport::canPassThrough(asset);
        const QUrl output = context.planner.outputURL(url, std::nullopt, m_format.ext);
        const QString outputName = QFileInfo(foundation::LocalPath::ofUrl(output)).fileName();
        // Each file owns an equal share of the bar, skipped ones included. With four files, the
        // third (i = 2) at p = 0.5 reports (2 + 0.5) / 4 = 0.625.
        const auto fileProgress = [&](double p) { progress.report((static_cast<double>(i) + p) / count); };
        const QUrl written = writeOrRemoveOutput(output, [&](const QString &path) {
            const ExportDestination destination { path, outputName, m_format.fileType };
            if (copy) {
                try {
                    m_export(asset,
                             ExportPreset::passthrough,
                             destination,
                             std::nullopt,
                             fileProgress,
                             context.cancellation);
                    // Leaves only the writing lambda: the copy succeeded, and the re-encode below
                    // must not overwrite it.
                    return;
                } catch (...) {
                    // A cancelled copy ends the run; any other failure is
                    // dropped and the movie is re-encoded instead.
                    if (isCancellation(std::current_exception()) || context.cancellation.isCancelled()) {
                        throw;
                    }
                }
                ::unlink(foundation::LocalPath::bytes(path).constData()); // the failed copy's partial file
            }
            m_export(
                asset, ExportPreset::highestQuality, destination, std::nullopt, fileProgress, context.cancellation);
        });
        result.outputs.append(written);
    }
    // Reached with no outputs when every file was skipped or the input was empty; a failed export
    // throws before this point.
    if (result.outputs.isEmpty()) {
        throw ActionError::nothingToDo();
    }
    return result;
}

} // namespace ostrel::media
