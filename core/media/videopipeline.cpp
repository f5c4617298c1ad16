/*
 * Re-encodes one video track: the constructor opens the encoder for the target, `configure` builds
 * the filter graph from a decoded frame, and `adjust` prepares frame times. All times stay in the
 * source stream's time base from decoder to encoder. Filtering also carries out the trim, so cuts
 * can fall between key frames.
 */
#include "videopipeline.h"

#include <cmath>

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

namespace ostrel::media {
namespace {

using Step = AVFailure::Step;

// A time as filter options take it, in whole microseconds: numbers written
// by printf would follow the process's locale.
std::string microseconds(double seconds)
{
    // For example, 1.5 becomes "1500000us".
    return std::to_string(std::llround(seconds * 1e6)) + "us";
}

bool isHEVC(const AVCodec *codec)
{
    return codec->id == AV_CODEC_ID_HEVC;
}

} // namespace

VideoPipeline::VideoPipeline(
    CodecContextPtr decoder, const AVStream *stream, AVRational frameRate, const VideoTarget &target, bool globalHeader)
    : CodecPipeline(std::move(decoder), stream->time_base)
    , m_target(target)
{
    // The source start in stream ticks: 0.5 s at 1/90000 is 45000.
    m_offset = std::llround(target.sourceStart / av_q2d(stream->time_base));

    m_encoder = makeCodecContext(target.encoder);
    AVCodecContext *encoder = m_encoder.get();
    const AVCodecParameters *source = stream->codecpar;
    encoder->width = target.width;
    encoder->height = target.height;
    encoder->sample_aspect_ratio = target.sampleAspect;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = stream->time_base;
    if (frameRate.num > 0 && frameRate.den > 0) {
        encoder->framerate = frameRate;
    }
    encoder->color_primaries = source->color_primaries;
    encoder->color_trc = source->color_trc;
    encoder->colorspace = source->color_space;
    encoder->thread_count = 0;
    // Containers that keep codec parameters in their header need them there instead of in the
    // packets. The flag takes effect only if set before the encoder is opened.
    if (globalHeader) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    Dictionary options;
    options.set("preset", "medium");
    options.set("crf", static_cast<long long>(target.quality));
    if (isHEVC(target.encoder)) {
        options.set("x265-params", "log-level=error");
    }
    checked(Step::encode, avcodec_open2(encoder, target.encoder, options.address()));
}

// Turning comes before scaling, so the target's width and height are those of the upright picture.
// The frame supplies the input format and size, which must match what the graph is fed.
void VideoPipeline::configure(const AVFrame *first)
{
    std::string chain;
    if (!m_target.upright.empty()) {
        chain += m_target.upright + ',';
    }
    chain += "scale=" + std::to_string(m_target.width) + ':' + std::to_string(m_target.height);
    chain += ",setsar=" + std::to_string(m_target.sampleAspect.num) + '/' + std::to_string(m_target.sampleAspect.den);
    chain += ",format=yuv420p";
    if (m_target.trim) {
        chain += ",trim=start=" + microseconds(m_target.trim->first) + ":end=" + microseconds(m_target.trim->second);
        // The picture keeps the stream's time base through these filters.
        chain += ",setpts=PTS-" + std::to_string(std::llround(m_target.trim->first / av_q2d(streamTimeBase())));
    }

    AVBufferSrcParameters *parameters = av_buffersrc_parameters_alloc();
    if (!parameters) {
        throw std::bad_alloc();
    }
    parameters->format = first->format;
    parameters->width = first->width;
    parameters->height = first->height;
    parameters->sample_aspect_ratio
        = first->sample_aspect_ratio.num > 0 ? first->sample_aspect_ratio : AVRational { 1, 1 };
    parameters->time_base = streamTimeBase();
    try {
        buildGraph("buffer", parameters, "buffersink", chain);
    } catch (...) {
        av_free(parameters);
        throw;
    }
    av_free(parameters);
}

void VideoPipeline::adjust(AVFrame *frame)
{
    // Moves the time so that the source start becomes 0. A missing stamp is passed on as it is,
    // since subtracting would turn the marker into a false time.
    int64_t pts = frame->best_effort_timestamp;
    if (pts != AV_NOPTS_VALUE) {
        pts -= m_offset;
    }
    frame->pts = pts;
}

} // namespace ostrel::media
