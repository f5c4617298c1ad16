#pragma once

#include <QProcess>
#include <QStringList>

#include <chrono>

namespace ostrel::test {

// The test drag source (tools/ostrel-dragsource) as a child process: a
// 200x200 window at the screen's top-left corner that starts a real drag.
class DragSourceProcess final {
public:
    explicit DragSourceProcess(const QStringList &arguments);
    ~DragSourceProcess();

    bool waitForLine(const QString &line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    QStringList lines() const { return m_lines; }

private:
    QProcess m_process;
    QStringList m_lines;
    QByteArray m_partial;
};

// Runs xdotool with `arguments` and waits for it.
bool xdotool(const QStringList &arguments);

} // namespace ostrel::test
