#pragma once

// RAII owners of the FFmpeg handles the media engine uses. Every FFmpeg object
// lives in exactly one of these, so no early return or exception leaks one.
// Only the engine's own sources include this header; the public headers of
// this library never expose FFmpeg types.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

#include <QString>

#include <exception>
#include <memory>

namespace ostrel::media {

struct CodecContextDeleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct FilterGraphDeleter {
    void operator()(AVFilterGraph *graph) const { avfilter_graph_free(&graph); }
};
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

// An output format context. Its I/O context is owned elsewhere (OutputFile).
struct OutputContextDeleter {
    void operator()(AVFormatContext *context) const { avformat_free_context(context); }
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

// An AVDictionary of options, freed with the owner.
class Dictionary final {
public:
    Dictionary() = default;
    ~Dictionary() { av_dict_free(&m_dict); }
    Dictionary(const Dictionary &) = delete;
    Dictionary &operator=(const Dictionary &) = delete;

    void set(const char *key, const char *value) { av_dict_set(&m_dict, key, value, 0); }
    void set(const char *key, long long value) { av_dict_set_int(&m_dict, key, value, 0); }
    // For calls that take and update the dictionary.
    AVDictionary **address() { return &m_dict; }

private:
    AVDictionary *m_dict = nullptr;
};

// A failed FFmpeg call inside the engine, with the step it happened in. It
// never leaves this library: the engine's callers translate it to ActionError.
class AVFailure final : public std::exception {
public:
    enum class Step { read, decode, filter, encode, write };
    AVFailure(Step step, int code)
        : m_step(step)
        , m_code(code)
    {
    }
    Step step() const { return m_step; }
    // FFmpeg's (negative) error code.
    int code() const { return m_code; }
    const char *what() const noexcept override { return "FFmpeg call failed"; }

private:
    Step m_step;
    int m_code;
};

// Throws AVFailure for a negative result; returns the result otherwise.
inline int checked(AVFailure::Step step, int result)
{
    if (result < 0) {
        throw AVFailure(step, result);
    }
    return result;
}

// Opens a decoder for a stream (all cores for video). Throws AVFailure.
CodecContextPtr openDecoder(const AVStream *stream);

// New, empty frames and packets; throw std::bad_alloc when FFmpeg has no memory.
FramePtr makeFrame();
PacketPtr makePacket();
CodecContextPtr makeCodecContext(const AVCodec *codec);

// FFmpeg's text for an error code, for diagnostics only (never shown as is).
QString averrorText(int code);

} // namespace ostrel::media
