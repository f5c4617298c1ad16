/*
 * Runs the audio conversion and trimming actions on real sound files and checks what they write.
 * Each test makes its sources with the ffmpeg tool in a temporary folder, passes them to
 * runAction, and reads the first output back through probeSound, which turns the probe's JSON into
 * plain numbers to compare. Other tests cover which files an action accepts, what it skips, and
 * how it behaves on bad input and on cancelling. Since outputs appear in the source's folder,
 * listing that folder also shows whether anything was left behind.
 */
#include "mediatesting.h"

#include "media/audioconvertaction.h"
#include "media/audioformat.h"
#include "media/audiotools.h"
#include "media/trimaudioaction.h"

#include "localisation/l10n.h"
#include "support/mediafixtures.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::media;
using actions::ActionError;
using actions::ActionInput;
using actions::FileKind;

namespace {

// Takes any ffmpeg encoder name, not only PCM ones: the tests also pass aac, alac and libmp3lame.
QStringList pcm(const char *codec)
{
    return { QStringLiteral("-c:a"), QString::fromLatin1(codec) };
}

// What the tests compare about a sound. The fields stay empty or zero when the file has no audio
// stream, so a missing output fails the comparisons instead of crashing them.
struct SoundFacts {
    QString container;
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    // Samples per channel, worked out from the duration and not counted.
    qint64 samples = 0;
};

SoundFacts probeSound(const QString &path)
{
    const QJsonObject probe = test::probeMedia(path);
    const auto streams = test::probeStreams(probe, QStringLiteral("audio"));
    if (streams.isEmpty()) {
        return {};
    }
    const QJsonObject s = streams.first();
    SoundFacts facts;
    facts.container = probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString();
    facts.codec = s.value(QStringLiteral("codec_name")).toString();
    // The probe gives the sample rate, raw bit depth and duration as JSON strings but the channel
    // count as a number, hence the two ways of reading. Calling toInt directly on a string value
    // would give 0.
    facts.sampleRate = s.value(QStringLiteral("sample_rate")).toString().toInt();
    facts.channels = s.value(QStringLiteral("channels")).toInt();
    facts.bits = s.value(QStringLiteral("bits_per_raw_sample")).toString().toInt();
    // A depth that is not reported reads as an empty string and so as 0. The stream's plain sample
    // size is used then, as for PCM.
    if (facts.bits == 0) {
        facts.bits = s.value(QStringLiteral("bits_per_sample")).toInt();
    }
    const double duration = s.value(QStringLiteral("duration")).toString().toDouble();
    // Rounded, because the duration is a decimal text and the product can land just beside a whole
    // number: 0.5 s at 44100 Hz gives 22050.
    facts.samples = std::llround(duration * facts.sampleRate);
    return facts;
}

// An empty path stands for a run that failed or wrote nothing.
QString outputOf(const test::ActionRun &run)
{
    return run.result && !run.result->outputs.isEmpty() ? run.result->outputs.first().toLocalFile() : QString();
}

} // namespace

TEST(AudioConvert, EachFormatGetsItsCodecContainerAndTheSourcesBitDepth)
{
    // One row per format. The name is the expected file suffix, and the two codec fields are the
    // codecs expected from a 16-bit and from a 24-bit source.
    struct Case {
        const AudioFormat &format;
        const char *name;
        const char *container;
        const char *codec16;
        const char *codec24;
    };
    // WAV and CAF store little-endian samples and AIFF big-endian ones. For the compressed formats
    // the codec name is the same at both depths, so there the depth is checked through the bits.
    const QList<Case> cases {
        { AudioFormat::m4a(), "m4a", "mov,mp4,m4a,3gp,3g2,mj2", "aac", "aac" },
        { AudioFormat::wav(), "wav", "wav", "pcm_s16le", "pcm_s24le" },
        { AudioFormat::flac(), "flac", "flac", "flac", "flac" },
        { AudioFormat::aiff(), "aiff", "aiff", "pcm_s16be", "pcm_s24be" },
        { AudioFormat::alac(), "m4a", "mov,mp4,m4a,3gp,3g2,mj2", "alac", "alac" },
        { AudioFormat::caf(), "caf", "caf", "pcm_s16le", "pcm_s24le" },
    };
    test::TempDir dir;
    // Sources in a format none of the petals writes, so no petal skips them.
    ASSERT_TRUE(test::makeSounds(0.5,
                                 44100,
                                 2,
                                 { { dir.filePath(QStringLiteral("s16.w64")), pcm("pcm_s16le") },
                                   { dir.filePath(QStringLiteral("s24.w64")), pcm("pcm_s24le") } }));
    for (int bits : { 16, 24 }) {
        const QString source = dir.filePath(QStringLiteral("s%1.w64").arg(bits));
        for (const Case &c : cases) {
            const test::ActionRun run = test::runAction(AudioConvertAction(c.format), { source });
            ASSERT_TRUE(run.result) << c.format.id.toStdString() << ": "
                                    << actions::describeError(run.error).toStdString();
            const QString out = outputOf(run);
            // The AAC and ALAC rows share the suffix m4a, so the messages name the format by its
            // id.
            EXPECT_EQ(QFileInfo(out).suffix(), QString::fromLatin1(c.name));
            const SoundFacts facts = probeSound(out);
            EXPECT_EQ(facts.container, QString::fromLatin1(c.container)) << c.format.id.toStdString();
            EXPECT_EQ(facts.codec, QString::fromLatin1(bits == 16 ? c.codec16 : c.codec24))
                << c.format.id.toStdString();
            EXPECT_EQ(facts.sampleRate, 44100) << c.format.id.toStdString();
            EXPECT_EQ(facts.channels, 2) << c.format.id.toStdString();
            // AAC has no bit depth to keep, and its fixed frames do not promise an exact length.
            // Depth and sample count are therefore compared for the other formats only: half a
            // second at 44100 Hz is 22050 samples.
            if (c.format.formatID != kFormatAAC) {
                EXPECT_EQ(facts.bits, bits) << c.format.id.toStdString() << " kept the source's bit depth";
                EXPECT_EQ(facts.samples, 22050) << c.format.id.toStdString();
            } else {
                EXPECT_EQ(test::probeBrand(out), u"M4A ");
            }
            if (c.format.fileType == kFileTypeM4A) {
                // Every packet but the last holds a whole frame of samples.
                QList<qint64> durations = test::packetDurations(out, QStringLiteral("a:0"));
                // With more than two packets, at least two remain once the last is dropped, so
                // comparing them with the first one says something.
                ASSERT_GT(durations.size(), 2);
                durations.removeLast();
                EXPECT_EQ(std::count(durations.cbegin(), durations.cend(), durations.first()), durations.size())
                    << c.format.id.toStdString();
            }
            // Two rows turn the same source into an .m4a, so the output is removed before the next
            // row needs the name.
            QFile::remove(out);
        }
    }
}

// ALAC frames are coded on several cores at once: whatever the order in
// which they are done, the file decodes to the source's samples exactly, at
// its depth, in order. Noise makes frames of every size, some stored
// verbatim, and the length spans many batches.
TEST(AudioConvert, ALACDecodesToTheSourcesSamples)
{
    test::TempDir dir;
    const QString s16 = dir.filePath(QStringLiteral("noise16.w64"));
    const QString s24 = dir.filePath(QStringLiteral("noise24.w64"));
    // The fixed seed gives the same noise on every run. The noise source has one channel, which
    // -ac 2 turns into two.
    ASSERT_TRUE(test::makeMedia(
        { QStringLiteral("-f"),
          QStringLiteral("lavfi"),
          QStringLiteral("-i"),
          QStringLiteral("anoisesrc=duration=13:color=pink:sample_rate=44100:amplitude=0.7:seed=7") },
        { { s16, QStringList { QStringLiteral("-ac"), QStringLiteral("2") } + pcm("pcm_s16le") },
          { s24, QStringList { QStringLiteral("-ac"), QStringLiteral("2") } + pcm("pcm_s24le") } }));
    // Both decoded by the ffmpeg tool to the same raw form.
    const auto samplesOf = [&](const QString &path) {
        // 32-bit samples hold both 16-bit and 24-bit ones without loss, so one raw form serves for
        // both sources and for comparing them byte by byte.
        const QString raw = path + QStringLiteral(".raw");
        EXPECT_TRUE(test::makeMedia(raw,
                                    { QStringLiteral("-i"),
                                      path,
                                      QStringLiteral("-f"),
                                      QStringLiteral("s32le"),
                                      QStringLiteral("-c:a"),
                                      QStringLiteral("pcm_s32le") }));
        return test::readAll(raw);
    };
    for (const QString &source : { s16, s24 }) {
        const test::ActionRun run = test::runAction(AudioConvertAction(AudioFormat::alac()), { source });
        ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
        const QString out = outputOf(run);
        EXPECT_EQ(probeSound(out).codec, u"alac");
        const QByteArray expected = samplesOf(source);
        // 13 s of 44100 samples in 2 channels at 4 bytes each make 4586400 bytes. Without this
        // check, two empty decodes would count as equal.
        EXPECT_EQ(expected.size(), qsizetype(13 * 44100 * 2 * 4));
        // Compared inside EXPECT_TRUE so that a failure prints the source's name and not millions
        // of bytes.
        EXPECT_TRUE(samplesOf(out) == expected) << source.toStdString();
    }
}

// Covers rates and channel counts a format cannot take as they are, next to ones it must leave
// alone.
TEST(AudioConvert, RatesAndChannelsFollowTheFormat)
{
    struct Case {
        const char *name;
        int rate;
        int channels;
        const AudioFormat &format;
        int expectedRate;
        int expectedChannels;
    };
    // M4A brings 96000 Hz down to 48000 and six channels down to two, but keeps 44100 Hz. WAV
    // keeps both the high rate and the six channels, and ALAC keeps even the unusual 37000 Hz.
    const QList<Case> cases {
        { "hi.flac", 96000, 2, AudioFormat::m4a(), 48000, 2 },
        { "cd.flac", 44100, 2, AudioFormat::m4a(), 44100, 2 },
        { "hi2.flac", 96000, 2, AudioFormat::wav(), 96000, 2 },
        { "odd.flac", 37000, 1, AudioFormat::alac(), 37000, 1 },
        { "surround.flac", 48000, 6, AudioFormat::m4a(), 48000, 2 },
        { "surround2.flac", 48000, 6, AudioFormat::wav(), 48000, 6 },
    };
    test::TempDir dir;
    QList<test::MediaOutput> sources;
    for (const Case &c : cases) {
        // These options follow the common settings given to makeSounds, so each file gets its own
        // rate and channel count instead of 48000 Hz mono.
        sources.append({ dir.filePath(QString::fromLatin1(c.name)),
                         { QStringLiteral("-ar"),
                           QString::number(c.rate),
                           QStringLiteral("-ac"),
                           QString::number(c.channels),
                           QStringLiteral("-c:a"),
                           QStringLiteral("flac") } });
    }
    ASSERT_TRUE(test::makeSounds(0.3, 48000, 1, sources));
    for (const Case &c : cases) {
        const QString source = dir.filePath(QString::fromLatin1(c.name));
        const test::ActionRun run = test::runAction(AudioConvertAction(c.format), { source });
        ASSERT_TRUE(run.result) << c.name << ": " << actions::describeError(run.error).toStdString();
        const SoundFacts facts = probeSound(outputOf(run));
        EXPECT_EQ(facts.sampleRate, c.expectedRate) << c.name;
        EXPECT_EQ(facts.channels, c.expectedChannels) << c.name;
    }

    // Ten unnamed channels: a WAV keeps the first eight.
    const QString ten = dir.filePath(QStringLiteral("ten.caf"));
    // ffmpeg's aevalsrc makes one channel from each expression between bars. The loop gives
    // 0.1*sin(300*t)|0.1*sin(350*t) and so on up to 750, ten in all.
    QString expression;
    for (int i = 0; i < 10; ++i) {
        expression += (i ? QStringLiteral("|") : QString()) + QStringLiteral("0.1*sin(%1*t)").arg(300 + 50 * i);
    }
    ASSERT_TRUE(test::makeMedia(ten,
                                { QStringLiteral("-f"),
                                  QStringLiteral("lavfi"),
                                  QStringLiteral("-i"),
                                  QStringLiteral("aevalsrc=%1:s=48000:d=0.3").arg(expression),
                                  QStringLiteral("-c:a"),
                                  QStringLiteral("pcm_s16le") }));
    // Makes sure the source really has ten channels, as otherwise the eight found below would
    // prove nothing.
    ASSERT_EQ(probeSound(ten).channels, 10);
    const test::ActionRun run = test::runAction(AudioConvertAction(AudioFormat::wav()), { ten });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    EXPECT_EQ(probeSound(outputOf(run)).channels, 8);
}

// Both sources end in .m4a but hold different codecs, so the extension alone cannot decide which
// formats to offer.
TEST(AudioConvert, PetalsDependOnExtensionAndCodec)
{
    test::TempDir dir;
    const QString aac = dir.filePath(QStringLiteral("song.m4a"));
    const QString alac = dir.filePath(QStringLiteral("lossless.m4a"));
    ASSERT_TRUE(test::makeSounds(0.2, 44100, 1, { { aac, pcm("aac") }, { alac, pcm("alac") } }));
    const QString aif = dir.write(QStringLiteral("take.aif"), "not opened");

    // Returns the ids of the formats whose action accepts the file, in the order of
    // AudioFormat::all(). The comparisons below depend on that order as well.
    const auto offered = [](const QString &path) {
        QStringList ids;
        const ActionInput input({ QUrl::fromLocalFile(path) }, { FileKind::audio });
        for (const AudioFormat &format : AudioFormat::all()) {
            if (AudioConvertAction(format).accepts(input)) {
                ids.append(format.id);
            }
        }
        return ids;
    };
    // An AAC file is offered everything except M4A, which it already is.
    EXPECT_EQ(offered(aac),
              (QStringList { QStringLiteral("wav"),
                             QStringLiteral("flac"),
                             QStringLiteral("aiff"),
                             QStringLiteral("alac"),
                             QStringLiteral("caf") }));
    // With ALAC inside the same extension it is the other way round: M4A is offered and ALAC is
    // left out.
    EXPECT_EQ(offered(alac),
              (QStringList { QStringLiteral("m4a"),
                             QStringLiteral("wav"),
                             QStringLiteral("flac"),
                             QStringLiteral("aiff"),
                             QStringLiteral("caf") }));
    // The extension .aif counts as AIFF just as .aiff does, even though this file holds no sound
    // at all.
    EXPECT_FALSE(offered(aif).contains(u"aiff"));
    // A movie or a mixed drop gets no audio petal.
    EXPECT_FALSE(AudioConvertAction(AudioFormat::wav())
                     .accepts(ActionInput(
                         { QUrl::fromLocalFile(aac), QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.mp4"))) },
                         { FileKind::audio, FileKind::video })));
    EXPECT_FALSE(AudioConvertAction(AudioFormat::wav()).accepts(ActionInput()));
}

TEST(AudioConvert, SkipsFilesAlreadyInTheFormat)
{
    test::TempDir dir;
    const QString song = dir.filePath(QStringLiteral("song.m4a"));
    const QString take = dir.filePath(QStringLiteral("take.wav"));
    ASSERT_TRUE(test::makeSounds(0.3, 44100, 2, { { song, pcm("aac") }, { take, pcm("pcm_s16le") } }));
    // The song is already AAC in an .m4a, so only the WAV gives an output.
    const test::ActionRun run = test::runAction(AudioConvertAction(AudioFormat::m4a()), { song, take });
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.result->outputs.size(), 1);
    EXPECT_EQ(QFileInfo(outputOf(run)).fileName(), u"take.m4a");
    ASSERT_FALSE(run.progress.empty());
    // The skipped file counts as finished work: one of two files done puts the first report at
    // half or more.
    EXPECT_GE(run.progress.front(), 0.5);
    EXPECT_EQ(run.progress.back(), 1.0);
    EXPECT_TRUE(test::isMonotone(run.progress));

    // Judged by the extension alone, without opening the file.
    const QString named = dir.write(QStringLiteral("a.flac"), "not a sound");
    // With nothing left to convert, the action reports an error instead of an empty success.
    EXPECT_EQ(test::runAction(AudioConvertAction(AudioFormat::flac()), { named }).actionError(),
              ActionError::nothingToDo());
}

TEST(AudioConvert, AnUnreadableSoundFailsAndLeavesNothing)
{
    test::TempDir dir;
    // The bytes form no sound that can be read, although the extension promises one.
    const QString bad = dir.write(QStringLiteral("bad.mp3"), QByteArray(1000, '\x11'));
    const test::ActionRun run = test::runAction(AudioConvertAction(AudioFormat::wav()), { bad });
    EXPECT_EQ(run.actionError(), ActionError::cannotRead(QStringLiteral("bad.mp3")));
    // Only the source may remain, so neither a partial output nor a temporary file has survived
    // the failure.
    EXPECT_EQ(test::folderEntries(dir.path()), QStringList { QStringLiteral("bad.mp3") });
}

TEST(AudioConvert, CancellingStopsWithinAChunkAndLeavesNothing)
{
    test::TempDir dir;
    const QString long_ = dir.filePath(QStringLiteral("long.w64"));
    // Twenty seconds leave enough work for the cancel to arrive well before the end.
    ASSERT_TRUE(test::makeSound(long_, 20, 48000, 2, pcm("pcm_s16le")));
    foundation::CancellationSource source;
    const test::ActionRun run
        = test::runAction(AudioConvertAction(AudioFormat::flac()), { long_ }, {}, &source, [&](double p) {
              // Cancels from within the progress report, at the first value above 0.05. Later
              // reports may call cancel again.
              if (p > 0.05) {
                  source.cancel();
              }
          });
    EXPECT_TRUE(run.cancelled());
    // The export has to notice the cancel early: the last value reported must lie below one half,
    // not merely below 1.
    EXPECT_LT(run.progress.back(), 0.5);
    EXPECT_EQ(test::folderEntries(dir.path()), QStringList { QStringLiteral("long.w64") });
}

// Trims three sources in one run. WAV stays WAV, MP3 becomes AAC in an .m4a, and .aif comes out as
// .aiff with the same PCM codec.
TEST(AudioTrim, KeepsTheSpanInTheSourcesFormat)
{
    test::TempDir dir;
    const QString song = dir.filePath(QStringLiteral("song.wav"));
    const QString talk = dir.filePath(QStringLiteral("talk.mp3"));
    const QString aif = dir.filePath(QStringLiteral("take.aif"));
    // Overrides the 48000 Hz stereo that makeSounds is given below, so the MP3 and the AIFF are
    // 44100 Hz mono while the WAV keeps the common settings.
    const QStringList mono44 {
        QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("1")
    };
    ASSERT_TRUE(test::makeSounds(
        2.0,
        48000,
        2,
        { { song, pcm("pcm_s24le") }, { talk, mono44 + pcm("libmp3lame") }, { aif, mono44 + pcm("pcm_s16be") } }));

    const TrimAudioAction trim;
    // Options travel as text, in seconds. The end is a position and not a length, so this span
    // lasts half a second.
    const actions::ActionOptions span { { QStringLiteral("start"), QStringLiteral("0.25") },
                                        { QStringLiteral("end"), QStringLiteral("0.75") } };
    const test::ActionRun run = test::runAction(trim, { song, talk, aif }, span);
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    // Outputs come in the order of the sources, which the indexes below rely on.
    ASSERT_EQ(run.result->outputs.size(), 3);
    EXPECT_TRUE(test::isMonotone(run.progress));
    EXPECT_EQ(run.progress.back(), 1.0);

    const QString wav = run.result->outputs[0].toLocalFile();
    EXPECT_EQ(QFileInfo(wav).fileName(), u"song-trimmed.wav");
    const SoundFacts wavFacts = probeSound(wav);
    EXPECT_EQ(wavFacts.codec, u"pcm_s24le") << "trimming keeps 24 bits";
    // (0.75 - 0.25) × 48000 = 24000, with no tolerance because PCM can be cut at any sample.
    EXPECT_EQ(wavFacts.samples, 24000) << "exactly 0.25 s to 0.75 s";

    const QString m4a = run.result->outputs[1].toLocalFile();
    EXPECT_EQ(QFileInfo(m4a).fileName(), u"talk-trimmed.m4a");
    const SoundFacts m4aFacts = probeSound(m4a);
    EXPECT_EQ(m4aFacts.codec, u"aac");
    // Half a second at 44100 Hz is 22050 samples. The AAC file may differ by up to 50, about a
    // millisecond.
    EXPECT_NEAR(static_cast<double>(m4aFacts.samples), 22050, 50);

    EXPECT_EQ(QFileInfo(run.result->outputs[2].toLocalFile()).fileName(), u"take-trimmed.aiff");
    EXPECT_EQ(probeSound(run.result->outputs[2].toLocalFile()).codec, u"pcm_s16be");
}

TEST(AudioTrim, DefaultsBoundsAndBadRanges)
{
    test::TempDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.wav"));
    // At 8000 Hz mono the expected counts are easy to work out: the whole clip is 16000 samples.
    ASSERT_TRUE(test::makeSound(clip, 2.0, 8000, 1, pcm("pcm_s16le")));
    const TrimAudioAction trim;
    const QString badRange = localisation::L10n::lookup(u"tool.trim.badRange");

    // A row without an error must succeed and give that many samples. With an error, the sample
    // count is not looked at.
    struct Case {
        const char *name;
        actions::ActionOptions options;
        std::optional<ActionError> error;
        qint64 samples;
    };
    // A null pointer leaves the option out altogether, which is how a row asks for the default.
    const auto options = [](const char *start, const char *end) {
        actions::ActionOptions o;
        if (start) {
            o.insert(QStringLiteral("start"), QString::fromLatin1(start));
        }
        if (end) {
            o.insert(QStringLiteral("end"), QString::fromLatin1(end));
        }
        return o;
    };
    // Text that is no number falls back to the default, so "soon" to 1 means 0 to 1 s and gives
    // 8000 samples, and " 1" to 1.5 gives 12000. The default end of 30 is cut to the clip's 2 s. A
    // start of 5 still lies before 30, so that range is valid but holds no sound, which is a
    // different error from a reversed or empty range.
    const QList<Case> cases {
        { "defaults 0 to 30 on a 2 s clip", {}, std::nullopt, 16000 },
        { "start past the end", options("5", nullptr), ActionError::nothingToDo(), 0 },
        { "end before start", options("1", "0.5"), ActionError::failed(badRange), 0 },
        { "end equals start", options("1", "1"), ActionError::failed(badRange), 0 },
        { "text is no number", options("soon", "1"), std::nullopt, 8000 },
        { "spaces make no number", options(" 1", "1.5"), std::nullopt, 12000 },
        { "infinity is no number", options("inf", "0.5"), std::nullopt, 4000 },
    };
    for (const Case &c : cases) {
        const test::ActionRun run = test::runAction(trim, { clip }, c.options);
        if (c.error) {
            EXPECT_EQ(run.actionError(), c.error) << c.name;
        } else {
            ASSERT_TRUE(run.result) << c.name << ": " << actions::describeError(run.error).toStdString();
            EXPECT_EQ(probeSound(outputOf(run)).samples, c.samples) << c.name;
            // Removed so that the folder check below holds for rows that succeed as well as for
            // those that fail.
            QFile::remove(outputOf(run));
        }
        EXPECT_EQ(test::folderEntries(dir.path()), QStringList { QStringLiteral("clip.wav") }) << c.name;
    }
}

TEST(AudioTools, InfoAndCheck)
{
    test::TempDir dir;
    const QString sound = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::makeSound(sound, 0.5, 22050, 2, pcm("pcm_s16le")));
    const AudioTools::Info info = AudioTools::info(QUrl::fromLocalFile(sound));
    EXPECT_EQ(info.sampleRate, 22050);
    EXPECT_EQ(info.channels, 2);
    // 0.5 s × 22050 Hz = 11025 frames. A frame covers both channels, so stereo does not double the
    // count.
    EXPECT_EQ(info.frames, 11025);
    EXPECT_EQ(info.formatID, kFormatLinearPCM);

    // Zero is the status for success and must pass without throwing.
    EXPECT_NO_THROW(AudioTools::check(0));
    try {
        AudioTools::check(-50);
        // Reached only when check returns normally, which would otherwise let the test pass
        // without comparing anything.
        ADD_FAILURE() << "check(-50) should throw";
    } catch (const ActionError &error) {
        EXPECT_EQ(error, ActionError::failed(localisation::L10n::text(u"error.audio", -50)));
        // The status number has to show in the message, so that a report of the failure can tell
        // which one it was.
        EXPECT_TRUE(error.payload().contains(u"-50"));
    }
}
