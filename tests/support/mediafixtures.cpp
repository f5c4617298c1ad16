/*
 * Builds small audio and video clips by running the ffmpeg tool and reads facts about media files
 * back through libavformat as JSON. The make functions narrow down to one call that assembles a
 * single command line: the single-output forms wrap their output in a list, the list forms add
 * source filters and defaults, and the tool's exit decides the result. On the reading side a
 * scoped handle opens the file, and probeMedia turns it into a JSON object from which duration,
 * brand and rotation are picked. Packet lists are demuxed directly, and MPEG-4 box types come from
 * the raw bytes without libavformat. No state is kept between calls, so each question opens its
 * file again.
 */
#include "mediafixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtEndian>

#include <cmath>
#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace ostrel::test {
namespace {

// Blocks until the tool ends and returns its standard output. `ok` becomes true only for a normal
// exit with code 0, so a tool that cannot start, crashes or runs past 120 s counts as failed. A
// process still running at that point is killed when `process` is destroyed.
QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    const bool finished = process.waitForFinished(120000);
    *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!*ok) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    }
    return process.readAllStandardOutput();
}

// Fixed notation keeps exponents out of the filter strings: 0.04 becomes "0.040". Anything finer
// than a millisecond is rounded away.
QString number(double value)
{
    return QString::number(value, 'f', 3);
}

} // namespace

bool makeMedia(const QString &output, const QStringList &arguments)
{
    // The arguments go in as the inputs and the output has no options of its own, so they land
    // directly before the output path.
    return makeMedia(arguments, { MediaOutput { output, {} } });
}

bool makeMedia(const QStringList &inputs, const QList<MediaOutput> &outputs)
{
    QStringList arguments {
        QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-nostdin")
    };
    arguments += inputs;
    // ffmpeg applies options to the next file named after them, so each output's options must
    // stand directly before its path, and all inputs before the first output.
    for (const MediaOutput &output : outputs) {
        arguments += output.arguments;
        arguments += output.path;
    }
    bool ok = false;
    runTool(QStringLiteral("ffmpeg"), arguments, &ok);
    return ok;
}

bool makeMovies(double seconds, const QString &size, const QList<MediaOutput> &outputs)
{
    // For 2 seconds at "64x48" the picture source reads
    // "testsrc2=size=64x48:rate=25:duration=2.000", which gives 50 frames. Both sources get the
    // same duration, so picture and tone end together.
    const QStringList inputs {
        QStringLiteral("-f"), QStringLiteral("lavfi"),
        QStringLiteral("-i"), QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size, number(seconds)),
        QStringLiteral("-f"), QStringLiteral("lavfi"),
        QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(number(seconds))
    };
    QList<MediaOutput> withFormat;
    for (const MediaOutput &output : outputs) {
        // The default pixel format goes before the output's own options because ffmpeg uses the
        // last value given: a "-pix_fmt" from the caller still wins.
        withFormat.append(
            { output.path, QStringList { QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p") } + output.arguments });
    }
    return makeMedia(inputs, withFormat);
}

bool makeMovie(const QString &output, double seconds, const QString &size, const QStringList &codecArguments)
{
    return makeMovies(seconds, size, { { output, codecArguments } });
}

bool makeSounds(double seconds, int sampleRate, int channels, const QList<MediaOutput> &outputs)
{
    const QStringList inputs {
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(sampleRate).arg(number(seconds))
    };
    // The sine source is mono, so the channel count is set per output. It stands first so that an
    // output's own "-ac" overrides it.
    QList<MediaOutput> withChannels;
    for (const MediaOutput &output : outputs) {
        withChannels.append(
            { output.path, QStringList { QStringLiteral("-ac"), QString::number(channels) } + output.arguments });
    }
    return makeMedia(inputs, withChannels);
}

bool makeSound(const QString &output, double seconds, int sampleRate, int channels, const QStringList &codecArguments)
{
    return makeSounds(seconds, sampleRate, channels, { { output, codecArguments } });
}

namespace {

// An input opened straight through libavformat: the tests read results with
// the library itself, not with the engine under test (and far faster than a
// probe process per question).
struct Probe {
    // Null means that the file could not be opened or its streams could not be read; users must
    // check it before reading anything. Otherwise the handle owns the context until it is
    // destroyed.
    AVFormatContext *context = nullptr;
    explicit Probe(const QString &path)
    {
        if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
            context = nullptr;
            return;
        }
        if (avformat_find_stream_info(context, nullptr) < 0) {
            // Closing also sets the pointer to null, so a half-read file looks like one that did
            // not open, and the destructor's second close does nothing.
            avformat_close_input(&context);
        }
    }
    ~Probe() { avformat_close_input(&context); }
    // A copy would hold the same context and close it a second time.
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;
};

// Six decimals match the microsecond unit of the container duration: 2.5 becomes "2.500000".
QString seconds(double value)
{
    return QString::number(value, 'f', 6);
}

QJsonObject tags(const AVDictionary *dictionary)
{
    QJsonObject object;
    const AVDictionaryEntry *entry = nullptr;
    // Handing the previous entry back makes the lookup continue after it, until null ends the
    // loop. If a key occurs twice, the JSON object keeps the later value.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        object.insert(QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));
    }
    return object;
}

// The first character sits in the lowest byte: 0x31637661 gives 0x61, 0x76, 0x63, 0x31, which is
// "avc1". The array has no terminating zero, hence the explicit length of 4.
QString tagText(uint32_t tag)
{
    if (tag == 0) {
        return QStringLiteral("[0][0][0][0]");
    }
    const char text[4] = {
        static_cast<char>(tag), static_cast<char>(tag >> 8), static_cast<char>(tag >> 16), static_cast<char>(tag >> 24)
    };
    return QString::fromLatin1(text, 4);
}

} // namespace

double probeDuration(const QString &path)
{
    return probeMedia(path)
        .value(QStringLiteral("format"))
        .toObject()
        .value(QStringLiteral("duration"))
        .toString()
        .toDouble();
}

QString probeBrand(const QString &path)
{
    return probeMedia(path)
        .value(QStringLiteral("format"))
        .toObject()
        .value(QStringLiteral("tags"))
        .toObject()
        .value(QStringLiteral("major_brand"))
        .toString();
}

QJsonObject probeMedia(const QString &path)
{
    const Probe probe(path);
    if (!probe.context) {
        return {};
    }
    const AVFormatContext *context = probe.context;
    QJsonObject format;
    format.insert(QStringLiteral("format_name"), QString::fromLatin1(context->iformat->name));
    // An unknown duration is left out instead of written as a number. A known one counts in units
    // of AV_TIME_BASE: 2500000 becomes "2.500000".
    if (context->duration != AV_NOPTS_VALUE) {
        format.insert(QStringLiteral("duration"), seconds(context->duration / double(AV_TIME_BASE)));
    }
    format.insert(QStringLiteral("tags"), tags(context->metadata));
    QJsonArray streams;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *parameters = stream->codecpar;
        QJsonObject s;
        s.insert(QStringLiteral("index"), static_cast<int>(i));
        s.insert(QStringLiteral("codec_type"), QString::fromLatin1(av_get_media_type_string(parameters->codec_type)));
        s.insert(QStringLiteral("codec_name"), QString::fromLatin1(avcodec_get_name(parameters->codec_id)));
        s.insert(QStringLiteral("codec_tag_string"), tagText(parameters->codec_tag));
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            s.insert(QStringLiteral("width"), parameters->width);
            s.insert(QStringLiteral("height"), parameters->height);
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            // The sample rate is text while the channel count is a number, as in ffprobe's JSON.
            // Readers must ask for the matching type, since toInt() on a text value returns 0.
            s.insert(QStringLiteral("sample_rate"), QString::number(parameters->sample_rate));
            s.insert(QStringLiteral("channels"), parameters->ch_layout.nb_channels);
            // This is 0 for codecs without a fixed sample width, and 24 for pcm_s24le.
            s.insert(QStringLiteral("bits_per_sample"), av_get_bits_per_sample(parameters->codec_id));
        }
        if (parameters->bits_per_raw_sample > 0) {
            s.insert(QStringLiteral("bits_per_raw_sample"), QString::number(parameters->bits_per_raw_sample));
        }
        if (stream->duration != AV_NOPTS_VALUE) {
            // Stream durations count in the stream's own time base: 25600 ticks of 1/12800 s give
            // "2.000000".
            s.insert(QStringLiteral("duration"), seconds(stream->duration * av_q2d(stream->time_base)));
        }
        // Zero means that the container does not state a frame count, so the key is left out.
        if (stream->nb_frames > 0) {
            s.insert(QStringLiteral("nb_frames"), QString::number(stream->nb_frames));
        }
        size_t size = 0;
        if (const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
            QJsonObject side;
            side.insert(QStringLiteral("side_data_type"), QStringLiteral("Display Matrix"));
            // libavutil returns the angle as a floating-point number of degrees, counterclockwise;
            // rounding avoids truncating something like 89.9999 to 89.
            side.insert(
                QStringLiteral("rotation"),
                static_cast<int>(std::lround(av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix)))));
            s.insert(QStringLiteral("side_data_list"), QJsonArray { side });
        }
        s.insert(QStringLiteral("tags"), tags(stream->metadata));
        streams.append(s);
    }
    QJsonObject result;
    result.insert(QStringLiteral("format"), format);
    result.insert(QStringLiteral("streams"), streams);
    return result;
}

QList<QJsonObject> probeStreams(const QJsonObject &probe, const QString &codecType)
{
    QList<QJsonObject> streams;
    // The empty object of a failed probe has no "streams", which reads as an empty array and gives
    // an empty list.
    for (const QJsonValue &value : probe.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        if (codecType.isEmpty() || stream.value(QStringLiteral("codec_type")).toString() == codecType) {
            streams.append(stream);
        }
    }
    return streams;
}

namespace {

// One number of every packet of one stream ("v:0", "a:0"), in file order.
QList<qint64> packetField(const QString &path, const QString &stream, qint64 (*field)(const AVPacket *))
{
    const Probe probe(path);
    if (!probe.context) {
        return {};
    }
    // Anything that does not start with "v" is taken as audio. The number after the two-character
    // prefix counts only streams of that kind, from 0.
    const AVMediaType type = stream.startsWith(u'v') ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    const int wanted = stream.mid(2).toInt();
    int index = -1;
    for (unsigned i = 0, seen = 0; i < probe.context->nb_streams; ++i) {
        // `seen` advances only when the type matches, because && skips the second half otherwise.
        // With streams video, audio, audio, "a:1" passes over the first audio stream (0) and stops
        // at index 2.
        if (probe.context->streams[i]->codecpar->codec_type == type && static_cast<int>(seen++) == wanted) {
            index = static_cast<int>(i);
            break;
        }
    }
    QList<qint64> values;
    AVPacket *packet = av_packet_alloc();
    // With no matching stream the index stays -1, nothing is read and the list is empty. End of
    // file and a read error both end the loop, so packets read before an error are still returned.
    while (index >= 0 && av_read_frame(probe.context, packet) >= 0) {
        if (packet->stream_index == index) {
            values.append(field(packet));
        }
        // Packets of other streams need releasing too, since each read hands over a new reference
        // to its data.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return values;
}

} // namespace

QList<int> packetSizes(const QString &path, const QString &stream)
{
    QList<int> sizes;
    for (qint64 size : packetField(path, stream, [](const AVPacket *p) { return static_cast<qint64>(p->size); })) {
        sizes.append(static_cast<int>(size));
    }
    return sizes;
}

QList<qint64> packetDurations(const QString &path, const QString &stream)
{
    return packetField(path, stream, [](const AVPacket *p) { return static_cast<qint64>(p->duration); });
}

int probeRotation(const QString &path)
{
    // Only the first video stream counts. A file that does not open, has no video or carries no
    // matrix gives 0, the same as a stored angle of 0.
    const QList<QJsonObject> video = probeStreams(probeMedia(path), QStringLiteral("video"));
    if (video.isEmpty()) {
        return 0;
    }
    for (const QJsonValue &side : video.first().value(QStringLiteral("side_data_list")).toArray()) {
        const QJsonObject data = side.toObject();
        if (data.contains(QStringLiteral("rotation"))) {
            return data.value(QStringLiteral("rotation")).toInt();
        }
    }
    return 0;
}

// Without "-map", ffmpeg's default selection applies, so at most one video and one audio stream
// reach the output.
bool rotateMovie(const QString &input, const QString &output, int degrees)
{
    // Stream copy: the ffmpeg tool writes the rotation tag only when copying.
    return makeMedia(output,
                     { QStringLiteral("-i"),
                       input,
                       QStringLiteral("-c"),
                       QStringLiteral("copy"),
                       QStringLiteral("-metadata:s:v:0"),
                       QStringLiteral("rotate=%1").arg(degrees) });
}

QStringList topLevelBoxes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = file.readAll();
    QStringList boxes;
    qint64 at = 0;
    // Each box starts with a 4-byte big-endian size and a 4-byte type. The size includes this
    // header, so a first box of size 32 puts the next one at offset 32.
    while (at + 8 <= data.size()) {
        quint64 size = qFromBigEndian<quint32>(data.constData() + at);
        boxes.append(QString::fromLatin1(data.mid(at + 4, 4)));
        // Size 1 means that the real size follows the type as a 64-bit number, which needs 16
        // bytes of header.
        if (size == 1 && at + 16 <= data.size()) {
            size = qFromBigEndian<quint64>(data.constData() + at + 8);
        }
        // Size 0 marks a box that runs to the end of the file, so nothing follows it. Stopping for
        // any size below the header's 8 bytes also keeps the loop from standing still; the type is
        // already listed.
        if (size < 8) {
            break;
        }
        at += static_cast<qint64>(size);
    }
    return boxes;
}

} // namespace ostrel::test
