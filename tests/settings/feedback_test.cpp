/*
 * Checks the app's sound and haptic feedback at two levels. Feedback is built on recording fakes,
 * so the tests see exactly which requests pass the user's switches and with which names and
 * volumes. The sound player behind it is then tested directly: first its pure mappings from sound
 * name to theme event and from volume to decibels, then real playback through ALSA into a file.
 * Feedback gets the settings by reference, and a switch flipped after it is built takes effect
 * from the next call.
 */
#include "settingsfixture.h"

#include "desktop/canberrasoundplayer.h"
#include "desktop/fakesoundplayer.h"
#include "shell/feedback.h"

#include <QDir>
#include <QFileInfo>

using namespace ostrel;
using desktop::CanberraSoundPlayer;
using desktop::HapticPattern;

using FeedbackTest = test::SettingsFixture;

TEST_F(FeedbackTest, SoundsPlayOnlyWhileSwitchedOn)
{
    auto settings = makeSettings();
    desktop::FakeSoundPlayer sounds;
    desktop::FakeHapticPerformer haptics;
    shell::Feedback feedback(*settings, sounds, haptics);

    feedback.playSound(shell::dropSound);
    EXPECT_TRUE(sounds.plays.isEmpty()) << "sounds are off by default";

    settings->setSoundsEnabled(true);
    feedback.playSound(shell::dropSound);
    feedback.playSound(shell::successSound);
    feedback.playSound(shell::failureSound);
    // An assertion rather than an expectation, because the lines below index three entries and
    // must not run on a shorter list.
    ASSERT_EQ(sounds.plays.size(), 3);
    EXPECT_EQ(sounds.plays[0].name, QStringLiteral("Pop"));
    EXPECT_FLOAT_EQ(sounds.plays[0].volume, 0.25f);
    EXPECT_EQ(sounds.plays[1].name, QStringLiteral("Glass"));
    EXPECT_FLOAT_EQ(sounds.plays[1].volume, 0.35f);
    EXPECT_EQ(sounds.plays[2].name, QStringLiteral("Basso"));
    EXPECT_FLOAT_EQ(sounds.plays[2].volume, 0.4f);

    settings->setSoundsEnabled(false);
    // The overload taking a bare name and volume obeys the switch too, so the count stays at 3.
    feedback.playSound(QStringLiteral("Pop"), 0.25f);
    EXPECT_EQ(sounds.plays.size(), 3);
}

TEST_F(FeedbackTest, HapticsFollowTheirSwitch)
{
    auto settings = makeSettings();
    desktop::FakeSoundPlayer sounds;
    desktop::FakeHapticPerformer haptics;
    shell::Feedback feedback(*settings, sounds, haptics);

    // Unlike sounds, haptics work without being switched on first.
    feedback.hapticLevelChange();
    EXPECT_EQ(haptics.count, 1);
    EXPECT_EQ(haptics.last, HapticPattern::levelChange);
    feedback.hapticAlignment();
    EXPECT_EQ(haptics.count, 2);
    EXPECT_EQ(haptics.last, HapticPattern::alignment);
    // The numeric values are pinned, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(HapticPattern::alignment), 1);
    EXPECT_EQ(static_cast<int>(HapticPattern::levelChange), 2);

    settings->setHapticsEnabled(false);
    feedback.hapticLevelChange();
    feedback.hapticAlignment();
    EXPECT_EQ(haptics.count, 2);
    EXPECT_TRUE(sounds.plays.isEmpty());

    desktop::NoHaptics none; // the Linux performer: nothing to feel, nothing fails
    none.perform(HapticPattern::levelChange);
}

TEST(CanberraSoundPlayer, NamesAndVolumes)
{
    EXPECT_EQ(CanberraSoundPlayer::eventFor(QStringLiteral("Pop")), QStringLiteral("audio-volume-change"));
    EXPECT_EQ(CanberraSoundPlayer::eventFor(QStringLiteral("Glass")), QStringLiteral("complete"));
    EXPECT_EQ(CanberraSoundPlayer::eventFor(QStringLiteral("Basso")), QStringLiteral("dialog-error"));
    // A name outside the table gives no event, not a substitute one.
    EXPECT_EQ(CanberraSoundPlayer::eventFor(QStringLiteral("Sosumi")), std::nullopt);
    // Volume is a linear amplitude turned into text as 20·log10(v) with two decimals: 0.25 gives
    // -12.04, and 1.0 gives 0.00. Zero has no finite logarithm, so it is pinned to -80.00.
    EXPECT_EQ(CanberraSoundPlayer::decibels(0.25f), QStringLiteral("-12.04"));
    EXPECT_EQ(CanberraSoundPlayer::decibels(0.35f), QStringLiteral("-9.12"));
    EXPECT_EQ(CanberraSoundPlayer::decibels(0.4f), QStringLiteral("-7.96"));
    EXPECT_EQ(CanberraSoundPlayer::decibels(1.0f), QStringLiteral("0.00"));
    EXPECT_EQ(CanberraSoundPlayer::decibels(0.0f), QStringLiteral("-80.00"));
    // Needs the freedesktop sound theme installed on the machine running the test.
    for (const char *event : { "audio-volume-change", "complete", "dialog-error" }) {
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/usr/share/sounds/freedesktop/stereo/%1.oga").arg(QLatin1StringView(event))))
            << event;
    }
}

// Plays into an ALSA file sink in the test's own home, as CI does: the theme
// sounds really decode and play, and a second play of the same sound restarts it.
TEST(CanberraSoundPlayer, PlaysThemeSoundsIntoTheAudioSink)
{
    const QString home = QDir::homePath();
    const QString wav = home + QStringLiteral("/sound.wav");
    QFile asoundrc(home + QStringLiteral("/.asoundrc"));
    ASSERT_TRUE(asoundrc.open(QIODevice::WriteOnly));
    asoundrc.write(QStringLiteral("pcm.!default { type file slave.pcm \"null\" file \"%1\" format \"wav\" }\n")
                       .arg(wav)
                       .toUtf8());
    // Closing flushes the text to disk before ALSA reads its configuration.
    asoundrc.close();
    // Set before the player exists, so libcanberra finds the driver choice whenever it opens its
    // output.
    qputenv("CANBERRA_DRIVER", "alsa");

    CanberraSoundPlayer player;
    player.play(QStringLiteral("Unknown"), 1.0f);
    EXPECT_EQ(player.lastResult(), 0) << "an unknown name plays nothing and fails nothing";
    player.play(QStringLiteral("Pop"), 0.25f);
    player.play(QStringLiteral("Pop"), 0.25f);
    EXPECT_EQ(player.lastResult(), 0);
    player.play(QStringLiteral("Glass"), 0.35f);
    EXPECT_EQ(player.lastResult(), 0);
    // Playback goes on after play() returns, hence the wait. QFileInfo caches what it has read, so
    // each poll builds a new one. More than 1000 bytes means samples were written, not just a WAV
    // header.
    EXPECT_TRUE(test::waitUntil([&] { return QFileInfo(wav).size() > 1000; })) << "no audio reached the sink";
}
