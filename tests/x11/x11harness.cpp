/*
 * Runs child processes and a window manager for the X11 tests, asks the X server about windows and
 * focus, and sends it fake keys and pointer input. A child's output is gathered into lines by a
 * QProcess signal, and the waits search the lines kept so far. Each query about windows, focus or
 * the window manager opens a connection of its own and answers with an empty list or false when
 * that fails. Fake input goes over one connection held for the life of its object.
 */
#include "x11harness.h"

#include "support/testsupport.h"

#include "x11/xconnection.h"

#include <QFile>
#include <QKeyEvent>

#include <sys/stat.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <utility>

namespace ostrel::test {

DragSourceProcess::DragSourceProcess(const QStringList &arguments)
    : m_process(QStringLiteral(OSTREL_DRAGSOURCE), arguments, QProcessEnvironment::systemEnvironment())
{
}

LineProcess::LineProcess(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    // Output arrives in pieces that need not end at a line break, so the rest waits in m_partial.
    // "rea" followed by "dy\ndr" gives the line "ready" and keeps "dr". Decoding whole lines only
    // also keeps a UTF-8 character from being cut in two.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
        m_partial += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_partial.left(end));
            m_partial.remove(0, end + 1);
        }
    });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setProcessEnvironment(environment);
    m_process.start(program, arguments);
}

LineProcess::~LineProcess()
{
    // The process is ended here, while m_lines and m_partial still exist: they are destroyed
    // before m_process, and output read during the wait is still added to them.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool LineProcess::waitForLine(const QString &line, std::chrono::milliseconds timeout)
{
    // Lines that came before the call count too, so a line already printed ends the wait at once.
    return waitUntil([&] { return m_lines.contains(line); }, timeout);
}

QString LineProcess::waitForLineStartingWith(const QString &prefix, qsizetype from, std::chrono::milliseconds timeout)
{
    QString found;
    waitUntil(
        [&] {
            // A caller that wants only new output passes the number of lines it has already seen:
            // with 2, the search starts at the third line.
            for (qsizetype i = from; i < m_lines.size(); ++i) {
                if (m_lines.at(i).startsWith(prefix)) {
                    found = m_lines.at(i);
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

void LineProcess::write(const QByteArray &line)
{
    m_process.write(line + '\n');
    // Pushes the bytes out now, as the test may not return to an event loop before it expects an
    // answer.
    m_process.waitForBytesWritten(5000);
}

QProcessEnvironment applicationEnvironment(const QString &home, const QString &runtime)
{
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_qs, home);
    environment.insert(u"XDG_CONFIG_HOME"_qs, home + u"/.config");
    environment.insert(u"XDG_DATA_HOME"_qs, home + u"/.local/share");
    environment.insert(u"XDG_CACHE_HOME"_qs, home + u"/.cache");
    environment.insert(u"XDG_RUNTIME_DIR"_qs, runtime);
    environment.insert(u"OSTREL_NO_TELEMETRY"_qs, u"1"_qs);
    // Left in place, these could steer Qt to Wayland or to a platform without a display.
    environment.remove(u"QT_QPA_PLATFORM"_qs);
    environment.remove(u"WAYLAND_DISPLAY"_qs);
    environment.remove(u"XDG_SESSION_TYPE"_qs);
    return environment;
}

QList<ServerWindow> windowsOf(qint64 pid)
{
    QList<ServerWindow> found;
    const auto x = x11::XConnection::open();
    if (!x) {
        return found;
    }
    const x11::XId pidAtom = x->atom("_NET_WM_PID");
    // A window manager puts the windows it manages into frames of its own:
    // they are looked for a few levels down, and placed on the root.
    const std::function<void(Window, int)> visit = [&](Window parent, int depth) {
        Window root = None;
        Window up = None;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x->display(), parent, &root, &up, &children, &count)) {
            return;
        }
        for (unsigned int i = 0; i < count; ++i) {
            const auto property = x->readProperty(children[i], pidAtom, false);
            // A window without a process id may be a frame, so its children are searched, down to
            // four levels below the root. One that has an id ends the descent, whichever process
            // it names.
            if (!property || property->format != 32 || property->items.isEmpty()) {
                if (depth < 3) {
                    visit(children[i], depth + 1);
                }
                continue;
            }
            XWindowAttributes attributes {};
            int rootX = 0;
            int rootY = 0;
            Window child = None;
            // The attributes give a position relative to the parent, which may be a frame, so the
            // window's origin is translated to the root instead. A window that vanishes in between
            // fails one of these calls and is left out.
            if (qint64(property->items.first()) == pid && XGetWindowAttributes(x->display(), children[i], &attributes)
                && XTranslateCoordinates(x->display(), children[i], x->root(), 0, 0, &rootX, &rootY, &child)) {
                found.append({ children[i],
                               QRect(rootX, rootY, attributes.width, attributes.height),
                               attributes.map_state == IsViewable });
            }
        }
        XFree(children);
    };
    visit(x->root(), 0);
    return found;
}

bool focusWindow(unsigned long id)
{
    const auto x = x11::XConnection::open();
    if (!x) {
        return false;
    }
    // Refused (recorded, not fatal) until the window is on the screen.
    return waitUntil(
        [&] {
            // This request has no reply, but the XGetInputFocus after it waits for one. A refusal
            // has therefore arrived by the time clearError runs, and does not leak into the next
            // try.
            XSetInputFocus(x->display(), id, RevertToParent, CurrentTime);
            Window focus = None;
            int revert = 0;
            XGetInputFocus(x->display(), &focus, &revert);
            x->clearError();
            return focus == id;
        },
        std::chrono::seconds(5));
}

TypingWindow::TypingWindow()
{
    setGeometry(300, 300, 200, 100);
    setFocusPolicy(Qt::StrongFocus);
    show();
    setFocus();
}

bool TypingWindow::takeKeyboard()
{
    return focusWindow(winId());
}

void TypingWindow::keyPressEvent(QKeyEvent *event)
{
    // Repeats sent while a key is held count as well.
    ++m_typed[event->key()];
}

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // This blocks without running the event loop, so the test's own windows handle the resulting
    // input only once events are processed again.
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

bool windowManagerRunning()
{
    const auto x = x11::XConnection::open();
    if (!x) {
        return false;
    }
    const auto check = x->readProperty(x->root(), x->atom("_NET_SUPPORTING_WM_CHECK"), false);
    return check && check->items.size() == 1;
}

bool managedByWindowManager(unsigned long window)
{
    const auto x = x11::XConnection::open();
    if (!x) {
        return false;
    }
    const auto clients = x->readProperty(x->root(), x->atom("_NET_CLIENT_LIST"), false);
    // The list holds the clients' own windows, not the frames around them.
    return clients && clients->items.contains(window);
}

OpenboxProcess::~OpenboxProcess()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool OpenboxProcess::start()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    // A started process does not yet manage windows; the property on the root tells when it does.
    return m_process.waitForStarted(10000) && waitUntil(&windowManagerRunning, std::chrono::seconds(10));
}

SyntheticInput::SyntheticInput()
    : m_display(XOpenDisplay(nullptr))
{
}

SyntheticInput::~SyntheticInput()
{
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

unsigned char SyntheticInput::keycode(unsigned long keysym) const
{
    // Gives 0 for a keysym that no key of the current layout produces.
    return XKeysymToKeycode(m_display, keysym);
}

void SyntheticInput::press(const QList<unsigned long> &modifiers, unsigned char key)
{
    unsigned long delay = 3;
    for (const unsigned long modifier : modifiers) {
        // The delay, in milliseconds, goes to the first event alone: with Shift held, Shift waits
        // 3 and the key 0; without modifiers the key itself waits 3.
        XTestFakeKeyEvent(m_display, keycode(modifier), True, std::exchange(delay, 0));
    }
    XTestFakeKeyEvent(m_display, key, True, delay);
    XSync(m_display, False);
}

void SyntheticInput::release(const QList<unsigned long> &modifiers, unsigned char key)
{
    XTestFakeKeyEvent(m_display, key, False, CurrentTime);
    // Modifiers go up in the reverse of the order they went down: Ctrl, Shift down, then Shift,
    // Ctrl up.
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it) {
        XTestFakeKeyEvent(m_display, keycode(*it), False, CurrentTime);
    }
    XSync(m_display, False);
}

void SyntheticInput::chord(const QList<unsigned long> &modifiers, unsigned char key)
{
    press(modifiers, key);
    release(modifiers, key);
}

void SyntheticInput::type(unsigned long keysym)
{
    chord({}, keycode(keysym));
}

void SyntheticInput::moveTo(QPoint point)
{
    // Screen -1 means the one the pointer is on; the point is absolute, in root coordinates.
    XTestFakeMotionEvent(m_display, -1, point.x(), point.y(), CurrentTime);
    XSync(m_display, False);
}

void SyntheticInput::button(bool down)
{
    XTestFakeButtonEvent(m_display, 1, down ? True : False, CurrentTime);
    XSync(m_display, False);
}

void SyntheticInput::drag(QPoint from, QPoint to)
{
    moveTo(from);
    button(true);
    for (int step = 1; step <= 4; ++step) {
        // Multiplying before dividing makes the last step land exactly on `to`. From (100, 100) to
        // (200, 140) the stops are (125, 110), (150, 120), (175, 130) and (200, 140).
        moveTo(from + (to - from) * step / 4);
    }
    button(false);
}

void SyntheticInput::click(QPoint at)
{
    moveTo(at);
    button(true);
    button(false);
}

} // namespace ostrel::test
