// bench-wheel-latency APPLICATION DRAGSOURCE [DRAGS]
//
// How long the wheel takes to appear: over DRAGS drags (100 by default) of a
// JPEG from the test drag source, the time from the modifier press during
// the drag (Shift, sent through XTest) to the wheel's window being mapped,
// as this X client sees it (its MapNotify). Prints the median, the 95th
// percentile and the worst, the ratio of the 95th percentile to one 60 Hz
// frame (16.7 ms), and the first opening apart from the others. Run it under
// an X server with no window manager or compositor (bench/wheel-latency.sh
// starts one), with a throw-away home: the application is started here and
// ended at the end.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <poll.h>
#include <cstdio>
#include <vector>

#include "xlatency.h"

#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace {

using namespace ostrel::bench;

constexpr int panelSide = 710;

class Bench final {
public:
    explicit Bench(::Display *x)
        : m_x(x)
        , m_root(DefaultRootWindow(x))
    {
        XSelectInput(m_x, m_root, SubstructureNotifyMask);
        int error = 0;
        XFixesQueryExtension(m_x, &m_fixesBase, &error);
        m_selection = XInternAtom(m_x, "XdndSelection", False);
        XFixesSelectSelectionInput(m_x, m_root, m_selection, XFixesSetSelectionOwnerNotifyMask);
        XSync(m_x, False);
    }

    void move(int x, int y) { fakeMotion(m_x, x, y); }
    void button(bool down) { fakeButton(m_x, down); }
    void shift(bool down)
    {
        XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, XK_Shift_L), down ? True : False, CurrentTime);
        XFlush(m_x);
    }

    enum class Wanted { dragStarted, wheelMapped, wheelUnmapped };
    // Waits for the event, up to `timeoutMs`; true when it came.
    bool waitFor(Wanted wanted, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            while (XPending(m_x) > 0) {
                XEvent event;
                XNextEvent(m_x, &event);
                if (wanted == Wanted::dragStarted && event.type == m_fixesBase + XFixesSelectionNotify) {
                    const auto *notify = reinterpret_cast<XFixesSelectionNotifyEvent *>(&event);
                    if (notify->owner != None) {
                        return true;
                    }
                } else if (wanted == Wanted::wheelMapped && event.type == MapNotify && isWheel(event.xmap.window)) {
                    return true;
                } else if (wanted == Wanted::wheelUnmapped && event.type == UnmapNotify && event.xunmap.window == m_wheel) {
                    return true;
                }
            }
            // Woken by the next event itself: a sleep between looks would add
            // up to its own length to every time measured.
            pollfd connection { ConnectionNumber(m_x), POLLIN, 0 };
            ::poll(&connection, 1, int(std::max<qint64>(1, timeoutMs - clock.elapsed())));
        }
        return false;
    }

    void drain()
    {
        while (XPending(m_x) > 0) {
            XEvent event;
            XNextEvent(m_x, &event);
        }
    }

private:
    bool isWheel(Window window)
    {
        if (window == m_wheel) {
            return true;
        }
        XWindowAttributes attributes {};
        if (XGetWindowAttributes(m_x, window, &attributes) && attributes.width == panelSide
            && attributes.height == panelSide) {
            m_wheel = window;
            return true;
        }
        return false;
    }

    ::Display *m_x;
    Window m_root;
    int m_fixesBase = 0;
    Atom m_selection = None;
    Window m_wheel = None;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s APPLICATION DRAGSOURCE [DRAGS]\n", argv[0]);
        return 2;
    }
    const int drags = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100;
    XDisplay display;
    if (!display.usable()) {
        return 1;
    }

    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    picture.save(photo, "JPEG");

    Subjects subjects(argv[1], argv[2], QUrl::fromLocalFile(photo));
    if (!subjects.started()) {
        return 1;
    }
    // The application builds and prepares its wheel 0.8 s after launching.
    QThread::msleep(3000);

    Bench bench(display.x);
    // A key from a keyboard other than the last one used makes the X server
    // tell every client to load the keymap again (several milliseconds in
    // Qt, before anything else it reads). XTest's keyboard is such another
    // keyboard; a user's own has typed before the drag. It types once here,
    // outside any drag, so that the first opening measures the wheel.
    bench.shift(true);
    bench.shift(false);
    QThread::msleep(300);
    std::vector<double> latencies;
    int missed = 0;
    for (int i = 0; i < drags; ++i) {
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
            ++missed;
            QThread::msleep(300);
            continue;
        }
        bench.move(640, 400);
        // Time for the application to recognise the drag and read its offer.
        QThread::msleep(250);
        bench.drain();

        QElapsedTimer clock;
        clock.start();
        bench.shift(true);
        const bool mapped = bench.waitFor(Bench::Wanted::wheelMapped, 2000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        bench.shift(false);
        if (mapped) {
            latencies.push_back(ms);
        } else {
            std::fprintf(stderr, "drag %d: no wheel\n", i + 1);
            ++missed;
        }
        // Released away from the wheel: the drag is cancelled and the wheel goes.
        bench.move(1200, 760);
        bench.move(1210, 770);
        bench.button(false);
        if (mapped) {
            bench.waitFor(Bench::Wanted::wheelUnmapped, 2000);
        }
        QThread::msleep(100);
    }

    subjects.stop();

    const bool ok
        = printLatencies("wheel latency: modifier press during a drag -> wheel window mapped", latencies, missed);
    // The first opening also pays for the window's first map on the server.
    if (latencies.size() > 1) {
        std::printf("  first opening %.2f ms; worst of the others %.2f ms\n",
                    latencies.front(),
                    *std::max_element(latencies.begin() + 1, latencies.end()));
    }
    return ok ? 0 : 1;
}
