#pragma once

#include "codecpipeline.h"

#include <optional>

namespace ostrel::media {

// What an audio stream is encoded to.
struct AudioTarget {
    const AVCodec *encoder = nullptr;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    int sampleRate = 0;
    int channels = 0;
    int64_t bitRate = 0; // 0: the encoder's own
    int bitsPerRawSample = 0; // 0: the sample format's full width
    // Seconds subtracted from the source's time stamps, so the source's
    // first sample is at 0.
    double sourceStart = 0;
    // The output samples [first, last) kept, counted at `sampleRate` from the
    // source's first sample; none keeps everything.
    std::optional<std::pair<int64_t, int64_t>> trim;
    // True: output time stamps count the samples from 0 (a sound file of its
    // own). False: they follow the source (minus the trim's start), which
    // keeps a movie's sound in step with its picture.
    bool contiguous = false;
};

// Decodes one audio stream, converts it (rate, channels, sample format),
// trims it and encodes it. Channels beyond the target are mixed down by the
// resampler when the source names its channel layout; a source of more than
// eight unnamed channels keeps its first ones.
class AudioPipeline final : public CodecPipeline {
public:
    // Opens the encoder. Throws AVFailure (step encode).
    AudioPipeline(CodecContextPtr decoder, AVRational streamTimeBase, const AudioTarget &target, bool globalHeader);
    ~AudioPipeline() override;

    // The bit depth a lossless copy of the decoded source needs: 16 for
    // lossy codecs (their samples have no depth of their own) and 16-bit or
    // narrower sources, 24 for 17- to 24-bit and floating-point sources, 32
    // for wider integer sources.
    static int sourceBitDepth(const AVCodecContext *decoder);

private:
    void configure(const AVFrame *first) override;
    void adjust(AVFrame *frame) override;
    void graphReady(AVFilterContext *sink) override;

    AudioTarget m_target;
    AVChannelLayout m_inputLayout {};
    AVChannelLayout m_outputLayout {};
    int m_inputRate = 0;
    int64_t m_nextPts = 0;
};

} // namespace ostrel::media
