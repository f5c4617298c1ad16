/*
 * Takes decoded audio through an FFmpeg filter graph to the sample format, rate and channel layout
 * an encoder was opened with. The constructor settles the output layout and opens the encoder, or
 * several for ALAC, before any frame is seen. configure() then describes the graph from the first
 * frame, and graphReady() sets the frame size at its sink. adjust() relabels and retimes frames to
 * match what configure() declared, so it depends on the input layout and rate stored there.
 */
#include "audiopipeline.h"

#include "foundation/task.h"

#include <QThreadPool>

#include <cmath>
#include <string>

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

namespace ostrel::media {
namespace {

using Step = AVFailure::Step;

std::string describe(const AVChannelLayout &layout)
{
    char text[128] = {};
    av_channel_layout_describe(&layout, text, sizeof text);
    return text;
}

// A named layout for `channels`, or an unnamed one when FFmpeg has none.
AVChannelLayout defaultLayout(int channels)
{
    AVChannelLayout layout {};
    av_channel_layout_default(&layout, channels);
    return layout;
}

} // namespace

// Rounds the source's precision up to 16, 24 or 32 bits: 20 raw bits give 24. Lossy and unknown
// codecs count as 16. Where the decoder reports no raw depth, the sample size decides, so a 4-byte
// integer format gives 32.
int AudioPipeline::sourceBitDepth(const AVCodecContext *decoder)
{
    const AVCodecDescriptor *descriptor = avcodec_descriptor_get(decoder->codec_id);
    if (!descriptor || (descriptor->props & AV_CODEC_PROP_LOSSY)) {
        return 16;
    }
    // Planar and packed variants of a format map to the same packed value, so one comparison
    // covers both.
    const AVSampleFormat packed = av_get_packed_sample_fmt(decoder->sample_fmt);
    if (packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL) {
        return 24;
    }
    int bits = decoder->bits_per_raw_sample;
    if (bits <= 0) {
        bits = av_get_bytes_per_sample(decoder->sample_fmt) * 8;
    }
    if (bits <= 16) {
        return 16;
    }
    return bits <= 24 ? 24 : 32;
}

AudioPipeline::AudioPipeline(CodecContextPtr decoder,
                             AVRational streamTimeBase,
                             const AudioTarget &target,
                             bool globalHeader)
    : CodecPipeline(std::move(decoder), streamTimeBase)
    , m_target(target)
{
    const AVCodecContext *source = this->decoder();
    // An equal channel count keeps the source's exact speaker arrangement; the default layout for
    // that count could name different speakers.
    if (target.channels == source->ch_layout.nb_channels && source->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
        av_channel_layout_copy(&m_outputLayout, &source->ch_layout);
    } else {
        m_outputLayout = defaultLayout(target.channels);
    }

    // Used for the first encoder and each extra one, so all of them share the same settings.
    const auto open = [&] {
        CodecContextPtr context = makeCodecContext(target.encoder);
        AVCodecContext *encoder = context.get();
        encoder->sample_fmt = target.sampleFormat;
        encoder->sample_rate = target.sampleRate;
        av_channel_layout_copy(&encoder->ch_layout, &m_outputLayout);
        encoder->time_base = AVRational { 1, target.sampleRate };
        if (target.bitRate > 0) {
            encoder->bit_rate = target.bitRate;
        }
        if (target.bitsPerRawSample > 0) {
            encoder->bits_per_raw_sample = target.bitsPerRawSample;
        }
        // Has to be set before avcodec_open2(), which then places the codec's setup data in
        // extradata for the container header.
        if (globalHeader) {
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        checked(Step::encode, avcodec_open2(encoder, target.encoder, nullptr));
        return context;
    };
    m_encoder = open();

    // An ALAC frame is coded from its own samples alone, so frames can be
    // coded side by side; every other codec here either carries state from
    // frame to frame (AAC, FLAC's checksum and frame numbers) or costs
    // nothing worth sharing out (PCM).
    const int workers = foundation::cpuPool().maxThreadCount();
    if (target.encoder->id == AV_CODEC_ID_ALAC && workers > 1) {
        // The first encoder is part of the batch, so eight threads open seven more. The batch
        // receives plain pointers; m_encoder and m_moreEncoders keep ownership.
        std::vector<AVCodecContext *> contexts { m_encoder.get() };
        for (int i = 1; i < workers; ++i) {
            m_moreEncoders.push_back(open());
            contexts.push_back(m_moreEncoders.back().get());
        }
        m_batch = std::make_unique<FrameBatchEncoder>(std::move(contexts));
    }
}

AudioPipeline::~AudioPipeline()
{
    av_channel_layout_uninit(&m_inputLayout);
    av_channel_layout_uninit(&m_outputLayout);
}

void AudioPipeline::configure(const AVFrame *first)
{
    m_inputRate = first->sample_rate;
    const int channels = first->ch_layout.nb_channels;
    const bool named = first->ch_layout.order == AV_CHANNEL_ORDER_NATIVE;
    bool pan = false;
    if (named) {
        av_channel_layout_copy(&m_inputLayout, &first->ch_layout);
    } else {
        m_inputLayout = defaultLayout(channels);
        if (m_inputLayout.order != AV_CHANNEL_ORDER_NATIVE) {
            // More channels than any named layout: keep the first ones.
            pan = true;
        }
    }

    const std::string output = describe(m_outputLayout);
    std::string chain;
    if (pan) {
        // Maps each kept channel straight to the output channel of the same index; a stereo target
        // gives "pan=stereo|c0=c0|c1=c1,".
        chain += "pan=" + output;
        for (int c = 0; c < m_outputLayout.nb_channels && c < channels; ++c) {
            chain += "|c" + std::to_string(c) + "=c" + std::to_string(c);
        }
        chain += ',';
    }
    chain += "aresample=" + std::to_string(m_target.sampleRate);
    chain += ",aformat=sample_fmts=" + std::string(av_get_sample_fmt_name(m_target.sampleFormat))
        + ":sample_rates=" + std::to_string(m_target.sampleRate) + ":channel_layouts=" + output;
    // The trim follows the resampler, so its bounds count samples at the target rate: at 48000 Hz,
    // 48000 to 96000 keeps the second second, with the end excluded.
    if (m_target.trim) {
        chain += ",atrim=start_pts=" + std::to_string(m_target.trim->first)
            + ":end_pts=" + std::to_string(m_target.trim->second);
    }
    if (m_target.contiguous) {
        // Whole sample counts: "N/SR/TB" goes through floating point and
        // truncates, which makes some packets a sample short or long.
        chain += ",asettb=1/" + std::to_string(m_target.sampleRate) + ",asetpts=N";
    } else if (m_target.trim) {
        // Moves the trimmed part back to zero but leaves gaps between its timestamps, whereas the
        // contiguous branch numbers the samples without a break.
        chain += ",asetpts=PTS-" + std::to_string(m_target.trim->first);
    }

    AVBufferSrcParameters *parameters = av_buffersrc_parameters_alloc();
    if (!parameters) {
        throw std::bad_alloc();
    }
    parameters->format = first->format;
    parameters->sample_rate = first->sample_rate;
    parameters->time_base = AVRational { 1, first->sample_rate };
    av_channel_layout_copy(&parameters->ch_layout, &m_inputLayout);
    // av_free() releases only the structure, so the layout copied into it is released first, on
    // the failing path as well.
    try {
        buildGraph("abuffer", parameters, "abuffersink", chain);
    } catch (...) {
        av_channel_layout_uninit(&parameters->ch_layout);
        av_free(parameters);
        throw;
    }
    av_channel_layout_uninit(&parameters->ch_layout);
    av_free(parameters);
}

void AudioPipeline::graphReady(AVFilterContext *sink)
{
    const AVCodecContext *encoder = m_encoder.get();
    // Encoders with a fixed frame size need full frames up to the last one, so the sink regroups
    // the samples into that size.
    if (encoder->frame_size > 0 && !(encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        av_buffersink_set_frame_size(sink, static_cast<unsigned>(encoder->frame_size));
    }
}

void AudioPipeline::adjust(AVFrame *frame)
{
    // The graph was declared with m_inputLayout, so a frame whose layout is unnamed or described
    // differently takes that one; its samples stay as they are.
    if (av_channel_layout_compare(&frame->ch_layout, &m_inputLayout) != 0) {
        av_channel_layout_uninit(&frame->ch_layout);
        av_channel_layout_copy(&frame->ch_layout, &m_inputLayout);
    }
    const AVRational samples { 1, m_inputRate };
    int64_t pts = frame->best_effort_timestamp;
    // A frame without a timestamp starts where the previous one ended.
    if (pts == AV_NOPTS_VALUE) {
        pts = m_nextPts;
    } else {
        // Converts to input samples counted from sourceStart: 1500 in a 1/1000 time base at 48000
        // Hz is 72000, and a start of 1 second leaves 24000. Frames before the start come out
        // negative.
        pts = av_rescale_q(pts, streamTimeBase(), samples) - std::llround(m_target.sourceStart * m_inputRate);
    }
    frame->pts = pts;
    m_nextPts = pts + frame->nb_samples;
}

} // namespace ostrel::media
