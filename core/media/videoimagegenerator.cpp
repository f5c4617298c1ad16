/*
 * Finds the picture shown at a given time by decoding forward and keeping two frames: the newest
 * one that has started and the one after it. A request first decides whether to seek, then moves
 * frames from pending to held until the pending one lies in the future. The chosen frame passes
 * through a filter graph that scales and turns it, and the result is cached by the frame's serial
 * number. The public class only forwards to Engine, whose position in the file carries over from
 * one request to the next.
 */
#include "videoimagegenerator.h"

#include "avhandles.h"
#include "filtergraph.h"
#include "mediainput.h"
#include "streaminfo.h"

#include "actions/actionerror.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace ostrel::media {

using actions::ActionError;
using Step = AVFailure::Step;

namespace {

// Time stamps are rounded to their stream's time base: a frame starting
// within this much after the requested time counts as starting at it.
constexpr double kSlack = 0.0005;
// A request this far beyond the last decoded frame seeks instead of decoding
// everything in between.
constexpr double kSeekAhead = 2.0;

// One decoded frame and the time, in seconds from the movie's start, at
// which it starts to be shown.
struct Decoded {
    FramePtr frame;
    double time = 0;
    // Tells frames apart for the picture cache. Decoded frames count from 1, so 0 stands for no
    // frame.
    quint64 serial = 0;
};

} // namespace

class VideoImageGenerator::Engine final {
public:
    // Opens the file and settles the output size before anything is decoded. `m_input` is declared
    // before `m_cancellation`, so it receives its copy of the token before the token is moved
    // away.
    Engine(const MediaAsset &asset, QSize maximumSize, foundation::CancellationToken cancellation)
        : m_input(asset.path, cancellation)
        , m_cancellation(std::move(cancellation))
        , m_fileName(asset.fileName)
        , m_packet(makePacket())
    {
        AVFormatContext *context = m_input.context();
        for (const MediaTrack &track : asset.tracks) {
            // The asset's stream index is checked against the file just opened, so that it cannot
            // reach past the end of the stream array.
            if (track.type == MediaType::video && track.streamIndex >= 0
                && track.streamIndex < static_cast<int>(context->nb_streams)) {
                m_stream = context->streams[track.streamIndex];
                break;
            }
        }
        if (!m_stream || m_stream->codecpar->width <= 0 || m_stream->codecpar->height <= 0) {
            throw ActionError::cannotRead(m_fileName);
        }
        try {
            m_decoder = openDecoder(m_stream);
        } catch (const AVFailure &) {
            throw ActionError::cannotRead(m_fileName);
        }
        // Containers may start at a time other than 0. This start, in seconds, is subtracted from
        // frame times and added back for seeks, so callers count from 0.
        m_fileStart = context->start_time != AV_NOPTS_VALUE ? context->start_time / double(AV_TIME_BASE) : 0.0;

        const Upright upright = uprightFor(displayMatrix(m_stream));
        m_upright = upright.filters;
        m_quarterTurned = upright.quarterTurns % 2 == 1;
        const AVRational aspect = m_stream->codecpar->sample_aspect_ratio;
        // Pixels need not be square: 720x576 stored with an aspect of 16:15 is shown as 768x576.
        // An unset aspect counts as square.
        const double stretch = aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
        double width = m_stream->codecpar->width * stretch;
        double height = m_stream->codecpar->height;
        // An odd number of quarter turns swaps the sides. This has to precede the fitting below,
        // as `maximumSize` applies to the upright picture.
        if (m_quarterTurned) {
            std::swap(width, height);
        }
        double scale = 1.0;
        if (!maximumSize.isEmpty()) {
            // The tighter side decides, and 1.0 prevents enlarging. A 1920x1080 movie in a 320x320
            // limit gives min(1, 0.167, 0.296), so 320x180.
            scale = std::min({ 1.0, maximumSize.width() / width, maximumSize.height() / height });
        }
        // A very long, thin picture could round to 0 on one side, which is no valid picture size.
        m_size = QSize(std::max(1, static_cast<int>(std::lround(width * scale))),
                       std::max(1, static_cast<int>(std::lround(height * scale))));
    }

    QSize size() const { return m_size; }

    QImage copyImage(double seconds)
    {
        if (!std::isfinite(seconds)) {
            throw ActionError::cannotRead(m_fileName);
        }
        // The decoder's position is that of the pending frame, if there is one, or else of the
        // held one. With pending at 1.04, a request for 3.0 decodes on, while one for 5.0 exceeds
        // 3.04 and seeks. Once the track has ended there is nothing ahead to seek to, so the last
        // frame stays.
        const double lastDecoded = m_pending.frame ? m_pending.time : (m_held.frame ? m_held.time : 0.0);
        const bool backwards = m_held.frame && seconds < m_held.time - kSlack;
        const bool farAhead = !m_ended && seconds > lastDecoded + kSeekAhead;
        if (backwards || farAhead) {
            seek(seconds);
        }
        // With frames at 0, 0.04 and 0.08 seconds, a request for 0.05 holds the frame at 0.04 and
        // leaves 0.08 pending. A following request for 0.06 then needs no decoding at all.
        for (;;) {
            if (!m_pending.frame && !decodeNext()) {
                break;
            }
            if (m_pending.time > seconds + kSlack) {
                break; // not shown yet (unless nothing is before it)
            }
            m_held = std::move(m_pending);
            m_pending = {};
        }
        // With nothing held, no decoded frame starts early enough, and the pending one, the first
        // decoded, is shown instead.
        const Decoded &shown = m_held.frame ? m_held : m_pending;
        if (!shown.frame) {
            throw ActionError::cannotRead(m_fileName);
        }
        // Neighbouring requests often fall on the same frame; its picture is then returned without
        // filtering again.
        if (shown.serial != m_pictureSerial || m_picture.isNull()) {
            m_picture = picture(shown.frame.get());
            m_pictureSerial = shown.serial;
        }
        return m_picture;
    }

private:
    void seek(double seconds)
    {
        // Stream -1 makes av_seek_frame expect AV_TIME_BASE units on the file's own clock. With a
        // file start of 1.4 s, a request for 5 s becomes 6400000. The backward flag aims at or
        // before the target, from where `copyImage` decodes up to the exact frame.
        const auto target = static_cast<int64_t>(std::llround((m_fileStart + std::max(0.0, seconds)) * AV_TIME_BASE));
        if (av_seek_frame(m_input.context(), -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
            // A file that cannot seek is read on from where it is; going
            // back to its start is the one way back.
            if (!m_held.frame || seconds >= m_held.time) {
                return;
            }
            if (av_seek_frame(m_input.context(), -1, std::numeric_limits<int64_t>::min(), AVSEEK_FLAG_BACKWARD) < 0) {
                return;
            }
        }
        // Frames buffered in the decoder and both kept frames belong to the old position. Clearing
        // the two flags lets reading resume after the track had been drained.
        avcodec_flush_buffers(m_decoder.get());
        m_held = {};
        m_pending = {};
        m_flushed = false;
        m_ended = false;
    }

    // Decodes the next frame into m_pending; false at the end of the track.
    bool decodeNext()
    {
        if (m_ended) {
            return false;
        }
        FramePtr frame = makeFrame();
        for (;;) {
            m_cancellation.throwIfCancelled();
            const int received = avcodec_receive_frame(m_decoder.get(), frame.get());
            if (received == 0) {
                const int64_t stamp = frame->best_effort_timestamp;
                // Stamps count in the stream's time base: 180000 at 1/90000 is 2 s, less the file
                // start. A frame without a stamp takes the time of the frame before it.
                const double time = stamp != AV_NOPTS_VALUE ? stamp * av_q2d(m_stream->time_base) - m_fileStart
                                                            : m_lastTime;
                m_lastTime = time;
                m_pending = Decoded { std::move(frame), time, ++m_serial };
                return true;
            }
            if (received == AVERROR_EOF) {
                m_ended = true;
                return false;
            }
            if (received == AVERROR_INVALIDDATA) {
                continue; // a damaged picture: players skip it too
            }
            // EAGAIN means that the decoder needs more input before it can give a frame; other
            // errors end the request.
            if (received != AVERROR(EAGAIN)) {
                fail();
            }
            feedDecoder();
        }
    }

    // Hands the decoder the next packet of the track, or the end.
    void feedDecoder()
    {
        for (;;) {
            m_cancellation.throwIfCancelled();
            const int read = av_read_frame(m_input.context(), m_packet.get());
            // Some inputs report a different error at their end, so a failed read with the I/O
            // layer at end of file also counts as the end.
            if (read == AVERROR_EOF || (read < 0 && m_input.context()->pb && avio_feof(m_input.context()->pb))) {
                if (!m_flushed) {
                    m_flushed = true;
                    // A null packet starts draining: the decoder gives out the frames it still
                    // holds and then answers AVERROR_EOF, which ends `decodeNext`. `m_flushed`
                    // keeps this to once per pass.
                    avcodec_send_packet(m_decoder.get(), nullptr);
                }
                return;
            }
            if (read < 0) {
                fail();
            }
            // Packets of sound and other tracks are dropped. Each packet read must be
            // unreferenced, or its data would leak.
            if (m_packet->stream_index != m_stream->index) {
                av_packet_unref(m_packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(m_decoder.get(), m_packet.get());
            av_packet_unref(m_packet.get());
            // Damaged data is tolerated here as in `decodeNext`, so one bad packet costs a few
            // pictures and not the whole request.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                fail();
            }
            return;
        }
    }

    // Cancellation is checked first, because an interrupted read can surface as an ordinary error
    // and would otherwise be reported as an unreadable file.
    [[noreturn]] void fail() const
    {
        m_cancellation.throwIfCancelled();
        throw ActionError::cannotRead(m_fileName);
    }

    // The frame upright, at the generator's size, as an RGB picture.
    QImage picture(const AVFrame *frame)
    {
        try {
            // A graph is bound to the size and pixel format it was built for. Both can change
            // within a stream, so a differing frame gets a new one.
            if (!m_graph || frame->width != m_graphWidth || frame->height != m_graphHeight
                || frame->format != m_graphFormat) {
                buildGraph(frame);
            }
            // The buffer source takes over the reference it is given. The clone shares the pixels
            // but leaves the kept frame intact.
            FramePtr input(av_frame_clone(frame));
            if (!input) {
                throw std::bad_alloc();
            }
            checked(Step::filter, av_buffersrc_add_frame(m_graph.source, input.get()));
            FramePtr output = makeFrame();
            checked(Step::filter, av_buffersink_get_frame(m_graph.sink, output.get()));
            QImage image(output->width, output->height, QImage::Format_RGB888);
            if (image.isNull()) {
                throw std::bad_alloc();
            }
            const auto rowBytes = static_cast<size_t>(output->width) * 3;
            // Copied row by row, since both sides may pad their rows: at a width of 5, a row has
            // 15 bytes of pixels, but QImage aligns it to 16.
            for (int y = 0; y < output->height; ++y) {
                std::memcpy(image.scanLine(y), output->data[0] + static_cast<ptrdiff_t>(y) * output->linesize[0], rowBytes);
            }
            return image;
        } catch (const AVFailure &) {
            throw ActionError::cannotRead(m_fileName);
        }
    }

    void buildGraph(const AVFrame *frame)
    {
        // Scaled first, at the stored orientation, then turned: turning the
        // smaller picture is cheaper.
        const int width = m_quarterTurned ? m_size.height() : m_size.width();
        const int height = m_quarterTurned ? m_size.width() : m_size.height();
        std::string chain = "scale=" + std::to_string(width) + ':' + std::to_string(height)
            + ":flags=lanczos+accurate_rnd+full_chroma_int,setsar=1,format=rgb24";
        if (!m_upright.empty()) {
            chain += ',' + m_upright;
        }
        AVBufferSrcParameters *parameters = av_buffersrc_parameters_alloc();
        if (!parameters) {
            throw std::bad_alloc();
        }
        parameters->format = frame->format;
        parameters->width = frame->width;
        parameters->height = frame->height;
        parameters->sample_aspect_ratio
            = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational { 1, 1 };
        parameters->time_base = m_stream->time_base;
        try {
            m_graph = buildFilterGraph("buffer", parameters, "buffersink", chain);
        } catch (...) {
            // The parameters are a plain libav allocation that no owner releases, so they are
            // freed on failure as well as on success.
            av_free(parameters);
            throw;
        }
        av_free(parameters);
        m_graphWidth = frame->width;
        m_graphHeight = frame->height;
        m_graphFormat = frame->format;
    }

    MediaInput m_input;
    foundation::CancellationToken m_cancellation;
    QString m_fileName;
    // Points into the context owned by `m_input`, so it is valid only as long as that is.
    AVStream *m_stream = nullptr;
    CodecContextPtr m_decoder;
    PacketPtr m_packet;
    double m_fileStart = 0;
    std::string m_upright;
    bool m_quarterTurned = false;
    QSize m_size;

    Decoded m_held; // the last frame starting at or before the last request
    Decoded m_pending; // decoded, not yet reached
    double m_lastTime = 0;
    quint64 m_serial = 0;
    bool m_flushed = false;
    bool m_ended = false;

    FilterGraph m_graph;
    int m_graphWidth = 0;
    int m_graphHeight = 0;
    int m_graphFormat = -1;
    QImage m_picture;
    quint64 m_pictureSerial = 0;
};

VideoImageGenerator::VideoImageGenerator(const MediaAsset &asset,
                                         QSize maximumSize,
                                         foundation::CancellationToken cancellation)
    : m_engine(std::make_unique<Engine>(asset, maximumSize, std::move(cancellation)))
{
}

// Defined here, where Engine is complete, as unique_ptr needs the full type to delete it.
VideoImageGenerator::~VideoImageGenerator() = default;

QSize VideoImageGenerator::pictureSize() const
{
    return m_engine->size();
}

QImage VideoImageGenerator::copyImage(double seconds)
{
    return m_engine->copyImage(seconds);
}

} // namespace ostrel::media
