/*
 * Drives packets through decoder, filter graph and encoder, and hands each encoded packet to the
 * caller's sink. send() is called per packet and finish() once at the end, which drains the three
 * stages in that order. One decoded frame, one filtered frame and one packet are reused
 * throughout, so each is unreferenced after use. m_ended means no further input is wanted, whereas
 * m_flushed means finish() has run.
 */
#include "codecpipeline.h"

#include "filtergraph.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mathematics.h>
}

namespace ostrel::media {
namespace {

using Step = AVFailure::Step;

} // namespace

CodecPipeline::CodecPipeline(CodecContextPtr decoder, AVRational streamTimeBase)
    : m_decoder(std::move(decoder))
    , m_streamTimeBase(streamTimeBase)
    , m_frame(makeFrame())
    , m_filtered(makeFrame())
    , m_packet(makePacket())
{
}

CodecPipeline::~CodecPipeline() = default;

void CodecPipeline::buildGraph(const char *sourceFilter,
                               AVBufferSrcParameters *sourceParameters,
                               const char *sinkFilter,
                               const std::string &chain)
{
    FilterGraph built = buildFilterGraph(sourceFilter, sourceParameters, sinkFilter, chain);
    m_graph = std::move(built.graph);
    m_source = built.source;
    m_sink = built.sink;
    // Called after the members are set, so an override already finds the graph in place.
    graphReady(m_sink);
}

void CodecPipeline::send(const AVPacket *packet, const PacketSink &sink)
{
    if (m_ended) {
        return;
    }
    const int sent = avcodec_send_packet(m_decoder.get(), packet);
    if (sent == AVERROR_INVALIDDATA) {
        return; // a damaged packet: skip it
    }
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        throw AVFailure(Step::decode, sent);
    }
    receiveFrames(sink);
}

void CodecPipeline::finish(const PacketSink &sink)
{
    if (m_flushed) {
        return;
    }
    // Set before any work, so a second call does nothing even if this one throws.
    m_flushed = true;
    if (!m_ended) {
        // A null packet puts the decoder into draining mode, and the frames it still holds come
        // out below.
        const int sent = avcodec_send_packet(m_decoder.get(), nullptr);
        if (sent < 0 && sent != AVERROR_EOF) {
            throw AVFailure(Step::decode, sent);
        }
        receiveFrames(sink);
    }
    // There is no graph if no frame was ever decoded, and then there is nothing to flush from it.
    if (m_graph) {
        // Closing the source also flushes what a trim or a frame-size
        // regrouping still holds.
        const int closed = av_buffersrc_add_frame(m_source, nullptr);
        if (closed < 0 && closed != AVERROR_EOF) {
            throw AVFailure(Step::filter, closed);
        }
        pullFiltered(sink);
    }
    encode(nullptr, sink);
}

void CodecPipeline::receiveFrames(const PacketSink &sink)
{
    while (!m_ended) {
        const int received = avcodec_receive_frame(m_decoder.get(), m_frame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return;
        }
        if (received == AVERROR_INVALIDDATA) {
            // Damaged data costs only the frame concerned; the loop asks for the next one.
            continue;
        }
        checked(Step::decode, received);
        filter(m_frame.get(), sink);
        av_frame_unref(m_frame.get());
    }
}

void CodecPipeline::filter(AVFrame *frame, const PacketSink &sink)
{
    // The graph is built from the first decoded frame, whose actual properties are known only now.
    if (!m_graph) {
        configure(frame);
    }
    adjust(frame);
    const int added = av_buffersrc_add_frame(m_source, frame);
    if (added == AVERROR_EOF) {
        // A trim has seen its end; what it let through is still to be encoded.
        av_frame_unref(frame);
        m_ended = true;
    } else {
        checked(Step::filter, added);
    }
    pullFiltered(sink);
}

void CodecPipeline::pullFiltered(const PacketSink &sink)
{
    for (;;) {
        const int got = av_buffersink_get_frame(m_sink, m_filtered.get());
        if (got == AVERROR(EAGAIN)) {
            return;
        }
        if (got == AVERROR_EOF) {
            m_ended = true;
            return;
        }
        checked(Step::filter, got);
        AVFrame *out = m_filtered.get();
        if (out->pts != AV_NOPTS_VALUE) {
            // The encoder counts time in its own base: 500 in units of 1/1000 s becomes 24000 in
            // units of 1/48000 s.
            out->pts = av_rescale_q(out->pts, av_buffersink_get_time_base(m_sink), m_encoder->time_base);
        }
        // Clears the picture type carried over from the source, so the encoder chooses its own.
        out->pict_type = AV_PICTURE_TYPE_NONE;
        // Audio counts samples and video counts frames: an audio frame of 1024 samples adds 1024.
        m_unitsEncoded += m_encoder->codec_type == AVMEDIA_TYPE_AUDIO ? out->nb_samples : 1;
        encode(out, sink);
        av_frame_unref(out);
    }
}

void CodecPipeline::encode(AVFrame *frame, const PacketSink &sink)
{
    // A batch, when present, takes over encoding entirely; a null frame means flush on both paths.
    if (m_batch) {
        if (frame) {
            m_batch->add(frame, sink);
        } else {
            m_batch->flush(sink);
        }
        return;
    }
    const int sent = avcodec_send_frame(m_encoder.get(), frame);
    // The encoder was already flushed, so a repeated flush is not an error.
    if (sent == AVERROR_EOF && !frame) {
        return;
    }
    checked(Step::encode, sent);
    for (;;) {
        const int received = avcodec_receive_packet(m_encoder.get(), m_packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return;
        }
        checked(Step::encode, received);
        sink(m_packet.get());
        av_packet_unref(m_packet.get());
    }
}

} // namespace ostrel::media
