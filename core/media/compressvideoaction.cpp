/*
 * Re-encodes movies one after another and returns one output per movie, in input order. run turns
 * the option value into a preset, swaps it if the asset cannot take it, has the engine export into
 * a scratch path, and then weighs the result against the source with fileSize. One progress
 * counter is shared by the whole batch.
 */
#include "compressvideoaction.h"

#include "monotoneprogress.h"

#include "actions/actionerror.h"
#include "files/fileio.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace ostrel::media {

using namespace actions;

CompressVideoAction::CompressVideoAction(const VideoActionRow &row, Engine engine)
    : VideoRowAction(row)
    , m_engine(std::move(engine))
{
    // Each step is filled in on its own, so a caller can replace one and keep the real other.
    if (!m_engine.isCompatible) {
        m_engine.isCompatible = &MediaExport::isCompatible;
    }
    if (!m_engine.exportAsset) {
        m_engine.exportAsset = [](const MediaAsset &asset,
                                  ExportPreset preset,
                                  const ExportDestination &destination,
                                  const std::optional<VideoComposition> &composition,
                                  const MediaExport::Progress &progress,
                                  const foundation::CancellationToken &cancellation) {
            MediaExport::exportAsset(asset, preset, destination, std::nullopt, composition, progress, cancellation);
        };
    }
}

ExportPreset CompressVideoAction::presetName(const QString &value)
{
    if (value == u"hevc720") {
        return ExportPreset::hevcHighestQuality;
    }
    if (value == u"h264_720") {
        return ExportPreset::h264_1280x720;
    }
    if (value == u"h264_480") {
        return ExportPreset::h264_640x480;
    }
    return ExportPreset::hevc1920x1080;
}

std::optional<VideoComposition> CompressVideoAction::downscaleComposition(const MediaAsset &asset, int height)
{
    const QSizeF shown = MediaExport::displaySize(asset);
    const double h = shown.height();
    // Written as negated comparisons so that a NaN height also ends here. Equal height counts as
    // not taller: 1280 × 720 gets no composition.
    if (!(h > 0) || !(h > height)) {
        return std::nullopt;
    }
    // Halving, rounding and doubling gives an even width: 1000 × 1080 at 720 high gives 333.33, so
    // 333 and a width of 666.
    const double half = std::round(height / h * shown.width() * 0.5);
    if (!(half >= 1) || half > std::numeric_limits<int>::max() / 2) {
        return std::nullopt;
    }
    return VideoComposition { QSize(2 * static_cast<int>(half), height) };
}

qint64 CompressVideoAction::fileSize(const QString &path)
{
    return foundation::LocalFiles::fileSize(path).value_or(std::numeric_limits<qint64>::max());
}

ActionResult
CompressVideoAction::run(const ActionInput &input, const ActionOptions &options, const ActionContext &context) const
{
    const QString value = options.value(QStringLiteral("preset"), QStringLiteral("hevc1080"));
    const auto count = static_cast<double>(input.count());
    MonotoneProgress progress(context.progress);
    qsizetype unchanged = 0;
    ActionResult result;
    for (qsizetype i = 0; i < input.count(); ++i) {
        const QUrl &url = input.urls()[i];
        context.checkCancelled();
        const MediaAsset asset = MediaExport::loadAsset(url, context.cancellation);
        const QUrl output = context.planner.outputURL(url, QStringLiteral("compressed"), QStringLiteral("mp4"));
        const QString name = outputName(output);
        // The hidden file the planner gives becomes the output only when it
        // is complete; a failure removes it.
        const QUrl written = writeOrRemoveOutput(output, [&](const QString &scratch) {
            ExportPreset preset = presetName(value);
            // The fallback changes the preset but not the composition, which depends on the option
            // value, so a hevc720 request stays 720 high when it becomes H.264.
            if (!m_engine.isCompatible(asset, preset, MediaFileType::mpeg4())) {
                preset = ExportPreset::h264_1280x720;
            }
            const std::optional<VideoComposition> composition
                = value == u"hevc720" ? downscaleComposition(asset, 720) : std::nullopt;
            // With 4 movies, the middle of the second one reports (1 + 0.5) / 4 = 0.375.
            m_engine.exportAsset(
                asset,
                preset,
                { scratch, name, MediaFileType::mpeg4() },
                composition,
                [&](double p) { progress.report((static_cast<double>(i) + p) / count); },
                context.cancellation);
            // An equal size falls through to the copy. An unreadable scratch counts as the largest
            // number, so it is never taken for a gain, while an unreadable source lets a readable
            // export stand.
            if (fileSize(scratch) < fileSize(asset.path)) {
                return;
            }
            // Not smaller: the source itself, byte for byte, under the new name.
            ++unchanged;
            ::unlink(foundation::LocalPath::bytes(scratch).constData());
            try {
                files::FileIO::copyFile(asset.path, scratch);
            } catch (const std::system_error &) {
                throw ActionError::cannotWrite(name);
            }
        });
        result.outputs.append(written);
    }
    // The first test keeps empty input quiet, where 0 unchanged would equal a count of 0.
    if (!result.outputs.isEmpty() && unchanged == input.count()) {
        result.noteKey = QStringLiteral("tool.compress.noGain");
    }
    return result;
}

} // namespace ostrel::media
