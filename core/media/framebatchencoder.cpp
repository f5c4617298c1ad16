/*
 * Spreads independent frames over several encoders while keeping packet order. The add method
 * parks references in fixed slots and flush encodes them in parallel, each slot collecting its own
 * packets, which then go to the sink by slot number. The caller must call flush after its last
 * add, or a partly filled batch stays unencoded.
 */
#include "framebatchencoder.h"

#include "foundation/parallel.h"

#include <atomic>

namespace ostrel::media {
namespace {

using Step = AVFailure::Step;

// Frames per context in a batch: enough work per hand-out that starting the
// workers costs nothing worth measuring.
constexpr size_t kFramesPerContext = 8;

} // namespace

FrameBatchEncoder::FrameBatchEncoder(std::vector<AVCodecContext *> contexts)
    : m_contexts(std::move(contexts))
{
    // Four contexts give 32 slots, whose frame shells are reused by every batch.
    const size_t batch = m_contexts.size() * kFramesPerContext;
    m_frames.reserve(batch);
    for (size_t i = 0; i < batch; ++i) {
        m_frames.push_back(makeFrame());
    }
    m_packets.resize(batch);
}

void FrameBatchEncoder::add(const AVFrame *frame, const PacketSink &sink)
{
    checked(Step::encode, av_frame_ref(m_frames[m_count].get(), frame));
    if (++m_count == m_frames.size()) {
        flush(sink);
    }
}

void FrameBatchEncoder::flush(const PacketSink &sink)
{
    if (m_count == 0) {
        return;
    }
    // Each worker takes a context of its own for the whole batch.
    std::atomic<size_t> nextContext = 0;
    // The worker limit equals the number of contexts, which is what keeps nextContext within the
    // vector.
    foundation::parallelForWithState<AVCodecContext *>(
        qsizetype(m_count),
        {},
        [&] { return m_contexts[nextContext++]; },
        [&](AVCodecContext *&context, qsizetype index) {
            AVFrame *frame = m_frames[size_t(index)].get();
            std::vector<PacketPtr> &packets = m_packets[size_t(index)];
            checked(Step::encode, avcodec_send_frame(context, frame));
            // Empties the slot, as av_frame_ref in the next batch needs a blank target.
            av_frame_unref(frame);
            // Taking packets until EAGAIN ties them to this frame's slot; an encoder that held
            // frames back would break the order.
            for (;;) {
                PacketPtr packet = makePacket();
                const int received = avcodec_receive_packet(context, packet.get());
                if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                    break;
                }
                checked(Step::encode, received);
                packets.push_back(std::move(packet));
            }
        },
        int(m_contexts.size()));
    const size_t count = m_count;
    m_count = 0;
    for (size_t i = 0; i < count; ++i) {
        for (PacketPtr &packet : m_packets[i]) {
            sink(packet.get());
        }
        m_packets[i].clear();
    }
}

} // namespace ostrel::media
