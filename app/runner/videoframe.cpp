/*
 * Opens a video with FFmpeg, decodes until one frame comes out and returns it as a QImage fitted
 * to the bounds. grab() works in strict stages: container, stream, decoder, seek, then a read
 * loop. A failure gives a null image, except in the seek, whose result is not checked. The FFmpeg
 * objects sit in owning pointers, so an early return frees what was made so far. Cancellation is
 * checked by the loop and, through a callback, inside FFmpeg's blocking calls.
 */
#include "videoframe.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace ostrel::runner {
namespace {

struct FormatCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;

// FFmpeg polls this while it blocks; a non-zero answer ends the call.
int interruptWhenCancelled(void *opaque)
{
    return static_cast<const foundation::CancellationToken *>(opaque)->isCancelled() ? 1 : 0;
}

QImage toImage(const AVFrame &frame, const QSize &bounds)
{
    if (frame.width <= 0 || frame.height <= 0) {
        return {};
    }
    QSize size(frame.width, frame.height);
    // Non-square pixels are shown at their display shape.
    if (frame.sample_aspect_ratio.num > 0 && frame.sample_aspect_ratio.den > 0) {
        // Only the width changes, by the pixel's aspect, and the fraction is cut off: 720x576 with
        // 16:15 pixels becomes 768x576.
        size.setWidth(static_cast<int>(size.width() * av_q2d(frame.sample_aspect_ratio)));
    }
    // Frames are only ever reduced. A 1920x1080 frame in 400x400 bounds becomes 400x225, one that
    // already fits keeps its size, and invalid bounds mean no limit.
    if (bounds.isValid() && (size.width() > bounds.width() || size.height() > bounds.height())) {
        size.scale(bounds, Qt::KeepAspectRatio);
    }
    // Reducing a very long, thin frame can round a side down to 0, which would leave no picture to
    // scale into.
    size = size.expandedTo(QSize(1, 1));
    ScalerPtr scaler(sws_getContext(frame.width,
                                    frame.height,
                                    static_cast<AVPixelFormat>(frame.format),
                                    size.width(),
                                    size.height(),
                                    AV_PIX_FMT_RGB32,
                                    SWS_BILINEAR,
                                    nullptr,
                                    nullptr,
                                    nullptr));
    if (!scaler) {
        return {};
    }
    QImage image(size, QImage::Format_RGB32);
    uint8_t *planes[4] = { image.bits(), nullptr, nullptr, nullptr };
    const int strides[4] = { static_cast<int>(image.bytesPerLine()), 0, 0, 0 };
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0) {
        return {};
    }
    return image;
}

} // namespace

QImage VideoFrame::grab(const QString &path, const QSize &bounds, const foundation::CancellationToken &cancellation)
{
    // Allocated by hand rather than by avformat_open_input, because the interrupt callback has to
    // be in place before opening starts to read.
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw) {
        return {};
    }
    raw->interrupt_callback.callback = &interruptWhenCancelled;
    raw->interrupt_callback.opaque = const_cast<foundation::CancellationToken *>(&cancellation);
    const QByteArray encoded = QFile::encodeName(path);
    if (avformat_open_input(&raw, encoded.constData(), nullptr, nullptr) < 0) {
        return {}; // avformat_open_input frees the context on failure
    }
    FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        return {};
    }
    const AVCodec *decoder = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) {
        return {};
    }
    AVStream *stream = format->streams[index];
    CodecPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0
        || avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return {};
    }
    if (format->duration > 0) {
        // A tenth in: past the black of a fade-in, before most of the clip.
        const int64_t target = format->duration / 10;
        // Stream -1 makes the target count in AV_TIME_BASE units, as duration does: a 60 s clip
        // has 60,000,000 and seeks to 6,000,000. The backward flag asks for a keyframe at or
        // before that, where decoding can start, so the picture may come from earlier than the
        // target.
        av_seek_frame(format.get(), -1, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec.get());
    }
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) {
        return {};
    }
    bool draining = false;
    while (!cancellation.isCancelled()) {
        if (!draining) {
            const int read = av_read_frame(format.get(), packet.get());
            if (read < 0) {
                draining = true;
                // A null packet tells the decoder that no more input comes, so it hands out frames
                // it was still holding back. A very short clip may yield its first frame only
                // here.
                avcodec_send_packet(codec.get(), nullptr);
            } else {
                if (packet->stream_index == index) {
                    avcodec_send_packet(codec.get(), packet.get());
                }
                av_packet_unref(packet.get());
            }
        }
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0) {
            return toImage(*frame, bounds);
        }
        // EAGAIN only means that the decoder wants more input. Other errors before the end of the
        // file are passed over too, so one damaged packet does not cost the picture; once draining
        // they end the search, as nothing new will arrive.
        if (received == AVERROR_EOF || (draining && received != AVERROR(EAGAIN))) {
            return {};
        }
    }
    return {};
}

} // namespace ostrel::runner
