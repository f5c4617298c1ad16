/*
 * Exports a media file into a new container, either by copying its packets or by decoding and
 * encoding them again. The constructor refuses a preset that cannot work for the asset; run then
 * builds a Route per exported stream, writes the header, and feeds packets to the routes in file
 * order until the input or the span ends. Packets of both kinds of route meet in one write
 * function. The order is fixed: output streams before the header, pipelines drained before the
 * trailer, and the file finished last.
 */
#include "exportsession.h"

#include "audiopipeline.h"
#include "avhandles.h"
#include "mediainput.h"
#include "outputfile.h"
#include "streaminfo.h"
#include "videopipeline.h"

#include "actions/actionerror.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace ostrel::media {
namespace {

using actions::ActionError;
using Step = AVFailure::Step;

// AAC rates kept as they are; any other source rate is encoded at 48 kHz.
constexpr int kAACRates[] = { 44100, 48000, 32000, 22050, 24000, 16000 };
// A span without an end, in seconds: far beyond any file, still finite.
constexpr double kNoEnd = 1e9;

// The way of one input stream through the export. A null input marks a stream that is not
// exported. The stream pointers are owned by their format contexts, the pipeline by the route.
struct Route {
    AVStream *input = nullptr;
    AVStream *output = nullptr;
    std::unique_ptr<CodecPipeline> pipeline; // none: stream copy
    bool ended = false;
};

// Null when the linked FFmpeg was built without that encoder, which the constructor tests for.
const AVCodec *videoEncoder(bool hevc)
{
    return avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
}

const AVCodec *audioEncoder()
{
    return avcodec_find_encoder_by_name("aac");
}

// With sameFamily an HEVC source stays HEVC and any other codec becomes H.264.
bool encodesHEVC(VideoEncoding encoding, std::uint32_t sourceCodec)
{
    return encoding == VideoEncoding::hevc || (encoding == VideoEncoding::sameFamily && sourceCodec == fourCC("hvc1"));
}

// Cover art is stored as a video stream too, so it is filtered out here, along with subtitles and
// data streams.
bool isExportedStream(const AVStream *stream)
{
    const AVMediaType type = stream->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_VIDEO && !isAttachedPicture(stream)) || type == AVMEDIA_TYPE_AUDIO;
}

// The stream belongs to the output context and must not be freed by the caller. Codec parameters
// and time base are left for the caller to set.
AVStream *newStream(AVFormatContext *output, const AVStream *input)
{
    AVStream *stream = avformat_new_stream(output, nullptr);
    if (!stream) {
        throw std::bad_alloc();
    }
    if (const AVDictionaryEntry *language = av_dict_get(input->metadata, "language", nullptr, 0)) {
        av_dict_set(&stream->metadata, "language", language->value, 0);
    }
    stream->disposition = input->disposition;
    return stream;
}

Route copyRoute(AVStream *input, AVFormatContext *output)
{
    // Zero is a definite no; a negative answer means the muxer does not know, and the copy is then
    // tried.
    if (avformat_query_codec(output->oformat, input->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0) {
        throw AVFailure(Step::write, AVERROR(EINVAL)); // the container cannot hold this codec
    }
    Route route;
    route.input = input;
    route.output = newStream(output, input);
    checked(Step::write, avcodec_parameters_copy(route.output->codecpar, input->codecpar));
    // The copied tag belongs to the source's container. Zero lets the muxer choose one that fits
    // its own.
    route.output->codecpar->codec_tag = input->codecpar->codec_id == AV_CODEC_ID_HEVC ? MKTAG('h', 'v', 'c', '1') : 0;
    route.output->time_base = input->time_base;
    route.output->sample_aspect_ratio = input->sample_aspect_ratio;
    route.output->avg_frame_rate = input->avg_frame_rate;
    // The display matrix (rotation) and the other stream facts go along.
    for (int i = 0; i < input->nb_side_data; ++i) {
        const AVPacketSideData &side = input->side_data[i];
        uint8_t *copy = av_stream_new_side_data(route.output, side.type, side.size);
        if (!copy) {
            throw std::bad_alloc();
        }
        std::memcpy(copy, side.data, side.size);
    }
    return route;
}

// Source size: the even size at or below; a box: the scaled size rounded to
// even, never beyond the box.
int evenBelow(double value)
{
    // Clearing the lowest bit makes the size even: 1081 becomes 1080. The floor of 2 keeps tiny
    // pictures from reaching zero.
    return std::max(2, static_cast<int>(value) & ~1);
}

int evenWithin(double value, double limit)
{
    // Rounding can pass an odd limit: 479 with limit 479 gives 240 × 2 = 480, and the loop steps
    // back to 478.
    int size = static_cast<int>(std::lround(value / 2.0)) * 2;
    while (size > limit && size > 2) {
        size -= 2;
    }
    return std::max(2, size);
}

// Works out the target picture, then opens the encoder through the pipeline and describes the
// output stream from it. The size comes from the composition if there is one, else from the source
// when the preset has no box, else from the box.
Route videoRoute(AVFormatContext *input,
                 AVStream *stream,
                 AVFormatContext *output,
                 const ExportPresetSettings &settings,
                 const std::optional<VideoComposition> &composition,
                 double fileStart,
                 const std::optional<std::pair<double, double>> &span)
{
    CodecContextPtr decoder = openDecoder(stream);
    const bool hevc = encodesHEVC(settings.video, codecCode(stream->codecpar->codec_id));

    VideoTarget target;
    target.encoder = videoEncoder(hevc);
    target.quality = hevc ? settings.hevcQuality : settings.h264Quality;
    target.sourceStart = fileStart;
    target.trim = span;

    const Upright upright = uprightFor(displayMatrix(stream));
    target.upright = upright.filters;
    double width = stream->codecpar->width;
    double height = stream->codecpar->height;
    AVRational aspect = stream->codecpar->sample_aspect_ratio;
    // An unknown aspect is stored as 0/1, which would make the shown width zero, so such pixels
    // count as square.
    if (aspect.num <= 0 || aspect.den <= 0) {
        aspect = AVRational { 1, 1 };
    }
    // A quarter turn swaps the sides and inverts the pixel shape: 1920 × 1080 becomes 1080 × 1920,
    // and 4:3 pixels become 3:4.
    if (upright.quarterTurns % 2 == 1) {
        std::swap(width, height);
        aspect = AVRational { aspect.den, aspect.num };
    }
    if (composition && !composition->renderSize.isEmpty()) {
        target.width = evenBelow(composition->renderSize.width());
        target.height = evenBelow(composition->renderSize.height());
        target.sampleAspect = AVRational { 1, 1 };
    } else if (settings.box.isEmpty()) {
        // The stored size is kept, so the pixel shape has to go along or the picture would look
        // squeezed.
        target.width = evenBelow(width);
        target.height = evenBelow(height);
        target.sampleAspect = aspect;
    } else {
        // The box is measured in square pixels: 720 × 576 with 16:15 pixels is shown 768 wide, and
        // in a 640 × 480 box both sides scale by 0.8333 to 640 × 480.
        const double shownWidth = width * av_q2d(aspect);
        double boxWidth = settings.box.width();
        double boxHeight = settings.box.height();
        if (shownWidth < height) {
            std::swap(boxWidth, boxHeight); // a portrait picture fits a portrait box
        }
        // The 1.0 keeps small pictures from growing, and taking the smallest factor keeps both
        // sides inside the box.
        const double scale = std::min({ 1.0, boxWidth / shownWidth, boxHeight / height });
        target.width = evenWithin(shownWidth * scale, boxWidth);
        target.height = evenWithin(height * scale, boxHeight);
        target.sampleAspect = AVRational { 1, 1 };
    }

    const AVRational frameRate = av_guess_frame_rate(input, stream, nullptr);
    // Containers such as MP4 store the codec headers once, outside the packets. The encoder must
    // know this before it is opened, so the flag goes to the pipeline's constructor.
    const bool globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    Route route;
    route.input = stream;
    route.pipeline = std::make_unique<VideoPipeline>(std::move(decoder), stream, frameRate, target, globalHeader);
    route.output = newStream(output, stream);
    checked(Step::encode, avcodec_parameters_from_context(route.output->codecpar, route.pipeline->encoder()));
    route.output->time_base = route.pipeline->encoder()->time_base;
    route.output->sample_aspect_ratio = target.sampleAspect;
    route.output->avg_frame_rate = frameRate;
    // Must follow avcodec_parameters_from_context, which overwrites the tag.
    if (hevc) {
        route.output->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    return route;
}

Route audioRoute(AVStream *stream,
                 AVFormatContext *output,
                 const ExportPresetSettings &settings,
                 double fileStart,
                 const std::optional<std::pair<double, double>> &span)
{
    CodecContextPtr decoder = openDecoder(stream);
    AudioTarget target;
    target.encoder = audioEncoder();
    target.sampleFormat = AV_SAMPLE_FMT_FLTP;
    const int rate = decoder->sample_rate;
    // A rate from the list stays, such as 44100; 96000 or 8000 becomes 48000.
    target.sampleRate
        = std::find(std::begin(kAACRates), std::end(kAACRates), rate) != std::end(kAACRates) ? rate : 48000;
    const int channels = decoder->ch_layout.nb_channels;
    // Six channels become two, and an unknown count is taken as mono.
    target.channels = channels <= 0 ? 1 : std::min(channels, 2);
    target.bitRate = settings.audioBitRate;
    target.sourceStart = fileStart;
    if (span) {
        // The trim is counted in samples at the target rate: 1.5 s at 48000 is sample 72000. The
        // finite kNoEnd gives 4.8e13 there, which still fits int64_t.
        target.trim = std::pair<int64_t, int64_t> { static_cast<int64_t>(span->first * target.sampleRate),
                                                    static_cast<int64_t>(span->second * target.sampleRate) };
    }
    const bool globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    Route route;
    route.input = stream;
    route.pipeline = std::make_unique<AudioPipeline>(std::move(decoder), stream->time_base, target, globalHeader);
    route.output = newStream(output, stream);
    checked(Step::encode, avcodec_parameters_from_context(route.output->codecpar, route.pipeline->encoder()));
    route.output->time_base = route.pipeline->encoder()->time_base;
    return route;
}

} // namespace

// Checks tracks and encoders up front, so an impossible export fails before run creates an output.
// The first video and first audio track are judged, as run picks them when re-encoding.
// Passthrough needs no encoder, just one such track.
ExportSession::ExportSession(MediaAsset asset, ExportPreset preset)
    : m_asset(std::move(asset))
    , m_preset(preset)
{
    const ExportPresetSettings &settings = presetSettings(preset);
    const MediaTrack *video = nullptr;
    const MediaTrack *audio = nullptr;
    for (const MediaTrack &track : m_asset.tracks) {
        if (track.type == MediaType::video && !video) {
            video = &track;
        } else if (track.type == MediaType::audio && !audio) {
            audio = &track;
        }
    }
    const bool writesVideo = video && settings.video != VideoEncoding::none;
    bool possible = writesVideo || audio;
    if (settings.video != VideoEncoding::copy) {
        if (writesVideo && !videoEncoder(encodesHEVC(settings.video, video->codec))) {
            possible = false;
        }
        if (audio && !audioEncoder()) {
            possible = false;
        }
        if (settings.video == VideoEncoding::none && !audio) {
            possible = false;
        }
    }
    if (!possible) {
        throw ActionError::encoderUnavailable(settings.name);
    }
}

void ExportSession::run(const ExportDestination &destination,
                        const std::optional<TimeRange> &timeRange,
                        const std::optional<VideoComposition> &composition,
                        const std::function<void(double)> &progress,
                        const foundation::CancellationToken &cancellation)
{
    const ExportPresetSettings &settings = presetSettings(m_preset);
    MediaInput source(m_asset.path, cancellation);
    AVFormatContext *input = source.context();

    AVFormatContext *rawOutput = nullptr;
    if (avformat_alloc_output_context2(&rawOutput, nullptr, destination.fileType.muxer(), nullptr) < 0 || !rawOutput) {
        throw ActionError::encoderUnavailable(destination.fileType.identifier());
    }
    // Owns the context while the OutputFile is constructed, so a throw there does not leak it.
    OutputContextPtr pending(rawOutput);
    OutputFile file(destination.path, destination.displayName);
    // Declared after the file, so the context goes first: it points into it.
    OutputContextPtr output(pending.release());
    file.attach(output.get());

    // Time stamps in a file need not begin at zero, while spans count from the start of the file,
    // so this start is subtracted from packet times and added back for seeking.
    const double fileStart = input->start_time != AV_NOPTS_VALUE ? input->start_time / double(AV_TIME_BASE) : 0.0;
    std::optional<std::pair<double, double>> span;
    if (timeRange) {
        const double start = std::max(0.0, timeRange->start);
        const double duration = std::clamp(timeRange->duration, 0.0, kNoEnd);
        span = std::pair { start, start + duration };
    }
    const double spanStart = span ? span->first : 0.0;
    const double spanEnd = span ? span->second : kNoEnd;
    const double length = span ? spanEnd - spanStart : m_asset.duration;

    // Only the asset's tracks are written: a composition may list fewer than
    // the file holds.
    const auto isListed = [this](unsigned index) {
        return std::any_of(m_asset.tracks.cbegin(), m_asset.tracks.cend(), [index](const MediaTrack &track) {
            return track.streamIndex == static_cast<int>(index);
        });
    };
    // One entry per input stream, so a packet's stream index finds its route directly. The vector
    // is not resized later, because sinks hold references into it.
    std::vector<Route> routes(input->nb_streams);
    bool anyRoute = false;
    if (settings.video == VideoEncoding::copy) {
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            if (isExportedStream(input->streams[i]) && isListed(i)) {
                routes[i] = copyRoute(input->streams[i], output.get());
                anyRoute = true;
            }
        }
    } else {
        // Re-encoding takes the first listed video and the first listed audio stream, whereas a
        // copy takes each listed one.
        int video = -1;
        int audio = -1;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream *stream = input->streams[i];
            if (!isExportedStream(stream) || !isListed(i)) {
                continue;
            }
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) {
                video = static_cast<int>(i);
            } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audio < 0) {
                audio = static_cast<int>(i);
            }
        }
        if (video >= 0 && settings.video != VideoEncoding::none) {
            routes[video]
                = videoRoute(input, input->streams[video], output.get(), settings, composition, fileStart, span);
            anyRoute = true;
        }
        if (audio >= 0) {
            routes[audio] = audioRoute(input->streams[audio], output.get(), settings, fileStart, span);
            anyRoute = true;
        }
    }
    if (!anyRoute) {
        throw ActionError::encoderUnavailable(settings.name);
    }

    av_dict_copy(&output->metadata, input->metadata, 0);
    Dictionary muxing;
    muxing.set("movflags", "+faststart");
    if (const char *brand = destination.fileType.brand()) {
        muxing.set("brand", brand);
    }
    // The muxer may change the streams' time bases here, so packets are rescaled to the value read
    // from the output stream afterwards.
    checked(Step::write, avformat_write_header(output.get(), muxing.address()));

    if (span && spanStart > 0) {
        // Back to the key frame at or before the start; what lies before the
        // start is dropped below (copy) or by the trim filters (re-encode).
        av_seek_frame(input, -1, std::llround((fileStart + spanStart) * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    }

    // The call takes over the packet's data and leaves it blank, even on failure, so the later
    // unref of a copied packet does nothing.
    const auto write = [&](AVPacket *packet) {
        const int written = av_interleaved_write_frame(output.get(), packet);
        if (written < 0) {
            throw AVFailure(Step::write, written);
        }
    };
    // Encoded packets arrive in the encoder's time base and without the output's stream index;
    // both are put right before writing.
    const auto sinkFor = [&](Route &route) {
        return [&route, &write](AVPacket *packet) {
            av_packet_rescale_ts(packet, route.pipeline->encoder()->time_base, route.output->time_base);
            packet->stream_index = route.output->index;
            write(packet);
        };
    };
    // Streams without a route count as ended, otherwise the loop would always read to the end of
    // the file.
    const auto allEnded = [&] {
        return std::all_of(routes.cbegin(), routes.cend(), [](const Route &r) { return !r.input || r.ended; });
    };

    PacketPtr packet = makePacket();
    while (!allEnded()) {
        cancellation.throwIfCancelled();
        const int read = av_read_frame(input, packet.get());
        if (read == AVERROR_EOF) {
            break;
        }
        // A cancelled read can also surface as an error, so cancellation is tested first and
        // reported as such.
        if (read < 0) {
            cancellation.throwIfCancelled();
            throw AVFailure(Step::read, read);
        }
        const int index = packet->stream_index;
        // Some formats add streams while they are being read, so an index can lie beyond the
        // routes made at the start.
        if (index < 0 || index >= static_cast<int>(routes.size()) || !routes[index].input || routes[index].ended) {
            av_packet_unref(packet.get());
            continue;
        }
        Route &route = routes[index];
        const AVRational base = route.input->time_base;
        // A packet without any time stamp gets NaN, which fails the comparisons below, so it
        // neither ends its stream nor counts as before the span.
        const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const double at = stamp != AV_NOPTS_VALUE ? stamp * av_q2d(base) - fileStart : std::nan("");
        // The end is tested on decode time, because display times can run out of order: with an
        // end at 10 s, a packet shown at 10.04 but decoded at 9.92 may precede one shown at 9.96.
        const double decodeAt = packet->dts != AV_NOPTS_VALUE ? packet->dts * av_q2d(base) - fileStart : at;
        if (span && decodeAt >= spanEnd) {
            route.ended = true; // the rest of this stream lies past the span
            av_packet_unref(packet.get());
            continue;
        }
        if (route.pipeline) {
            route.pipeline->send(packet.get(), sinkFor(route));
            route.ended = route.pipeline->hasEnded();
        } else {
            // Audio packets that end by the start are dropped: with a start at 2 s, one at 1.95
            // lasting 0.02 goes. Video is kept from the key frame on, since later pictures are
            // decoded from it.
            const bool beforeSpan = span && route.input->codecpar->codec_type == AVMEDIA_TYPE_AUDIO
                && at + packet->duration * av_q2d(base) <= spanStart;
            if (!beforeSpan) {
                // Moves the start of the span to zero in the input's units: a file start of 1.4 s
                // and a span start of 2 s at 1/90000 give 306000.
                const int64_t offset = std::llround((fileStart + spanStart) / av_q2d(base));
                if (packet->pts != AV_NOPTS_VALUE) {
                    packet->pts -= offset;
                }
                if (packet->dts != AV_NOPTS_VALUE) {
                    packet->dts -= offset;
                }
                av_packet_rescale_ts(packet.get(), base, route.output->time_base);
                packet->stream_index = route.output->index;
                // The byte position refers to the source file and means nothing in the output.
                packet->pos = -1;
                write(packet.get());
            }
        }
        // With a start of 10 s and a length of 20 s, a packet at 15 s reports 0.25.
        if (progress && length > 0 && !std::isnan(at)) {
            progress((at - spanStart) / length);
        }
        av_packet_unref(packet.get());
    }

    // Decoders, filters and encoders still hold frames after the last packet. Routes that ended
    // early are drained too, and the packets this yields must be written before the trailer.
    for (Route &route : routes) {
        if (route.pipeline) {
            cancellation.throwIfCancelled();
            route.pipeline->finish(sinkFor(route));
        }
    }
    // Writes out packets still queued for interleaving and completes the index. Reaching finish
    // means that no earlier step has thrown.
    checked(Step::write, av_write_trailer(output.get()));
    file.finish();
}

} // namespace ostrel::media
