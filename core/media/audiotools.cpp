/*
 * Reads facts about a sound file, decides whether it already has a given format, and re-encodes it
 * through FFmpeg. transcode() runs in a fixed order: open the source, choose rate, channels and
 * encoder, work out the span in output frames, create the destination, then pass packets through
 * an AudioPipeline whose sink writes to the muxer. Choices that can be refused come before the
 * destination is created. FFmpeg failures arrive as AVFailure and leave as ActionError.
 * trimOptions() and trimRange() are two halves of one form and share its field names and defaults.
 */
#include "audiotools.h"

#include "audiopipeline.h"
#include "avhandles.h"
#include "mediainput.h"
#include "outputfile.h"
#include "streaminfo.h"

#include "actions/actionerror.h"
#include "foundation/posixformat.h"
#include "localisation/l10n.h"
#include "foundation/localpath.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace ostrel::media {

using actions::ActionError;
using localisation::L10n;

namespace {

using Step = AVFailure::Step;

// Only membership counts, not the order: a source at 44100 keeps its rate, while one at 96000 is
// not listed and becomes 48000.
constexpr int kAACRates[] = { 44100, 48000, 32000, 22050, 24000, 16000 };
// Seeking lands on a packet boundary, and not always on time for
// compressed formats: start this much early and let the trim cut exactly.
constexpr double kSeekPreroll = 0.5;

// A default-constructed value, with a null encoder, means the format has no encoder here;
// transcode() turns that into encoderUnavailable.
struct Encoding {
    const char *encoder = nullptr;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    int bitsPerRawSample = 0;
};

// The encoder for a table format at a bit depth of 16, 24 or 32.
Encoding encodingFor(const AudioFormat &format, int depth)
{
    switch (format.formatID) {
    case kFormatAAC:
        return { "aac", AV_SAMPLE_FMT_FLTP, 0 };
    case kFormatALAC:
        // Any depth above 16 takes this 24-bit branch, so a 32-bit source is stored with 24 bits.
        // The samples travel in 32-bit words, and the 24 tells the encoder how many of those bits
        // count.
        return depth <= 16 ? Encoding { "alac", AV_SAMPLE_FMT_S16P, 0 } : Encoding { "alac", AV_SAMPLE_FMT_S32P, 24 };
    case kFormatFLAC:
        return depth <= 16 ? Encoding { "flac", AV_SAMPLE_FMT_S16, 0 } : Encoding { "flac", AV_SAMPLE_FMT_S32, 24 };
    case kFormatLinearPCM: {
        // AIFF stores its PCM big-endian; the other file types get little-endian samples. The
        // sample format handed to the encoder is the same for both, as the encoder does the byte
        // swapping.
        const bool bigEndian = format.fileType == kFileTypeAIFF;
        if (depth <= 16) {
            return { bigEndian ? "pcm_s16be" : "pcm_s16le", AV_SAMPLE_FMT_S16, 0 };
        }
        if (depth <= 24) {
            return { bigEndian ? "pcm_s24be" : "pcm_s24le", AV_SAMPLE_FMT_S32, 24 };
        }
        return { bigEndian ? "pcm_s32be" : "pcm_s32le", AV_SAMPLE_FMT_S32, 0 };
    }
    default:
        return {};
    }
}

// FFmpeg's short name of the muxer for a file type, or null for a type not listed, which
// transcode() reports like a missing encoder. "ipod" is FFmpeg's name for its M4A muxer.
const char *muxerFor(std::uint32_t fileType)
{
    switch (fileType) {
    case kFileTypeM4A:
        return "ipod";
    case kFileTypeWAVE:
        return "wav";
    case kFileTypeFLAC:
        return "flac";
    case kFileTypeAIFF:
        return "aiff";
    case kFileTypeCAF:
        return "caf";
    default:
        return nullptr;
    }
}

int audioStream(const MediaInput &input)
{
    const int index = av_find_best_stream(input.context(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        throw ActionError::cannotRead(input.fileName());
    }
    return index;
}

// Prefers the stream's own duration and falls back to the container's, which is in microseconds. A
// stream duration of 2500 in units of 1/1000 s at 48000 Hz gives 120000 frames. Returns 0 when
// neither is known or the rate is not positive, and callers must read 0 as "unknown", not as
// "empty".
qint64 lengthInFrames(const AVFormatContext *context, const AVStream *stream, int sampleRate)
{
    if (sampleRate <= 0) {
        return 0;
    }
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        return av_rescale_q(stream->duration, stream->time_base, AVRational { 1, sampleRate });
    }
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        return av_rescale(context->duration, sampleRate, AV_TIME_BASE);
    }
    return 0;
}

} // namespace

// The stream and its parameters belong to `input`, so the values are copied into the result before
// the input closes on return.
AudioTools::Info AudioTools::info(const QUrl &source)
{
    if (!source.isLocalFile()) {
        throw ActionError::cannotRead(source.fileName());
    }
    const MediaInput input(foundation::LocalPath::ofUrl(source));
    const AVStream *stream = input.context()->streams[audioStream(input)];
    const AVCodecParameters *parameters = stream->codecpar;
    Info info;
    info.sampleRate = parameters->sample_rate;
    info.channels = parameters->ch_layout.nb_channels;
    info.frames = lengthInFrames(input.context(), stream, parameters->sample_rate);
    info.formatID = codecCode(parameters->codec_id);
    return info;
}

void AudioTools::check(int status)
{
    if (status != 0) {
        throw ActionError::failed(L10n::text(u"error.audio", status));
    }
}

bool AudioTools::isSameFormat(const QUrl &source, const AudioFormat &format)
{
    const QString e = QFileInfo(foundation::LocalPath::ofUrl(source)).suffix().toLower();
    if (format == AudioFormat::m4a()) {
        if (e != u"m4a" && e != u"aac") {
            return false;
        }
        try {
            // Any codec other than ALAC passes here, since the extension has already matched.
            return info(source).formatID != kFormatALAC;
        } catch (const ActionError &) {
            // An unreadable file is judged by its extension alone. The ALAC branch below answers
            // false instead, because there the codec is what has to be proven.
            return true;
        }
    }
    if (format == AudioFormat::alac()) {
        if (e != u"m4a") {
            return false;
        }
        try {
            return info(source).formatID == kFormatALAC;
        } catch (const ActionError &) {
            return false;
        }
    }
    if (format == AudioFormat::aiff()) {
        return e == u"aif" || e == u"aiff" || e == u"aifc";
    }
    return e == format.ext;
}

void AudioTools::transcode(const TranscodeRequest &request,
                           const Progress &progress,
                           const foundation::CancellationToken &cancellation)
{
    const AudioFormat &format = request.format;
    if (!request.source.isLocalFile()) {
        throw ActionError::cannotRead(request.source.fileName());
    }
    const MediaInput input(foundation::LocalPath::ofUrl(request.source), cancellation);
    AVFormatContext *context = input.context();
    const int streamIndex = audioStream(input);
    AVStream *stream = context->streams[streamIndex];

    // AVFailure must not leave the library, so everything from opening the decoder to the trailer
    // sits inside this block. ActionError and cancellation pass through it untouched.
    try {
        CodecContextPtr decoder;
        try {
            decoder = openDecoder(stream);
        } catch (const AVFailure &) {
            throw ActionError::cannotRead(input.fileName()); // no decoder for this codec
        }
        const int sourceRate = decoder->sample_rate;
        const bool aac = format.formatID == kFormatAAC;
        int outputRate = sourceRate;
        if (aac && std::find(std::begin(kAACRates), std::end(kAACRates), sourceRate) == std::end(kAACRates)) {
            outputRate = 48000;
        }
        const int sourceChannels = decoder->ch_layout.nb_channels;
        // A six-channel source becomes 2 channels for AAC and stays at 6 for the other formats. A
        // count of zero is raised to one below.
        int channels = std::min(sourceChannels, aac ? 2 : 8);
        if (channels <= 0) {
            channels = 1;
        }
        // Reached with a bad rate only by formats other than AAC, as an unlisted AAC rate has
        // already become 48000.
        if (outputRate <= 0) {
            throw ActionError::cannotRead(input.fileName());
        }

        const Encoding encoding = encodingFor(format, AudioPipeline::sourceBitDepth(decoder.get()));
        const AVCodec *encoder = encoding.encoder ? avcodec_find_encoder_by_name(encoding.encoder) : nullptr;
        const char *muxer = muxerFor(format.fileType);
        if (!encoder || !muxer) {
            throw ActionError::encoderUnavailable(format.label);
        }

        // The frames to write, counted at the output rate from the first sample.
        const qint64 sourceFrames = lengthInFrames(context, stream, sourceRate);
        const qint64 total = sourceFrames > 0
            ? static_cast<qint64>(static_cast<double>(sourceFrames) * outputRate / std::max(1, sourceRate))
            : std::numeric_limits<qint64>::max() / 2; // unknown: found at the end
        qint64 first = 0;
        qint64 last = total;
        if (request.timeRange) {
            const double start = request.timeRange->start;
            const double end = request.timeRange->end;
            // The start must be finite because it is converted to an integer. An infinite end is
            // accepted: it fails the comparison below and so means "to the end of the sound".
            if (!std::isfinite(start) || std::isnan(end)) {
                throw ActionError::failed(L10n::text(u"tool.trim.badRange"));
            }
            first = std::max<qint64>(0, static_cast<qint64>(std::max(0.0, start) * outputRate));
            // The comparison is done in floating point, so an end too large for an integer is
            // never converted. With 10 s at 44100 Hz and a range of 2 to 30 s, `first` is 88200
            // and `last` stays at 441000.
            if (end * outputRate < static_cast<double>(total)) {
                last = static_cast<qint64>(end * outputRate);
            }
            if (first >= last) {
                throw ActionError::nothingToDo();
            }
        }

        AVFormatContext *rawOutput = nullptr;
        if (avformat_alloc_output_context2(&rawOutput, nullptr, muxer, nullptr) < 0 || !rawOutput) {
            throw ActionError::encoderUnavailable(format.label);
        }
        // Holds the context while the OutputFile is constructed, so it is freed if that
        // constructor throws.
        OutputContextPtr pending(rawOutput);
        OutputFile file(request.destination, request.destinationName);
        // Declared after the file, so the context goes first: it points into it.
        OutputContextPtr output(pending.release());
        file.attach(output.get());

        AudioTarget target;
        target.encoder = encoder;
        target.sampleFormat = encoding.sampleFormat;
        target.sampleRate = outputRate;
        target.channels = channels;
        target.bitRate = aac ? request.bitRate : 0;
        target.bitsPerRawSample = encoding.bitsPerRawSample;
        // Converts the stream's start time to seconds; a start of 500 in units of 1/1000 s gives
        // 0.5. A stream without one counts as starting at 0.
        target.sourceStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time * av_q2d(stream->time_base) : 0;
        // Without a requested range no trim is set, so a length that was only estimated cannot cut
        // the sound short.
        if (request.timeRange) {
            target.trim = std::pair<int64_t, int64_t> { first, last };
        }
        target.contiguous = true;
        // The decoder is moved away here, which is why its rate and channel count were copied out
        // earlier. The muxer's global header flag has to be known before the encoder opens, since
        // it decides where the codec's setup data goes.
        AudioPipeline pipeline(
            std::move(decoder), stream->time_base, target, (output->oformat->flags & AVFMT_GLOBALHEADER) != 0);

        AVStream *out = avformat_new_stream(output.get(), nullptr);
        if (!out) {
            throw std::bad_alloc();
        }
        // Needs the opened encoder, whose setup data is copied along with the other parameters and
        // then written by the header.
        checked(Step::encode, avcodec_parameters_from_context(out->codecpar, pipeline.encoder()));
        out->time_base = pipeline.encoder()->time_base;
        checked(Step::write, avformat_write_header(output.get(), nullptr));

        if (first > 0) {
            // For `first` = 88200 at 44100 Hz this is 2 - 0.5 = 1.5 s, plus the source's own
            // start, because seeking uses the file's time stamps and not ones counted from 0. The
            // backward flag picks a point at or before that time.
            const double at
                = std::max(0.0, static_cast<double>(first) / outputRate - kSeekPreroll) + target.sourceStart;
            av_seek_frame(context, streamIndex, std::llround(at / av_q2d(stream->time_base)), AVSEEK_FLAG_BACKWARD);
        }

        const auto sink = [&](AVPacket *packet) {
            // Writing the header may have replaced the stream's time base, so it is read for each
            // packet and not assumed equal to the encoder's.
            av_packet_rescale_ts(packet, pipeline.encoder()->time_base, out->time_base);
            packet->stream_index = out->index;
            checked(Step::write, av_interleaved_write_frame(output.get(), packet));
        };
        const qint64 count = last - first;
        PacketPtr packet = makePacket();
        // The pipeline reports its end once a trim has all it needs, so the rest of a long file is
        // not read.
        while (!pipeline.hasEnded()) {
            cancellation.throwIfCancelled();
            const int read = av_read_frame(context, packet.get());
            if (read == AVERROR_EOF) {
                break;
            }
            if (read < 0) {
                // Cancellation can interrupt a read and show up as a read error, so it is checked
                // first.
                cancellation.throwIfCancelled();
                throw AVFailure(Step::read, read);
            }
            if (packet->stream_index == streamIndex) {
                pipeline.send(packet.get(), sink);
                if (progress) {
                    // With an unknown length the divisor is huge and the value stays near 0 until
                    // the final report; with a low estimate it is capped at 1.
                    progress(std::min(1.0, static_cast<double>(pipeline.unitsEncoded()) / static_cast<double>(count)));
                }
            }
            av_packet_unref(packet.get());
        }
        cancellation.throwIfCancelled();
        pipeline.finish(sink);
        if (request.timeRange && pipeline.unitsEncoded() == 0) {
            throw ActionError::nothingToDo(); // the span starts past the real end
        }
        // The trailer needs the encoder's last packets, so it follows the pipeline's finish, and
        // it must be written before the file is finished.
        checked(Step::write, av_write_trailer(output.get()));
        file.finish();
        if (progress) {
            progress(1.0); // the length read from the file may have been an estimate
        }
    } catch (const AVFailure &failure) {
        cancellation.throwIfCancelled();
        // The code of an AVFailure is negative, so this call throws and the function does not
        // return normally after a failure.
        check(failure.code());
    }
}

QList<actions::OptionField> AudioTools::trimOptions()
{
    using actions::OptionField;
    // trimRange() reads these same two ids and repeats the defaults 0 and 30 as numbers, so a
    // change here must be made there too.
    return {
        OptionField(QStringLiteral("start"),
                    QStringLiteral("tool.trim.start"),
                    OptionField::number(0, 86400, 1),
                    QStringLiteral("0")),
        OptionField(QStringLiteral("end"),
                    QStringLiteral("tool.trim.end"),
                    OptionField::number(0, 86400, 1),
                    QStringLiteral("30")),
    };
}

AudioTools::TimeRange AudioTools::trimRange(const actions::ActionOptions &options)
{
    const auto number = [&options](const QString &id, double fallback) {
        const QString text = options.value(id);
        double value = 0;
        // Comparing the sizes before and after trimming rejects surrounding spaces: " 5" has two
        // characters against one and yields the fallback.
        if (text.isEmpty() || text.trimmed().size() != text.size() || !foundation::parsePosixNumber(text, &value)) {
            return fallback;
        }
        return value;
    };
    const TimeRange range { number(QStringLiteral("start"), 0), number(QStringLiteral("end"), 30) };
    // Written as a negation so that a NaN on either side is refused too. A start of 40 with the
    // end left out meets the default 30 and also fails.
    if (!(range.end > range.start)) {
        throw ActionError::failed(L10n::text(u"tool.trim.badRange"));
    }
    return range;
}

} // namespace ostrel::media
