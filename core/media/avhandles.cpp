/*
 * Allocates FFmpeg objects straight into their owning pointers, turns a null allocation into
 * std::bad_alloc, and opens decoders from a stream's parameters.
 */
#include "avhandles.h"

#include <new>

namespace ostrel::media {

FramePtr makeFrame()
{
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        throw std::bad_alloc();
    }
    return frame;
}

PacketPtr makePacket()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        throw std::bad_alloc();
    }
    return packet;
}

CodecContextPtr makeCodecContext(const AVCodec *codec)
{
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        throw std::bad_alloc();
    }
    return context;
}

CodecContextPtr openDecoder(const AVStream *stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        throw AVFailure(AVFailure::Step::decode, AVERROR_DECODER_NOT_FOUND);
    }
    CodecContextPtr context = makeCodecContext(codec);
    checked(AVFailure::Step::decode, avcodec_parameters_to_context(context.get(), stream->codecpar));
    // Copying the parameters does not set this; the decoder needs it to interpret packet time
    // stamps.
    context->pkt_timebase = stream->time_base;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Zero lets FFmpeg choose the number of threads. Threading has to be set before the
        // decoder is opened.
        context->thread_count = 0;
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    checked(AVFailure::Step::decode, avcodec_open2(context.get(), codec, nullptr));
    return context;
}

QString averrorText(int code)
{
    // av_strerror writes a generic text for codes it does not know, so the result is usable either
    // way.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace ostrel::media
