#pragma once

#include "avhandles.h"
#include "framebatchencoder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVBufferSrcParameters;

namespace ostrel::media {

// Decode → filter → encode for one stream: packets of the source stream go
// in, encoded packets come out through a sink. The filter graph is built when
// the first frame is decoded (only then are the decoded frame's format and
// layout certain); the encoder is opened before that, by the subclass, so the
// muxer can write its header first. Damaged packets are skipped, as players
// do. Failures are thrown as AVFailure. One thread at a time.
class CodecPipeline {
public:
    // Receives each encoded packet, its time stamps in the encoder's time base.
    using PacketSink = std::function<void(AVPacket *packet)>;

    virtual ~CodecPipeline();
    CodecPipeline(const CodecPipeline &) = delete;
    CodecPipeline &operator=(const CodecPipeline &) = delete;

    AVCodecContext *encoder() const { return m_encoder.get(); }
    const AVCodecContext *decoder() const { return m_decoder.get(); }

    // Decodes one packet of the source stream and encodes what it yields.
    void send(const AVPacket *packet, const PacketSink &sink);
    // Drains the decoder, the filters and the encoder.
    void finish(const PacketSink &sink);

    // Pictures or samples handed to the encoder so far.
    int64_t unitsEncoded() const { return m_unitsEncoded; }
    // True once the filters have ended the stream (a trim reached its end):
    // further packets are ignored.
    bool hasEnded() const { return m_ended; }

protected:
    CodecPipeline(CodecContextPtr decoder, AVRational streamTimeBase);

    // Called once, with the first decoded frame: must call buildGraph.
    virtual void configure(const AVFrame *first) = 0;
    // Called for every decoded frame before it enters the filters.
    virtual void adjust(AVFrame *frame) = 0;
    // Called once the graph is configured (audio sets its frame size here).
    virtual void graphReady(AVFilterContext *sink) { (void)sink; }

    // Builds source → `chain` → sink. `chain` is a filter description such
    // as "scale=640:360,format=yuv420p"; it may be empty.
    void buildGraph(const char *sourceFilter,
                    AVBufferSrcParameters *sourceParameters,
                    const char *sinkFilter,
                    const std::string &chain);

    AVRational streamTimeBase() const { return m_streamTimeBase; }
    CodecContextPtr m_encoder;
    // Set by a subclass whose encoder's frames are independent: frames then
    // go through it, to `m_encoder` and the further contexts it owns here.
    std::vector<CodecContextPtr> m_moreEncoders;
    std::unique_ptr<FrameBatchEncoder> m_batch;

private:
    void receiveFrames(const PacketSink &sink);
    void filter(AVFrame *frame, const PacketSink &sink);
    void pullFiltered(const PacketSink &sink);
    void encode(AVFrame *frame, const PacketSink &sink);

    CodecContextPtr m_decoder;
    AVRational m_streamTimeBase;
    FilterGraphPtr m_graph;
    AVFilterContext *m_source = nullptr;
    AVFilterContext *m_sink = nullptr;
    FramePtr m_frame;
    FramePtr m_filtered;
    PacketPtr m_packet;
    int64_t m_unitsEncoded = 0;
    bool m_ended = false;
    bool m_flushed = false;
};

} // namespace ostrel::media
