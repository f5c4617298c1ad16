/*
 * Writes an animated GIF through an FFmpeg filter graph, encoder and muxer. The constructor opens
 * the file and writes the header; each added picture is copied into a frame, reduced to a palette
 * by the graph, encoded and muxed at once. The finalize method then closes the graph, drains the
 * encoder and writes the trailer. Time runs in hundredths of a second throughout, and a picture's
 * start is computed from its index alone. FFmpeg failures reach the caller as cannotWrite with the
 * display name.
 */
#include "gifwriter.h"

#include "avhandles.h"
#include "filtergraph.h"
#include "outputfile.h"

#include "actions/actionerror.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mathematics.h>
}

namespace ostrel::media {

using actions::ActionError;
using Step = AVFailure::Step;

namespace {

// GIF delays count hundredths of a second.
constexpr AVRational kTimeBase { 1, 100 };

// Per picture: a palette from its own colours ("single"), then an ordered
// dither into it, which keeps still areas still from one picture to the next.
constexpr const char *kPaletteChain
    = "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=bayer:bayer_scale=5";

} // namespace

// Holds all FFmpeg state, which keeps those types out of the header.
class GifWriter::Engine final {
public:
    Engine(const QString &path, const QString &displayName, QSize size, double framesPerSecond)
        : m_displayName(displayName)
        , m_size(size)
        , m_framesPerSecond(framesPerSecond)
    {
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
        const AVOutputFormat *muxer = av_guess_format("gif", nullptr, nullptr);
        // Writing the test as !(x > 0) also turns away NaN, which a plain x <= 0 would let
        // through.
        if (!codec || !muxer || size.isEmpty() || !(framesPerSecond > 0) || !std::isfinite(framesPerSecond)) {
            throw ActionError::encoderUnavailable(QStringLiteral("GIF"));
        }
        AVFormatContext *raw = nullptr;
        if (avformat_alloc_output_context2(&raw, muxer, nullptr, nullptr) < 0 || !raw) {
            throw ActionError::encoderUnavailable(QStringLiteral("GIF"));
        }
        // The context is allocated before the file is created, so a build without GIF support
        // leaves no file behind. Until the file exists the local owner frees the context if
        // OutputFile throws.
        OutputContextPtr pending(raw);
        m_file = std::make_unique<OutputFile>(path, displayName);
        m_output = std::move(pending);
        m_file->attach(m_output.get());

        try {
            m_encoder = makeCodecContext(codec);
            m_encoder->width = size.width();
            m_encoder->height = size.height();
            // Matches the palette pictures that paletteuse puts out.
            m_encoder->pix_fmt = AV_PIX_FMT_PAL8;
            m_encoder->time_base = kTimeBase;
            m_encoder->sample_aspect_ratio = AVRational { 1, 1 };
            checked(Step::encode, avcodec_open2(m_encoder.get(), codec, nullptr));

            AVStream *stream = avformat_new_stream(m_output.get(), nullptr);
            if (!stream) {
                throw std::bad_alloc();
            }
            checked(Step::encode, avcodec_parameters_from_context(stream->codecpar, m_encoder.get()));
            stream->time_base = kTimeBase;
            m_stream = stream;

            Dictionary options;
            options.set("loop", 0LL); // without end
            // A picture's delay is the distance to the next one's start; the last has no
            // successor, so its delay is given here. At 10 frames per second it is 10 hundredths.
            options.set("final_delay", static_cast<long long>(delayAt(1)));
            checked(Step::write, avformat_write_header(m_output.get(), options.address()));
        } catch (const AVFailure &failure) {
            throw translated(failure);
        }
        m_packet = makePacket();
        m_filtered = makeFrame();
    }

    ~Engine()
    {
        // The GIF muxer holds back the last picture until the trailer and
        // lets go of it only there: a file left unfinished (cancelled, failed)
        // gets its trailer too, though the file is then removed.
        if (!m_trailerWritten) {
            // The header is sure to exist here, as a destructor runs only after the constructor
            // has succeeded. The result is dropped because a destructor has no way to report it.
            av_write_trailer(m_output.get());
        }
        // The context points into the file: it goes first.
        m_output.reset();
        m_file.reset();
    }

    int count() const { return m_count; }

    void add(const QImage &image)
    {
        QImage picture = image.convertToFormat(QImage::Format_RGB888);
        if (picture.size() != m_size) {
            picture = picture.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        // Catches a null input as well as a conversion or scaling that ran out of memory.
        if (picture.isNull()) {
            throw ActionError::cannotWrite(m_displayName);
        }
        try {
            // Built with the first picture; finalize can rely on the graph because it refuses to
            // run while the count is zero.
            if (!m_graph) {
                buildGraph();
            }
            FramePtr frame = makeFrame();
            frame->format = AV_PIX_FMT_RGB24;
            frame->width = m_size.width();
            frame->height = m_size.height();
            frame->sample_aspect_ratio = AVRational { 1, 1 };
            checked(Step::filter, av_frame_get_buffer(frame.get(), 0));
            // Rows are copied one by one because both sides may pad them differently: at width 5 a
            // row holds 15 bytes, while QImage steps by 16.
            const auto rowBytes = static_cast<size_t>(m_size.width()) * 3;
            for (int y = 0; y < m_size.height(); ++y) {
                std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                            picture.constScanLine(y),
                            rowBytes);
            }
            frame->pts = timeOf(m_count);
            checked(Step::filter, av_buffersrc_add_frame(m_graph.source, frame.get()));
            // Counted only once the source has accepted the frame, so a refused picture uses up no
            // time slot.
            ++m_count;
            pullAndEncode();
        } catch (const AVFailure &failure) {
            throw translated(failure);
        }
    }

    void finalize()
    {
        // A second call fails too, even when the first one threw: the graph and encoder cannot be
        // reopened after their end was signalled.
        if (m_count == 0 || m_finished) {
            throw ActionError::cannotWrite(m_displayName);
        }
        m_finished = true;
        try {
            // A null frame marks the end of input, which lets the filters release what they still
            // hold. AVERROR_EOF only says that the graph has already ended.
            const int closed = av_buffersrc_add_frame(m_graph.source, nullptr);
            if (closed < 0 && closed != AVERROR_EOF) {
                throw AVFailure(Step::filter, closed);
            }
            pullAndEncode();
            // Drains the encoder; this must follow the last filtered picture, since no frame may
            // be sent afterwards.
            encode(nullptr);
            // Set before the call so that a failing trailer is not written again by the
            // destructor.
            m_trailerWritten = true;
            checked(Step::write, av_write_trailer(m_output.get()));
        } catch (const AVFailure &failure) {
            throw translated(failure);
        }
        m_file->finish();
    }

private:
    // Where picture `index` starts, in hundredths of a second, rounded from
    // its exact time so the delays add up to real time.
    int64_t timeOf(int64_t index) const
    {
        // At 30 frames per second the starts are 0, 3, 7 and 10, giving delays of 3, 4 and 3; a
        // fixed delay of 3 would run fast.
        return std::llround(static_cast<double>(index) * 100.0 / m_framesPerSecond);
    }

    // Takes an index of 1 or more and never returns 0: at 1000 frames per second both starts round
    // to 0 and the result is 1.
    int64_t delayAt(int64_t index) const { return std::max<int64_t>(1, timeOf(index) - timeOf(index - 1)); }

    // Every failure of the encoder or the muxer leaves an unusable file.
    ActionError translated(const AVFailure &) const { return ActionError::cannotWrite(m_displayName); }

    // The parameters have no owning handle, so they are freed on both paths; the source filter
    // keeps what it needs from them.
    void buildGraph()
    {
        AVBufferSrcParameters *parameters = av_buffersrc_parameters_alloc();
        if (!parameters) {
            throw std::bad_alloc();
        }
        parameters->format = AV_PIX_FMT_RGB24;
        parameters->width = m_size.width();
        parameters->height = m_size.height();
        parameters->sample_aspect_ratio = AVRational { 1, 1 };
        parameters->time_base = kTimeBase;
        try {
            m_graph = buildFilterGraph("buffer", parameters, "buffersink", kPaletteChain);
        } catch (...) {
            av_free(parameters);
            throw;
        }
        av_free(parameters);
    }

    // One picture in may yield none or several out, so the sink is read until it asks for more
    // input or ends.
    void pullAndEncode()
    {
        for (;;) {
            const int got = av_buffersink_get_frame(m_graph.sink, m_filtered.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
                return;
            }
            checked(Step::filter, got);
            // Clears any picture type carried through the filters, leaving the choice to the
            // encoder.
            m_filtered->pict_type = AV_PICTURE_TYPE_NONE;
            encode(m_filtered.get());
            av_frame_unref(m_filtered.get());
        }
    }

    // A null frame starts draining; AVERROR_EOF is accepted only then, when the encoder was
    // already at its end.
    void encode(const AVFrame *frame)
    {
        const int sent = avcodec_send_frame(m_encoder.get(), frame);
        if (!(sent == AVERROR_EOF && !frame)) {
            checked(Step::encode, sent);
        }
        for (;;) {
            const int received = avcodec_receive_packet(m_encoder.get(), m_packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return;
            }
            checked(Step::encode, received);
            // The muxer may change the stream's time base while writing the header, so the
            // encoder's times are converted.
            av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            const int written = av_interleaved_write_frame(m_output.get(), m_packet.get());
            // Released before the check so the shared packet is blank again even when writing
            // failed.
            av_packet_unref(m_packet.get());
            checked(Step::write, written);
        }
    }

    QString m_displayName;
    QSize m_size;
    double m_framesPerSecond;
    // Declared before m_output: when the constructor throws, members go in reverse order, and the
    // context must go before its file.
    std::unique_ptr<OutputFile> m_file;
    OutputContextPtr m_output;
    AVStream *m_stream = nullptr;
    CodecContextPtr m_encoder;
    FilterGraph m_graph;
    PacketPtr m_packet;
    FramePtr m_filtered;
    int m_count = 0;
    bool m_finished = false;
    bool m_trailerWritten = false;
};

GifWriter::GifWriter(const QString &path, const QString &displayName, QSize size, double framesPerSecond)
    : m_engine(std::make_unique<Engine>(path, displayName, size, framesPerSecond))
{
}

GifWriter::~GifWriter() = default;

void GifWriter::addImage(const QImage &image)
{
    m_engine->add(image);
}

int GifWriter::imageCount() const
{
    return m_engine->count();
}

void GifWriter::finalize()
{
    m_engine->finalize();
}

} // namespace ostrel::media
