#include "videotogifaction.h"

#include "gifwriter.h"
#include "mediaexport.h"
#include "monotoneprogress.h"
#include "videoimagegenerator.h"

#include "actions/actionerror.h"
#include "foundation/posixformat.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace ostrel::media {

using namespace actions;

namespace {

constexpr double kMaximumFramesPerSecond = 60;
constexpr int kMaximumWidth = 4096;
// Pictures waiting between the generator and the GIF writer: enough to even
// out their pace, few enough to keep memory small.
constexpr std::size_t kQueuedPictures = 4;

// Pictures handed from the thread that makes them to the thread that writes
// them, in order.
class PictureQueue final {
public:
    // Waits while the queue is full; false when the writer has stopped.
    bool push(QImage picture)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_pictures.size() < kQueuedPictures || m_stopped; });
        if (m_stopped) {
            return false;
        }
        m_pictures.push_back(std::move(picture));
        m_changed.notify_all();
        return true;
    }
    // Waits for the next picture; none once the queue is closed and empty,
    // or stopped.
    std::optional<QImage> pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_pictures.empty() || m_closed || m_stopped; });
        if (m_stopped || m_pictures.empty()) {
            return std::nullopt;
        }
        QImage picture = std::move(m_pictures.front());
        m_pictures.pop_front();
        m_changed.notify_all();
        return picture;
    }
    // No more pictures will come.
    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    // Either side gave up: the other stops waiting.
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QImage> m_pictures;
    bool m_closed = false;
    bool m_stopped = false;
};

double number(const ActionOptions &options, const QString &id, double fallback)
{
    const QString text = options.value(id);
    double value = 0;
    if (text.isEmpty() || text.trimmed().size() != text.size() || !foundation::parsePosixNumber(text, &value)
        || !(value > 0)) {
        return fallback;
    }
    return value;
}

} // namespace

VideoToGIFAction::Settings VideoToGIFAction::settings(const ActionOptions &options)
{
    Settings read;
    read.framesPerSecond = std::min(number(options, QStringLiteral("fps"), 10), kMaximumFramesPerSecond);
    const double width = std::min(number(options, QStringLiteral("width"), 480), double(kMaximumWidth));
    read.width = std::max(1, static_cast<int>(width));
    read.longestSeconds = number(options, QStringLiteral("max"), 10);
    return read;
}

int VideoToGIFAction::frameCount(double seconds, double framesPerSecond)
{
    const double count = std::trunc(seconds * framesPerSecond);
    if (!(count >= 1)) {
        return 1;
    }
    return count >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(count);
}

void VideoToGIFAction::writeGIF(const QString &path,
                                const QString &name,
                                int frameCount,
                                VideoImageGenerator &generator,
                                double framesPerSecond,
                                const ActionContext &context,
                                const std::function<void(double)> &progress)
{
    GifWriter gif(path, name, generator.pictureSize(), framesPerSecond);
    // Decoding the movie and choosing each picture's palette take about as
    // long as each other: the pictures are made here and written on a
    // thread of their own, so both run at once.
    PictureQueue queue;
    std::exception_ptr writeError;
    std::thread writer([&gif, &queue, &writeError] {
        try {
            while (const std::optional<QImage> picture = queue.pop()) {
                gif.addImage(*picture);
            }
        } catch (...) {
            writeError = std::current_exception();
            queue.stop();
        }
    });
    try {
        for (int i = 0; i < frameCount; ++i) {
            context.checkCancelled();
            std::optional<QImage> picture;
            try {
                picture = generator.copyImage(i / framesPerSecond);
            } catch (const ActionError &) {
                // This picture is left out; the others still make the GIF.
            }
            if (picture && !queue.push(std::move(*picture))) {
                break; // the writer failed: its error ends the run below
            }
            if (progress) {
                progress(static_cast<double>(i + 1) / frameCount);
            }
        }
    } catch (...) {
        queue.stop();
        writer.join();
        throw;
    }
    queue.close();
    writer.join();
    if (writeError) {
        std::rethrow_exception(writeError);
    }
    gif.finalize();
}

ActionResult
VideoToGIFAction::run(const ActionInput &input, const ActionOptions &options, const ActionContext &context) const
{
    const Settings read = settings(options);
    const auto count = static_cast<double>(input.count());
    // One bar for the whole run: it does not fall back to 0 for each file.
    MonotoneProgress progress(context.progress);
    ActionResult result;
    for (qsizetype i = 0; i < input.count(); ++i) {
        const QUrl &url = input.urls()[i];
        context.checkCancelled();
        const MediaAsset asset = MediaExport::loadAsset(url, context.cancellation);
        const double length = std::min(read.longestSeconds, MediaExport::durationSeconds(asset));
        if (!(length > 0)) {
            throw ActionError::cannotRead(asset.fileName); // no length to sample
        }
        VideoImageGenerator generator(asset, QSize(read.width, 4 * read.width), context.cancellation);
        const int frames = frameCount(length, read.framesPerSecond);
        const QUrl output = context.planner.outputURL(url, std::nullopt, QStringLiteral("gif"));
        const QString name = outputName(output);
        const QUrl written = writeOrRemoveOutput(output, [&](const QString &path) {
            writeGIF(path, name, frames, generator, read.framesPerSecond, context, [&](double p) {
                progress.report((static_cast<double>(i) + p) / count);
            });
        });
        result.outputs.append(written);
    }
    return result;
}

} // namespace ostrel::media
