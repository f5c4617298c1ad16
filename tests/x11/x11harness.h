#pragma once

#include <QProcess>
#include <QRect>
#include <QStringList>

#include <chrono>

namespace ostrel::test {

// A child process whose standard output the test reads line by line.
class LineProcess final {
public:
    LineProcess(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
    ~LineProcess();
    Q_DISABLE_COPY_MOVE(LineProcess)

    bool waitForLine(const QString &line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits for a line that starts with `prefix` after the first `from`
    // lines, and gives it (empty when none came).
    QString waitForLineStartingWith(const QString &prefix,
                                    qsizetype from = 0,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void write(const QByteArray &line);
    QStringList lines() const { return m_lines; }
    qint64 processId() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QStringList m_lines;
    QByteArray m_partial;
};

// A window of a process on the X server, as its owner mapped it.
struct ServerWindow {
    unsigned long id = 0;
    QRect geometry;
    bool mapped = false;
};
// The top-level windows whose _NET_WM_PID is `pid`.
QList<ServerWindow> windowsOf(qint64 pid);

// The test drag source (tools/ostrel-dragsource) as a child process: a
// 200x200 window at the screen's top-left corner that starts a real drag.
class DragSourceProcess final {
public:
    explicit DragSourceProcess(const QStringList &arguments);

    bool waitForLine(const QString &line, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return m_process.waitForLine(line, timeout);
    }
    QStringList lines() const { return m_process.lines(); }

private:
    LineProcess m_process;
};

// Runs xdotool with `arguments` and waits for it.
bool xdotool(const QStringList &arguments);

} // namespace ostrel::test
