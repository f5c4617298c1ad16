// bench-screenshot [RUNS]
//
// Two latencies, over RUNS runs each (50 by default), under an X server with
// no window manager (bench/screenshot.sh starts one at 1920x1080):
//  - the screenshot: from the capture command to the frozen screen's window
//    mapped (its MapNotify, read on the application's own connection), side
//    by side with `maim -g WxH+0+0` of the same screen (start to exit, the
//    file written); median, 95th percentile and their ratios;
//  - the hot key: from an XTest press of Ctrl+Alt+Space sent by another
//    client to the hot key's action running; median and 95th percentile.

#include "desktop/x11hotkey.h"
#include "orb/regionselector.h"
#include "orb/screenshotcapture.h"
#include "orb/selectionoverlay.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

using namespace ostrel;

namespace {

// Runs three timed loops one after another (our capture, maim, the hot key), each filling a list
// of milliseconds that report turns into percentiles. Fake keys leave through a second X
// connection, while the application's own connection receives them and the map events. Nothing on
// the application's side advances unless its event loop runs, so the waits in our two loops go
// through spinUntil. MapWatch collects mapped windows during those waits for the capture loop to
// search. A failed step ends the program with 1.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank, without interpolating; the list must not be empty. With 50
    // values, p = 0.95 gives 0.95 * 49 + 0.5 = 47.05, so index 47, the third largest; p = 0.5
    // gives index 25. The cap keeps p = 1 on the last value.
    const auto index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Runs the event loop until `done` holds or `timeoutMs` passes.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // handling an event.
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        // Without the flag to wait for more events this returns once the queue is empty, so the
        // loop polls instead of sleeping and adds little to a measured latency.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Notes when any window of ours is mapped.
class MapWatch final : public QAbstractNativeEventFilter {
public:
    MapWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~MapWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(MapWatch)

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit of response_type marks an event sent by another client with SendEvent;
        // masking it off leaves the plain event type.
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            mapped.push_back(reinterpret_cast<const xcb_map_notify_event_t *>(event)->window);
        }
        // False lets Qt go on to handle the event; true would hide the mapping from it.
        return false;
    }
    // Window ids in order of arrival. The list grows until the capture loop clears it at the start
    // of a run.
    std::vector<xcb_window_t> mapped;
};

void report(const char *what, const std::vector<double> &ours, const std::vector<double> &theirs)
{
    const double median = percentile(ours, 0.5);
    const double p95 = percentile(ours, 0.95);
    std::printf("%s: median %.2f ms, p95 %.2f ms (%zu runs)\n", what, median, p95, ours.size());
    // An empty second list means there is nothing to compare with, as for the hot key; percentile
    // could not take it either.
    if (!theirs.empty()) {
        const double theirMedian = percentile(theirs, 0.5);
        const double theirP95 = percentile(theirs, 0.95);
        std::printf("  maim:  median %.2f ms, p95 %.2f ms (%zu runs)\n", theirMedian, theirP95, theirs.size());
        std::printf("  ratio: median %.2fx, p95 %.2fx (ours / maim; goal p95 <= 50 ms and <= 1.0x)\n",
                    median / theirMedian,
                    p95 / theirP95);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Text that is not a number becomes 0 and is raised to 1, so the lists passed to report hold
    // at least one value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    if (QGuiApplication::platformName() != u"xcb") {
        std::fprintf(stderr, "needs an X server\n");
        return 1;
    }
    Display *keyboard = XOpenDisplay(nullptr);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!keyboard || !XTestQueryExtension(keyboard, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "the X server has no XTest\n");
        return 1;
    }
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QTemporaryDir dir;

    // The screenshot: command to frozen screen mapped; each run ends with Escape.
    std::vector<double> captures;
    {
        // The capture takes ownership below; this plain pointer stays for looking at the overlays
        // and is good only while the capture lives.
        auto *selector = new orb::RegionSelector;
        bool ended = false;
        orb::ScreenshotCapture capture({ .toast = nullptr,
                                         .openWheel = [](const QList<QUrl> &, actions::ActionMode, QPoint) { },
                                         .pointer = {},
                                         .now = {},
                                         .folder = dir.path(),
                                         .selector = std::unique_ptr<desktop::ScreenshotSource>(selector),
                                         .portal = {} });
        QObject::connect(&capture, &orb::ScreenshotCapture::finished, &capture, [&ended] { ended = true; });
        MapWatch watch;
        const KeyCode escape = XKeysymToKeycode(keyboard, XK_Escape);
        for (int i = 0; i < runs; ++i) {
            // Maps left from the last run must go first: a window id seen then could otherwise end
            // this run's wait at once.
            watch.mapped.clear();
            ended = false;
            QElapsedTimer clock;
            clock.start();
            capture.capture();
            // Both parts are needed: the overlay has to exist before its window id can be looked
            // up among the mapped ones. Only the first overlay counts, so on several screens the
            // time is that of one window.
            const bool mapped = spinUntil(
                [&] {
                    const QList<orb::SelectionOverlay *> overlays = selector->overlays();
                    return !overlays.isEmpty()
                        && std::find(watch.mapped.begin(), watch.mapped.end(), overlays.first()->winId())
                        != watch.mapped.end();
                },
                5000);
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (!mapped) {
                std::fprintf(stderr, "run %d: the frozen screen was not mapped\n", i + 1);
                return 1;
            }
            captures.push_back(ms);
            // The selector holds the keyboard by now: Escape ends it.
            spinUntil([&] { return selector->overlays().first()->windowHandle()->isExposed(); }, 5000);
            XTestFakeKeyEvent(keyboard, escape, True, CurrentTime);
            XTestFakeKeyEvent(keyboard, escape, False, CurrentTime);
            // Xlib buffers requests, and nothing else here would push them out on this connection;
            // without the flush the wait below could time out with Escape unsent.
            XFlush(keyboard);
            if (!spinUntil([&] { return ended; }, 5000)) {
                std::fprintf(stderr, "run %d: Escape did not end the selection\n", i + 1);
                return 1;
            }
            // A condition that never holds makes this a 20 ms pause that still handles events, so
            // work left over from closing the overlay does not fall into the next run's time.
            spinUntil([] { return false; }, 20);
        }
    }

    std::vector<double> maims;
    const QString geometry = QStringLiteral("%1x%2+0+0").arg(screen.width()).arg(screen.height());
    for (int i = 0; i < runs; ++i) {
        QProcess maim;
        QElapsedTimer clock;
        clock.start();
        maim.start(QStringLiteral("maim"), { QStringLiteral("-g"), geometry, dir.filePath(QStringLiteral("maim.png")) });
        // Covers a program that does not start or takes over ten seconds, one that crashes, and
        // one that exits with an error; a failed run's time never reaches the list.
        if (!maim.waitForFinished(10000) || maim.exitStatus() != QProcess::NormalExit || maim.exitCode() != 0) {
            std::fprintf(stderr, "maim failed: %s\n", maim.readAllStandardError().constData());
            return 1;
        }
        maims.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("screen %dx%d\n", screen.width(), screen.height());
    report("screenshot: capture command -> frozen screen mapped", captures, maims);

    // The hot key: XTest press -> action.
    std::vector<double> presses;
    {
        desktop::X11HotKey hotKey;
        QElapsedTimer clock;
        // Negative means the action has not run yet. The action stores the elapsed time itself, so
        // the delay until spinUntil notices is not counted.
        double latency = -1;
        if (hotKey.registerKey(49, 0x1800, [&] { latency = double(clock.nsecsElapsed()) / 1e6; })
            != desktop::HotKeyStatus::registered) {
            std::fprintf(stderr, "Ctrl+Alt+Space could not be registered\n");
            return 1;
        }
        const KeyCode control = XKeysymToKeycode(keyboard, XK_Control_L);
        const KeyCode alt = XKeysymToKeycode(keyboard, XK_Alt_L);
        const KeyCode space = XKeysymToKeycode(keyboard, XK_space);
        XTestFakeKeyEvent(keyboard, control, True, CurrentTime);
        XTestFakeKeyEvent(keyboard, alt, True, CurrentTime);
        // Unlike a flush, this waits until the server has handled the requests, so both modifiers
        // are down before the first space. They stay down through all the presses, and only space
        // is timed.
        XSync(keyboard, False);
        for (int i = 0; i < runs; ++i) {
            // A pause between presses, as between a hand's.
            spinUntil([] { return false; }, 20);
            // Reset before the press; with the last run's value still there, the wait would
            // succeed at once and record it again.
            latency = -1;
            clock.start();
            XTestFakeKeyEvent(keyboard, space, True, CurrentTime);
            XFlush(keyboard);
            if (!spinUntil([&] { return latency >= 0; }, 5000)) {
                std::fprintf(stderr, "press %d: the hot key did not fire\n", i + 1);
                return 1;
            }
            presses.push_back(latency);
            // Space must come up before the next round, or the next fake press would not be a
            // fresh one.
            XTestFakeKeyEvent(keyboard, space, False, CurrentTime);
            XFlush(keyboard);
        }
        XTestFakeKeyEvent(keyboard, alt, False, CurrentTime);
        XTestFakeKeyEvent(keyboard, control, False, CurrentTime);
        // Makes sure the server has taken the modifier releases before the connection closes.
        XSync(keyboard, False);
    }
    report("hot key: XTest press -> action (goal p95 <= 5 ms)", presses, {});
    XCloseDisplay(keyboard);
    // The goals are only printed: a slow result still exits with 0.
    return 0;
}
