// The X11 sensor under an X server: what raw key and button events tell,
// and reading an offer from a source that refuses some of the types asked.

#include "x11harness.h"

#include "x11/dragmonitor.h"
#include "x11/x11dragsensor.h"

#include "support/testsupport.h"
#include "wheel/linkreading.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ostrel::x11;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

TEST(X11Sensor, StatesMapToTheFourModifierKeys)
{
    constexpr quint32 mod1 = 0x08;
    constexpr quint32 mod3 = 0x20;
    constexpr quint32 mod4 = 0x40;
    const struct {
        quint32 state;
        quint32 altMask;
        Qt::KeyboardModifiers held;
    } cases[] = {
        { 0x1, mod1, Qt::ShiftModifier },
        { 0x4, mod1, Qt::ControlModifier },
        { 0x8, mod1, Qt::AltModifier },
        { 0x40, mod1, Qt::MetaModifier },
        // Caps Lock, Num Lock (Mod2) and the mouse buttons are no keys.
        { 0x2 | 0x10 | 0x100 | 0x200, mod1, Qt::NoModifier },
        { 0x1 | 0x8 | 0x100, mod1, Qt::ShiftModifier | Qt::AltModifier },
        // A server whose Alt is Mod3.
        { 0x20, mod3, Qt::AltModifier },
        { 0x8, mod3, Qt::NoModifier },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(X11DragSensor::modifiersOf(c.state, c.altMask, mod4), c.held) << std::hex << c.state;
    }
}

TEST(X11Sensor, OnlyTheWheelsModifierKeysAreFollowedAndEachAsItsWheelKey)
{
    X11DragSensor sensor;
    ASSERT_TRUE(sensor.start()) << "no X server to watch";
    QSignalSpy keys(&sensor, &DragSensor::modifierKeyMoved);
    QSignalSpy presses(&sensor, &DragSensor::buttonPressed);

    // A typed letter, then a right click as a marker that both were read.
    xdotool({ u"key"_qs, u"a"_qs });
    xdotool({ u"click"_qs, u"3"_qs });
    ASSERT_TRUE(waitUntil([&] { return presses.count() >= 1; }, 5s));
    QCoreApplication::processEvents();
    EXPECT_EQ(keys.count(), 0) << "a letter is no modifier";
    EXPECT_EQ(presses.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    const quint32 clickTime = presses.at(0).at(1).toUInt();
    EXPECT_NE(clickTime, 0u);
    EXPECT_GE(sensor.lastEventTime(), clickTime);

    // Each key is told, down and up, and a poll reads it as its wheel key.
    const std::pair<QString, Qt::KeyboardModifier> wheelKeys[] = {
        { u"shift"_qs, Qt::ShiftModifier },
        { u"alt"_qs, Qt::AltModifier },
        { u"ctrl"_qs, Qt::ControlModifier },
        { u"super"_qs, Qt::MetaModifier },
    };
    for (const auto &[key, bit] : wheelKeys) {
        keys.clear();
        xdotool({ u"keydown"_qs, key });
        EXPECT_TRUE(waitUntil([&] { return keys.count() >= 1; }, 5s)) << key.toStdString();
        EXPECT_EQ(sensor.pointer().modifiers, bit) << key.toStdString();
        xdotool({ u"keyup"_qs, key });
        EXPECT_TRUE(waitUntil([&] { return keys.count() >= 2; }, 5s)) << key.toStdString();
        EXPECT_EQ(sensor.pointer().modifiers, Qt::NoModifier) << key.toStdString();
    }
}

// Escape is told only while it is watched. Taken (a wheel opened without a
// drag shows), it never reaches the window that has the keyboard; seen (a
// drag's wheel), and once let go, it does.
TEST(X11Sensor, EscapeIsToldWhileWatchedAndKeptFromTheFocusedWindowWhileTaken)
{
    using Watch = DragSensor::EscapeWatch;
    X11DragSensor sensor;
    ASSERT_TRUE(sensor.start()) << "no X server to watch";
    QSignalSpy escapes(&sensor, &DragSensor::escapePressed);
    QSignalSpy presses(&sensor, &DragSensor::buttonPressed);

    // A window of ours has the keyboard.
    TypingWindow window;
    ASSERT_TRUE(window.takeKeyboard());
    xdotool({ u"mousemove"_qs, u"20"_qs, u"20"_qs });

    const struct {
        Watch watch;
        int told;
        int reached;
    } cases[] = {
        { Watch::off, 0, 1 },
        { Watch::seen, 1, 1 },
        { Watch::taken, 1, 0 },
        { Watch::seen, 1, 1 }, // the key let go again
        { Watch::off, 0, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.watch));
        sensor.watchEscape(c.watch);
        EXPECT_EQ(sensor.escapeWatch(), c.watch);
        escapes.clear();
        presses.clear();
        window.clear();
        // A letter and a right click after the key: once the window has the
        // letter and the sensor the click, both have seen what came before.
        xdotool({ u"key"_qs, u"Escape"_qs });
        xdotool({ u"key"_qs, u"a"_qs });
        xdotool({ u"click"_qs, u"3"_qs });
        ASSERT_TRUE(waitUntil([&] { return window.typed(Qt::Key_A) >= 1 && presses.count() >= 1; }, 5s));
        QCoreApplication::processEvents();
        EXPECT_EQ(escapes.count(), c.told);
        EXPECT_EQ(window.typed(Qt::Key_Escape), c.reached);
    }
}

// The poll reads where the pointer is with the keys, in the application's
// coordinates (the test's screen is not scaled).
TEST(X11Sensor, ThePollTellsWhereThePointerIs)
{
    X11DragSensor sensor;
    ASSERT_TRUE(sensor.start()) << "no X server to watch";
    for (const QPoint at : { QPoint(300, 200), QPoint(1000, 640) }) {
        xdotool({ u"mousemove"_qs, QString::number(at.x()), QString::number(at.y()) });
        EXPECT_EQ(sensor.pointer().position, std::optional<QPoint>(at));
    }
}

TEST(X11Sensor, AnOfferIsReadAsSoonAsTheSourceHasAnsweredEveryType)
{
    // With a time-out far longer than the test may wait, a read that waited
    // for a refused type never to be answered would never end: Qt sources
    // refuse the types they lack without naming them.
    DragMonitor monitor(
        std::make_unique<X11DragSensor>(nullptr, std::chrono::minutes(10)), ostrel::wheelui::linkReading());
    ASSERT_TRUE(monitor.start());
    TempDir dir;
    const QUrl file = QUrl::fromLocalFile(dir.write(u"photo.png"_qs, "png"));
    DragSourceProcess source({ file.toString(QUrl::FullyEncoded) });
    ASSERT_TRUE(source.waitForLine(u"ready"_qs));
    xdotool({ u"mousemove"_qs, u"100"_qs, u"100"_qs });
    xdotool({ u"mousedown"_qs, u"1"_qs });
    for (int step = 0; step < 8 && source.lines().size() < 2; ++step) {
        xdotool({ u"mousemove_relative"_qs, u"--"_qs, u"4"_qs, u"3"_qs });
        waitUntil([&] { return source.lines().contains(u"drag"_qs); }, 100ms);
    }
    ASSERT_TRUE(source.lines().contains(u"drag"_qs));
    // Far away at once: the read must not depend on more motion.
    xdotool({ u"mousemove"_qs, u"900"_qs, u"600"_qs });
    EXPECT_TRUE(waitUntil([&] { return monitor.isDragging(); }, 10s));
    xdotool({ u"mouseup"_qs, u"1"_qs });
    EXPECT_TRUE(source.waitForLine(u"result none"_qs));
}

} // namespace
