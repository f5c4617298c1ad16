/*
 * Gives the application's windows their keyboard commands without a menu bar. build() makes one
 * QAction per command, and equip() adds these same actions to each application window; a window
 * shown later gets them through an event filter on the application object. A triggered action runs
 * a supplied command, acts on the active window, or goes through sendToResponder() to the focused
 * widget and its parents. The filter works from construction on, but has nothing to hand out until
 * build() has run.
 */
#include "mainmenu.h"

#include "appinfo.h"

#include "localisation/l10n.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QWidget>

namespace ostrel::shell {

using localisation::L10n;

MainMenu::MainMenu(Commands commands, QObject *parent)
    : QObject(parent)
    , m_commands(std::move(commands))
{
    // A filter on the application object sees the events of its main-thread objects, so the
    // QApplication must exist before this object does.
    qApp->installEventFilter(this);
}

MainMenu::~MainMenu()
{
    qApp->removeEventFilter(this);
    for (const QPointer<QAction> &action : std::as_const(m_actions)) {
        delete action.data();
    }
}

bool MainMenu::isApplicationWindow(const QWidget &widget)
{
    if (!widget.isWindow() || widget.inherits("QSystemTrayIconSys")) {
        return false;
    }
    const Qt::WindowType type = widget.windowType();
    // windowType() leaves out the hint flags, so a frameless Qt::Tool still counts as a tool;
    // popups, tooltips and splash screens match none of these types.
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet || type == Qt::Drawer;
}

void MainMenu::sendToResponder(const char *slot)
{
    // The focused widget first, then its parents: the first that has the
    // command takes it; when none has it the key does nothing.
    const QByteArray signature = QByteArray(slot) + "()";
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        // The meta-object knows only signals, slots and invokable methods, by full signature:
        // "undo" is looked up as "undo()". A widget with an ordinary undo() method is passed over.
        if (widget->metaObject()->indexOfMethod(signature.constData()) >= 0) {
            QMetaObject::invokeMethod(widget, slot);
            return;
        }
    }
}

void MainMenu::build()
{
    for (const QPointer<QAction> &action : std::as_const(m_actions)) {
        // A deleted action leaves every window it was given to.
        delete action.data();
    }
    m_actions.clear();

    const auto make = [this](const char *name, const QString &title, const QKeySequence &keys, std::function<void()> run) {
        auto *action = new QAction(title, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        // The same action sits in many windows; with this context its keys fire only for the
        // window that is active.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [run = std::move(run)] {
            if (run) {
                run();
            }
        });
        m_actions.append(action);
    };
    const auto responder = [](const char *slot) { return [slot] { sendToResponder(slot); }; };

    make("openSettingsFromMenu", L10n::text(u"menu.settings"), QKeySequence(Qt::CTRL | Qt::Key_Comma), m_commands.openSettings);
    make("terminate", L10n::text(u"menu.quit", appDisplayName()), QKeySequence(Qt::CTRL | Qt::Key_Q), m_commands.quit);
    make("undo", L10n::text(u"menu.undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), responder("undo"));
    make("redo", L10n::text(u"menu.redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), responder("redo"));
    make("cut", L10n::text(u"menu.cut"), QKeySequence(Qt::CTRL | Qt::Key_X), responder("cut"));
    make("copy", L10n::text(u"menu.copy"), QKeySequence(Qt::CTRL | Qt::Key_C), responder("copy"));
    make("paste", L10n::text(u"menu.paste"), QKeySequence(Qt::CTRL | Qt::Key_V), responder("paste"));
    make("selectAll", L10n::text(u"menu.selectAll"), QKeySequence(Qt::CTRL | Qt::Key_A), responder("selectAll"));
    make("performClose", L10n::text(u"common.close"), QKeySequence(Qt::CTRL | Qt::Key_W), [] {
        // The window is looked up when the key is pressed, as the action belongs to no single
        // window; with no active window nothing happens.
        if (QWidget *window = QApplication::activeWindow()) {
            window->close();
        }
    });
    make("performMiniaturize", L10n::text(u"menu.minimize"), QKeySequence(Qt::CTRL | Qt::Key_M), [] {
        if (QWidget *window = QApplication::activeWindow()) {
            window->showMinimized();
        }
    });

    // Windows already on screen get no new Show event, so they must be given the new actions here.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (isApplicationWindow(*window)) {
            equip(*window);
        }
    }
}

QList<QAction *> MainMenu::actions() const
{
    QList<QAction *> list;
    for (const QPointer<QAction> &action : m_actions) {
        if (action) {
            list.append(action.data());
        }
    }
    return list;
}

QAction *MainMenu::action(const QString &name) const
{
    for (QAction *action : actions()) {
        if (action->objectName() == name) {
            return action;
        }
    }
    return nullptr;
}

void MainMenu::equip(QWidget &window) const
{
    const QList<QAction *> present = window.actions();
    for (QAction *action : actions()) {
        // A window passes here each time it is shown, so only the actions it lacks are added.
        if (!present.contains(action)) {
            window.addAction(action);
        }
    }
}

bool MainMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (isApplicationWindow(*widget)) {
            equip(*widget);
        }
    }
    // The base filter returns false, so the Show event still reaches the widget.
    return QObject::eventFilter(watched, event);
}

} // namespace ostrel::shell
