#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>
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
// "orb tile clipboard X Y" (the orb panel's clipboard tile on screen, once
// the panel's content stands in place),
// "editor loading" (an editor was asked for and loads what it shows),
// "editor shown KIND X Y W H" (the picture's place on screen),
// "editor hidden", "orb shown|hidden", "orb panel shown|hidden", "orb link
// TEXT" (the panel's link field changed), "downloads window" (the window
// was asked for), "download STATE RECEIVED NAME" (a download changed its
// state; RECEIVED is its byte count), "downloads shown" (the downloads window
// came on screen) and "dl done COMMAND" (a downloads-window command below
// ran).
// Commands: "menu NAME" (opens the status-bar menu's content as an opening
// would and triggers its item NAME), "quit", and on the downloads window:
// "dl add LINK..." (the toolbar's Add, the links pasted, the sheet's Add),
// "dl select NAME", "dl toolbar BUTTON" (the toolbar button named
// "toolbarBUTTON") and "dl menu NAME TITLE" (the entry titled TITLE of the
// row's context menu).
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
    void editorAskedFor();
    void toastChanged();
    void downloadsChanged();
    void command();
    void windowCommand(const QStringList &words);

    launch::AppDelegate &m_delegate;
    std::unique_ptr<QSocketNotifier> m_input;
    QByteArray m_pending;
    QString m_lastWheel;
    QString m_lastPetals;
    QString m_lastHover;
    QString m_lastToast;
    QHash<QUuid, int> m_downloadStates;
};

} // namespace ostrel::test
