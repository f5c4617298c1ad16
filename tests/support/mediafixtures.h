#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel::test {

// Media fixtures made by the ffmpeg command-line tool, and facts read back
// through libavformat directly, in ffprobe's terms: neither shares code with
// the engine under test.

// One output of an ffmpeg run: its options (codecs, size, rate), then its path.
struct MediaOutput {
    QString path;
    QStringList arguments;
};

// Runs `ffmpeg -v error -y -nostdin <arguments> <output>`; false (with the
// tool's messages on stderr) when it fails.
bool makeMedia(const QString &output, const QStringList &arguments);
// One run of the tool writing several outputs from the same inputs: each
// start of the tool costs more than encoding a tiny clip.
bool makeMedia(const QStringList &inputs, const QList<MediaOutput> &outputs);

// Movies of lavfi test pictures and a 48 kHz sine tone, `seconds` long, of
// `size` ("64x48"; an output may scale with "-s"), each output with its own
// codec options (for example {"-c:v", "libx264", "-c:a", "aac"}; "-an" for
// none).
bool makeMovies(double seconds, const QString &size, const QList<MediaOutput> &outputs);
bool makeMovie(const QString &output, double seconds, const QString &size, const QStringList &codecArguments);

// Sine tones, `seconds` long, at `sampleRate` with `channels` channels (an
// output may change them with "-ar" and "-ac"), then each output's codec
// options (for example {"-c:a", "pcm_s24le"}).
bool makeSounds(double seconds, int sampleRate, int channels, const QList<MediaOutput> &outputs);
bool makeSound(const QString &output, double seconds, int sampleRate, int channels, const QStringList &codecArguments);

// What ffprobe's -show_format -show_streams would say, as JSON with its keys
// (the ones the tests use), {} when the file does not open.
QJsonObject probeMedia(const QString &path);
// The streams of a probe, or of one kind ("video", "audio").
QList<QJsonObject> probeStreams(const QJsonObject &probe, const QString &codecType = {});
// The container's duration in seconds (0 when unknown) and its major brand
// ("" when none), as the probe reads them.
double probeDuration(const QString &path);
QString probeBrand(const QString &path);
// The sizes of the packets of one stream ("v:0", "a:0"), in file order.
QList<int> packetSizes(const QString &path, const QString &stream);
// The durations of the packets of one stream, in its time base.
QList<qint64> packetDurations(const QString &path, const QString &stream);
// Copies `input` with the first video stream turned by `degrees` (its
// display matrix; the pictures stay as stored).
bool rotateMovie(const QString &input, const QString &output, int degrees);
// The rotation of the first video stream's display matrix in degrees (as
// ffprobe reports it), or 0 when it has none.
int probeRotation(const QString &path);
// The four-character types of an MPEG-4 family file's top-level boxes.
QStringList topLevelBoxes(const QString &path);

} // namespace ostrel::test
