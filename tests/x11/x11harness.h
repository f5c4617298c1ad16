#pragma once

#include <QHash>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <chrono>

struct _XDisplay;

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

// The environment of the application under test: its home and XDG folders
// below `home`, `runtime` (made private here) as its runtime folder, no
// telemetry, and the X server whatever the session around the test.
QProcessEnvironment applicationEnvironment(const QString &home, const QString &runtime);

// A window of a process on the X server, as its owner mapped it.
struct ServerWindow {
    unsigned long id = 0;
    QRect geometry;
    bool mapped = false;
};
// The top-level windows whose _NET_WM_PID is `pid`, in the root's
// coordinates (also inside a window manager's frames).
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

// Gives the keyboard to the window `id`, as a window manager would once it
// is mapped; false when the server did not give it within five seconds.
bool focusWindow(unsigned long id);

// A window of the test's own on the screen that counts the keys typed into
// it: the window a user types in while the application works.
class TypingWindow final : public QWidget {
public:
    TypingWindow();
    // Gives it the keyboard; false when the server did not.
    bool takeKeyboard();
    int typed(int key) const { return m_typed.value(key); }
    void clear() { m_typed.clear(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QHash<int, int> m_typed;
};

// Whether a window manager that follows the extended hints has taken the
// screen.
bool windowManagerRunning();
// Whether that window manager lists `window` among the windows it manages.
bool managedByWindowManager(unsigned long window);

// openbox on the X server for the life of the object: `start` runs it and
// waits until it has taken the screen; the end of the object stops it.
class OpenboxProcess final {
public:
    OpenboxProcess() = default;
    ~OpenboxProcess();
    Q_DISABLE_COPY_MOVE(OpenboxProcess)

    bool start();

private:
    QProcess m_process;
};

// A user's keyboard and pointer, through XTest on a connection of its own.
// Every call returns once the server has the input. Keys and symbols are X
// keycodes and keysyms.
class SyntheticInput final {
public:
    SyntheticInput();
    ~SyntheticInput();
    Q_DISABLE_COPY_MOVE(SyntheticInput)

    bool isOpen() const { return m_display != nullptr; }
    ::_XDisplay *display() const { return m_display; }
    unsigned char keycode(unsigned long keysym) const;

    // Holds the modifiers and presses `key`, a few milliseconds after what
    // came before, as a hand would: the server stamps a repeat's press with
    // the time of the release before it, and only a repeat shares that time.
    void press(const QList<unsigned long> &modifiers, unsigned char key);
    // Lets go of `key`, then of the modifiers.
    void release(const QList<unsigned long> &modifiers, unsigned char key);
    void chord(const QList<unsigned long> &modifiers, unsigned char key);
    // A key pressed and let go: a lock key turns on or off.
    void type(unsigned long keysym);

    void moveTo(QPoint point);
    // Presses (`down`) or lets go of the left button where the pointer is.
    void button(bool down);
    // Presses at `from`, moves to `to` in a few steps, lets go.
    void drag(QPoint from, QPoint to);
    void click(QPoint at);

private:
    ::_XDisplay *m_display;
};

} // namespace ostrel::test
