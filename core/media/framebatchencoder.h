#pragma once

#include "avhandles.h"

#include <functional>
#include <vector>

namespace ostrel::media {

// Encodes the frames of a codec whose frames do not depend on one another
// (ALAC: every frame is coded from its own samples alone) on several cores.
// Frames are gathered into batches; a batch is spread over encoder contexts
// opened alike, and its packets leave in frame order: the very packets one
// context would have made, one after another.
//
// Used by one thread at a time (the pipeline's); the batch itself runs on
// the CPU pool.
class FrameBatchEncoder final {
public:
    using PacketSink = std::function<void(AVPacket *packet)>;

    // `contexts` are open encoders with the same settings; the first is the
    // pipeline's own (the muxer's stream was set up from it).
    explicit FrameBatchEncoder(std::vector<AVCodecContext *> contexts);

    // Keeps a reference to `frame`; encodes the batch once it is full.
    void add(const AVFrame *frame, const PacketSink &sink);
    // Encodes what is gathered. Throws AVFailure (step encode).
    void flush(const PacketSink &sink);

private:
    std::vector<AVCodecContext *> m_contexts;
    std::vector<FramePtr> m_frames;
    std::vector<std::vector<PacketPtr>> m_packets;
    size_t m_count = 0;
};

} // namespace ostrel::media
