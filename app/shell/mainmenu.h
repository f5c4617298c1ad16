#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QWidget;

namespace ostrel::shell {

// The application menu, Edit and Window commands as this desktop has them:
// no menu bar, but the same commands as keyboard shortcuts in every window
// of the application (settings, quit; undo, redo, cut, copy, paste, select
// all; close, minimise). The edit commands go to the focused widget, or the
// nearest of its parents that has the command, the way a responder chain
// does; text fields that handle the keys themselves keep doing so. Each
// window that is shown gets the current commands; a rebuild (after a
// language change) replaces them in every window at once.
// Main thread only.
class MainMenu final : public QObject {
    Q_OBJECT

public:
    struct Commands {
        std::function<void()> openSettings; // Settings on its general tab
        std::function<void()> quit;         // the application's termination
    };

    explicit MainMenu(Commands commands, QObject *parent = nullptr);
    ~MainMenu() override;
    Q_DISABLE_COPY_MOVE(MainMenu)

    // Makes the commands anew in the current language and gives them to
    // every open window, replacing the previous ones.
    void build();

    // The commands, in menu order; each named after its action
    // ("openSettingsFromMenu", "terminate", "undo", "redo", "cut", "copy",
    // "paste", "selectAll", "performClose", "performMiniaturize").
    QList<QAction *> actions() const;
    QAction *action(const QString &name) const;

    // Whether a top-level widget is one of the application's windows (not a
    // menu, a tooltip or a tray icon's helper).
    static bool isApplicationWindow(const QWidget &widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void equip(QWidget &window) const;
    static void sendToResponder(const char *slot);

    Commands m_commands;
    QList<QPointer<QAction>> m_actions;
};

} // namespace ostrel::shell
