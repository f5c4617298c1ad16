// bench-orb-latency APPLICATION DRAGSOURCE [TRIALS]
//
// How fast the floating orb answers, as this X client sees it, over TRIALS
// trials each (100 by default):
//   - the hot key (Control+Alt+Space, sent through XTest) until the orb's
//     panel window is mapped (its MapNotify); the key again closes it;
//   - a drag of a file from the test drag source reaching the tucked orb
//     (the pointer's move onto it) until the orb's first move out of the
//     edge (its ConfigureNotify); the drag then leaves, is dropped nowhere,
//     and the orb tucks again 3 s later.
// Prints the median, the 95th percentile and the worst of each, and the
// ratio of the 95th percentile to one 60 Hz frame (16.7 ms). Run it under
// an X server with no window manager or compositor, the screen 1280x800,
// with a throw-away home in which the orb is switched on (bench/orb-latency.sh
// does all that): the application is started here and ended at the end.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "xlatency.h"

#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace {

using namespace ostrel::bench;

constexpr int screenWidth = 1280;
constexpr int orbSide = 60;
constexpr QSize panelSize(340, 500);
// Tucked, 45 % of the orb stays on the screen.
constexpr int tuckedX = screenWidth - orbSide * 45 / 100;

class Bench final {
public:
    explicit Bench(::Display *x)
        : m_x(x)
        , m_root(DefaultRootWindow(x))
    {
        XSelectInput(m_x, m_root, SubstructureNotifyMask);
        int error = 0;
        XFixesQueryExtension(m_x, &m_fixesBase, &error);
        XFixesSelectSelectionInput(m_x, m_root, XInternAtom(m_x, "XdndSelection", False),
                                   XFixesSetSelectionOwnerNotifyMask);
        XSync(m_x, False);
    }

    void move(int x, int y) { fakeMotion(m_x, x, y); }
    void button(bool down) { fakeButton(m_x, down); }
    void key(KeySym symbol, bool down)
    {
        XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, symbol), down ? True : False, CurrentTime);
        XFlush(m_x);
    }

    // The mapped top-level window of that size, if any.
    std::optional<Window> mapped(QSize size)
    {
        Window root = None;
        Window parent = None;
        Window *children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        if (XQueryTree(m_x, m_root, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes {};
                if (XGetWindowAttributes(m_x, children[i], &attributes) && attributes.map_state == IsViewable
                    && attributes.width == size.width() && attributes.height == size.height()) {
                    found = children[i];
                }
            }
            XFree(children);
        }
        return found;
    }

    int xOf(Window window)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes(m_x, window, &attributes) ? attributes.x : -1;
    }

    enum class Wanted { dragStarted, mapped, unmapped, moved };
    // Waits for the event about `window` (for `mapped`: any window of
    // `size`), up to `timeoutMs`; true when it came.
    bool waitFor(Wanted wanted, int timeoutMs, Window window = None, QSize size = {})
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            while (XPending(m_x) > 0) {
                XEvent event;
                XNextEvent(m_x, &event);
                if (wanted == Wanted::dragStarted && event.type == m_fixesBase + XFixesSelectionNotify) {
                    if (reinterpret_cast<XFixesSelectionNotifyEvent *>(&event)->owner != None) {
                        return true;
                    }
                } else if (wanted == Wanted::mapped && event.type == MapNotify) {
                    XWindowAttributes attributes {};
                    if (XGetWindowAttributes(m_x, event.xmap.window, &attributes)
                        && attributes.width == size.width() && attributes.height == size.height()) {
                        return true;
                    }
                } else if (wanted == Wanted::unmapped && event.type == UnmapNotify && event.xunmap.window == window) {
                    return true;
                } else if (wanted == Wanted::moved && event.type == ConfigureNotify
                           && event.xconfigure.window == window && event.xconfigure.x != tuckedX) {
                    return true;
                }
            }
            QThread::usleep(100);
        }
        return false;
    }

    // Polls until `done` holds, up to `timeoutMs`.
    template<typename Done>
    bool poll(Done done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (done()) {
                return true;
            }
            QThread::msleep(20);
        }
        return done();
    }

    void drain()
    {
        while (XPending(m_x) > 0) {
            XEvent event;
            XNextEvent(m_x, &event);
        }
    }

private:
    ::Display *m_x;
    Window m_root;
    int m_fixesBase = 0;
};

void pressHotKey(Bench &bench)
{
    bench.key(XK_Control_L, true);
    bench.key(XK_Alt_L, true);
    bench.key(XK_space, true);
}

void releaseHotKey(Bench &bench)
{
    bench.key(XK_space, false);
    bench.key(XK_Alt_L, false);
    bench.key(XK_Control_L, false);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s APPLICATION DRAGSOURCE [TRIALS]\n", argv[0]);
        return 2;
    }
    const int trials = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100;
    XDisplay display;
    if (!display.usable()) {
        return 1;
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    QFile notes(file);
    if (!notes.open(QIODevice::WriteOnly) || notes.write("words\n") <= 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    notes.close();

    Subjects subjects(argv[1], argv[2], QUrl::fromLocalFile(file));
    if (!subjects.started()) {
        return 1;
    }
    Bench bench(display.x);
    const std::optional<Window> orb = [&] {
        std::optional<Window> found;
        bench.poll([&] { return (found = bench.mapped(QSize(orbSide, orbSide))).has_value(); }, 20000);
        return found;
    }();
    if (!orb) {
        std::fprintf(stderr, "no orb on the screen: is it switched on?\n");
        return 1;
    }
    // The panel is made ahead of its first opening, shortly after launch.
    QThread::msleep(2000);

    // The hot key until the panel is mapped.
    std::vector<double> hotKey;
    int hotKeyMissed = 0;
    bench.move(300, 300);
    for (int i = 0; i < trials; ++i) {
        bench.drain();
        QElapsedTimer clock;
        clock.start();
        pressHotKey(bench);
        const bool mapped = bench.waitFor(Bench::Wanted::mapped, 2000, None, panelSize);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        releaseHotKey(bench);
        if (!mapped) {
            std::fprintf(stderr, "hot key %d: no panel\n", i + 1);
            ++hotKeyMissed;
            continue;
        }
        hotKey.push_back(ms);
        const std::optional<Window> panel = bench.mapped(panelSize);
        // Its entrance over, the key closes it again.
        QThread::msleep(150);
        bench.drain();
        pressHotKey(bench);
        releaseHotKey(bench);
        if (panel) {
            bench.waitFor(Bench::Wanted::unmapped, 2000, *panel);
        }
        QThread::msleep(50);
    }

    // A drag reaching the tucked orb until it moves.
    std::vector<double> untuck;
    int untuckMissed = 0;
    // On the part of the tucked disc that is on the screen.
    const int onOrbX = screenWidth - 15;
    for (int i = 0; i < trials; ++i) {
        if (!bench.poll([&] { return bench.xOf(*orb) == tuckedX; }, 8000)) {
            std::fprintf(stderr, "drag %d: the orb did not tuck\n", i + 1);
            ++untuckMissed;
            continue;
        }
        XWindowAttributes attributes {};
        XGetWindowAttributes(display.x, *orb, &attributes);
        const int orbMiddle = attributes.y + orbSide / 2;
        bench.drain();
        bench.move(100, 100);
        bench.button(true);
        bool started = false;
        for (int step = 1; step <= 30 && !started; ++step) {
            bench.move(100 + 4 * step, 100 + 3 * step);
            started = bench.waitFor(Bench::Wanted::dragStarted, 30);
        }
        if (!started) {
            std::fprintf(stderr, "drag %d: the drag did not start\n", i + 1);
            bench.button(false);
            ++untuckMissed;
            QThread::msleep(300);
            continue;
        }
        bench.move(640, orbMiddle);
        // Time for the application to look at the drag.
        QThread::msleep(250);
        bench.drain();

        QElapsedTimer clock;
        clock.start();
        bench.move(onOrbX, orbMiddle);
        bool moved = bench.waitFor(Bench::Wanted::moved, 150, *orb);
        if (!moved) {
            // The source looks again at the next motion.
            bench.move(onOrbX + 1, orbMiddle);
            moved = bench.waitFor(Bench::Wanted::moved, 2000, *orb);
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (moved) {
            untuck.push_back(ms);
        } else {
            std::fprintf(stderr, "drag %d: the orb did not move\n", i + 1);
            ++untuckMissed;
        }
        // Away from the orb and dropped nowhere: the drag is cancelled.
        bench.move(640, orbMiddle);
        bench.move(630, orbMiddle + 10);
        QThread::msleep(100);
        bench.button(false);
    }

    subjects.stop();

    const bool panelMeasured = printLatencies("orb hot key: key press -> panel window mapped", hotKey, hotKeyMissed);
    const bool untuckMeasured
        = printLatencies("orb untuck: drag reaching the tucked orb -> its first move", untuck, untuckMissed);
    return panelMeasured && untuckMeasured ? 0 : 1;
}
