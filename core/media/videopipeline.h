#pragma once

#include "codecpipeline.h"

#include <optional>
#include <string>

namespace ostrel::media {

// What a video stream is encoded to.
struct VideoTarget {
    const AVCodec *encoder = nullptr; // libx264 or libx265
    int width = 0; // after turning upright and scaling
    int height = 0;
    AVRational sampleAspect { 1, 1 };
    int quality = 23; // CRF
    // Filters that turn the stored picture upright ("transpose=clock", ...),
    // empty when it is upright.
    std::string upright;
    // Seconds subtracted from the source's time stamps (the file's start).
    double sourceStart = 0;
    // The span [start, end) in seconds kept; its start becomes 0.
    std::optional<std::pair<double, double>> trim;
};

// Decodes one video stream, turns it upright, scales it to the target size
// as 8-bit 4:2:0 and encodes it with x264 or x265 on all cores.
class VideoPipeline final : public CodecPipeline {
public:
    // Opens the encoder. Throws AVFailure (step encode).
    VideoPipeline(CodecContextPtr decoder,
                  const AVStream *stream,
                  AVRational frameRate,
                  const VideoTarget &target,
                  bool globalHeader);

private:
    void configure(const AVFrame *first) override;
    void adjust(AVFrame *frame) override;

    VideoTarget m_target;
    int64_t m_offset = 0; // sourceStart in the stream's time base
};

} // namespace ostrel::media
