#pragma once

// What the latency benchmarks under an X server share: their own connection
// to the server, synthetic pointer input through XTest, and the summary of
// the times measured.

#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace ostrel::bench {

constexpr double frameMs = 1000.0 / 60.0;

struct XDisplay final {
    ::Display *x = XOpenDisplay(nullptr);
    XDisplay() = default;
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;
    ~XDisplay()
    {
        if (x) {
            XCloseDisplay(x);
        }
    }
    // Says why on the standard error when there is no server or no XTest.
    bool usable() const
    {
        if (!x) {
            std::fprintf(stderr, "no X server\n");
            return false;
        }
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(x, &event, &error, &major, &minor)) {
            std::fprintf(stderr, "the X server has no XTest\n");
            return false;
        }
        return true;
    }
};

// The application under test and the drag source offering one URL, started
// together and ended by stop() or at the end.
class Subjects final {
public:
    Subjects(const char *application, const char *source, const QUrl &offered)
    {
        m_application.setProcessChannelMode(QProcess::ForwardedChannels);
        m_application.start(QString::fromLocal8Bit(application), {});
        m_source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_source.start(QString::fromLocal8Bit(source), { offered.toString() });
    }
    Subjects(const Subjects &) = delete;
    Subjects &operator=(const Subjects &) = delete;
    ~Subjects() { stop(); }

    // Says why on the standard error when either did not start.
    bool started()
    {
        if (!m_application.waitForStarted() || !m_source.waitForStarted() || !m_source.waitForReadyRead(10000)) {
            std::fprintf(stderr, "the application or the drag source did not start\n");
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_application.state() != QProcess::NotRunning) {
            m_application.terminate();
            m_application.waitForFinished(10000);
        }
        if (m_source.state() != QProcess::NotRunning) {
            m_source.kill();
            m_source.waitForFinished(5000);
        }
    }

private:
    QProcess m_application;
    QProcess m_source;
};

inline void fakeMotion(::Display *x, int px, int py)
{
    XTestFakeMotionEvent(x, -1, px, py, CurrentTime);
    XFlush(x);
}

inline void fakeButton(::Display *x, bool down)
{
    XTestFakeButtonEvent(x, 1, down ? True : False, CurrentTime);
    XFlush(x);
}

inline double percentile(const std::vector<double> &sorted, double p)
{
    const auto index = std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5));
    return sorted[index];
}

// Prints what was measured: the median, the 95th percentile and the worst,
// and the 95th percentile against one 60 Hz frame. False when nothing was.
inline bool printLatencies(const char *what, std::vector<double> latencies, int missed)
{
    if (latencies.empty()) {
        std::fprintf(stderr, "%s: never measured (%d trials missed)\n", what, missed);
        return false;
    }
    std::sort(latencies.begin(), latencies.end());
    const double p95 = percentile(latencies, 0.95);
    std::printf("%s (%zu trials, %d missed)\n", what, latencies.size(), missed);
    std::printf("  median %.2f ms   95th percentile %.2f ms   worst %.2f ms\n",
                percentile(latencies, 0.5),
                p95,
                latencies.back());
    std::printf("  95th percentile / one 60 Hz frame (16.7 ms): %.2f\n", p95 / frameMs);
    return true;
}

} // namespace ostrel::bench
