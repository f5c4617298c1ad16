#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace ostrel::launch {
class AppDelegate;
}

namespace ostrel::test {

// The test build's window onto the running application, for the tests that
// drive it from another process: it writes one line to stdout for each
// change worth waiting for, and takes commands on stdin.
//
// Lines: "launched", "panel ready", "drag began", "wheel PHASE MODE X Y"
// (the wheel's centre on screen), "petal ID X Y" (a petal's centre on
// screen), "hover ID|none", "toast STATE shown|hidden", "recent COUNT",
// "editor shown KIND X Y W H" (the picture's place on screen),
// "editor hidden", "orb shown|hidden", "orb panel shown|hidden" and
// "orb link TEXT" (the panel's link field changed).
// Commands: "menu NAME" (opens the status-bar menu's content as an opening
// would and triggers its item NAME), "quit".
class TestProbe final : public QObject {
    Q_OBJECT

public:
    explicit TestProbe(launch::AppDelegate &delegate);
    ~TestProbe() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void say(const QString &line);
    void editorShown(QWidget *window);
    void wheelChanged();
    void toastChanged();
    void command();

    launch::AppDelegate &m_delegate;
    std::unique_ptr<QSocketNotifier> m_input;
    QByteArray m_pending;
    QString m_lastWheel;
    QString m_lastPetals;
    QString m_lastHover;
    QString m_lastToast;
};

} // namespace ostrel::test
