/*
 * Reports what the running application does as lines on standard output and takes commands as
 * lines on standard input, so that a test in another process can follow and steer it. Signals, an
 * event filter on the application object and a wrapped editor hook lead to handlers that read the
 * current state and print it through say(). The handlers for the wheel, the toast and the
 * downloads remember what they printed last, so a signal that changes nothing they print stays
 * silent. Commands arrive through a socket notifier and run on the application's own event loop,
 * acting on its real menus, buttons and windows.
 */
#include "probe.h"

#include "downloads/adddownloadssheet.h"
#include "downloads/downloadscenter.h"
#include "downloads/downloadswindow.h"
#include "editors/editormodel.h"
#include "editors/editorwindow.h"
#include "editors/editorwindowcontroller.h"
#include "editors/imageeditorcanvas.h"
#include "editors/imageeditorview.h"
#include "launch/appdelegate.h"
#include "run/actionrunner.h"
#include "run/recentstore.h"
#include "run/toastcontroller.h"
#include "run/toastpanel.h"
#include "shell/menubarcontroller.h"
#include "wheel/wheelcontroller.h"
#include "wheel/wheelpanel.h"
#include "x11/dragmonitor.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace ostrel::test {

namespace {

// The phase kind alone does not tell success from failure: finished with success false reads
// "failed".
QString phaseName(wheelui::WheelModel::Phase phase)
{
    switch (phase.kind) {
    case wheelui::WheelModel::Phase::hidden:
        return QStringLiteral("hidden");
    case wheelui::WheelModel::Phase::open:
        return QStringLiteral("open");
    case wheelui::WheelModel::Phase::running:
        return QStringLiteral("running");
    case wheelui::WheelModel::Phase::finished:
        return phase.success ? QStringLiteral("finished") : QStringLiteral("failed");
    }
    return {};
}

// The word follows the position of the alternative that the state holds, not its type. Reordering
// the alternatives would still compile but print the wrong words. An index past 3 reads as
// "hidden".
QString toastName(const run::ToastModel::State &state)
{
    switch (state.index()) {
    case 0:
        return QStringLiteral("working");
    case 1:
        return QStringLiteral("done");
    case 2:
        return QStringLiteral("failed");
    case 3:
        return QStringLiteral("offer");
    default:
        return QStringLiteral("hidden");
    }
}

// Searches depth first by object name, not by visible text: an action is compared before its
// submenu is entered, and the first match wins. Gives null when no action has the name.
QAction *findAction(QMenu &menu, const QString &name)
{
    for (QAction *action : menu.actions()) {
        if (action->objectName() == name) {
            return action;
        }
        if (action->menu()) {
            if (QAction *inner = findAction(*action->menu(), name)) {
                return inner;
            }
        }
    }
    return nullptr;
}

} // namespace

TestProbe::TestProbe(launch::AppDelegate &delegate)
    : QObject(&delegate)
    , m_delegate(delegate)
    , m_input(std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read))
{
    wheelui::WheelController &wheel = delegate.wheel();
    connect(&wheel, &wheelui::WheelController::panelReady, this, [this] { say(QStringLiteral("panel ready")); });
    connect(&wheel.monitor(), &x11::DragMonitor::dragBegan, this, [this] { say(QStringLiteral("drag began")); });
    connect(&wheel.model(), &wheelui::WheelModel::changed, this, &TestProbe::wheelChanged);
    run::ToastController &toast = run::ToastController::shared();
    // The panel shows just after the state changes: looked at on the next turn too.
    connect(&toast.model(), &run::ToastModel::stateChanged, this, [this] {
        // One change can print two lines, first with the panel's old visibility and then with the
        // new one, such as "toast working hidden" and "toast working shown". When the second look
        // finds no difference, toastChanged() prints nothing.
        toastChanged();
        QTimer::singleShot(0, this, &TestProbe::toastChanged);
    });
    connect(&run::RecentStore::shared(), &run::RecentStore::entriesChanged, this, [this] {
        say(u"recent "_qs + QString::number(run::RecentStore::shared().entries().size()));
    });
    downloadsui::DownloadsCenter &downloads = downloadsui::DownloadsCenter::shared();
    connect(&downloads, &downloadsui::DownloadsCenter::windowRequested, this, [this] {
        say(QStringLiteral("downloads window"));
    });
    connect(&downloads.mirror(), &downloadsui::DownloadsMirror::itemChanged, this, &TestProbe::downloadsChanged);
    connect(&downloads.mirror(), &downloadsui::DownloadsMirror::reloaded, this, &TestProbe::downloadsChanged);
    connect(m_input.get(), &QSocketNotifier::activated, this, &TestProbe::command);
    // An editor is looked at as soon as it was asked for, before its loading
    // can end: the delegate's hook is wrapped (the delegate drops it, with
    // this wrapper, before the probe goes).
    if (run::ActionRunner::EditorHook original = run::ActionRunner::editorHook()) {
        run::ActionRunner::setEditorHook([this, original = std::move(original)](
                                             actions::EditorKind kind,
                                             const actions::ActionPtr &action,
                                             const QList<QUrl> &urls,
                                             const QList<actions::FileKind> &kinds,
                                             run::ActionRunner::EditorAnswer answer) {
            // The original goes first because editorAskedFor() looks at the editor that this call
            // asks for. The answer is moved into the call and must not be used after it.
            original(kind, action, urls, kinds, std::move(answer));
            editorAskedFor();
        });
    }
    qApp->installEventFilter(this);
    // Said once the connections, the hook and the filter stand, so a test that has read this line
    // can rely on later changes being reported.
    say(QStringLiteral("launched"));
    // The panel may have been made before panelReady was connected; that signal would not come
    // again for the probe, so the line is said here.
    if (wheel.hasPanel()) {
        say(QStringLiteral("panel ready"));
    }
}

// When the delegate deletes the probe as its child, the AppDelegate part of that object is already
// destroyed: m_delegate must not be used here.
TestProbe::~TestProbe()
{
    qApp->removeEventFilter(this);
}

// Sees the events of the application's objects before those objects handle them. It only watches:
// each event goes on to the base class, so nothing is swallowed. What depends on the finished
// layout is put off to the next turn of the event loop.
bool TestProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (qobject_cast<downloadsui::DownloadsWindow *>(watched) && event->type() == QEvent::Show) {
        say(QStringLiteral("downloads shown"));
    }
    if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow()
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        const QString name = widget->objectName();
        const bool shown = event->type() == QEvent::Show;
        if (name == u"orbWindow") {
            say(shown ? QStringLiteral("orb shown") : QStringLiteral("orb hidden"));
        } else if (name == u"orbExpandedPanel") {
            say(shown ? QStringLiteral("orb panel shown") : QStringLiteral("orb panel hidden"));
            if (auto *link = widget->findChild<QLineEdit *>(QStringLiteral("orbLink")); shown && link
                && !link->property("ostrelProbed").toBool()) {
                // The panel can be shown many times with the same field. The mark keeps it to one
                // connection; without it, each further show would print every typed text once
                // more.
                link->setProperty("ostrelProbed", true);
                connect(link, &QLineEdit::textChanged, this, [this](const QString &text) { say(u"orb link "_qs + text); });
            }
        }
    }
    // The orb panel's controls take clicks once its content has come in and
    // stands in place: the clipboard tile's centre is told then.
    if (auto *content = qobject_cast<QWidget *>(watched); content && content->objectName() == u"orbPanelContent"
        && (event->type() == QEvent::Move || event->type() == QEvent::Show)) {
        // Each move while the content slides in asks for a look, but only a look that finds it
        // visible at 0, 0 prints. The guarded pointer covers content that is deleted before the
        // timer fires.
        QTimer::singleShot(0, this, [this, content = QPointer<QWidget>(content)] {
            const auto *tile = content ? content->findChild<QAbstractButton *>(QStringLiteral("clipboard")) : nullptr;
            if (tile && content->isVisible() && content->pos() == QPoint(0, 0)) {
                const QPoint centre = tile->mapToGlobal(tile->rect().center());
                say(u"orb tile clipboard "_qs + QString::number(centre.x()) + u' ' + QString::number(centre.y()));
            }
        });
    }
    if (auto *window = qobject_cast<editors::EditorWindow *>(watched)) {
        if (event->type() == QEvent::Show) {
            // Laid out and placed by the next turn of the event loop.
            QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(window)] {
                if (window) {
                    editorShown(window);
                }
            });
        } else if (event->type() == QEvent::Hide) {
            say(QStringLiteral("editor hidden"));
        }
    }
    return QObject::eventFilter(watched, event);
}

// The window must be an EditorWindow, as the cast does not check it; eventFilter() passes on only
// windows that it has tested. The line gives the picture's left, top, width and height on the
// screen. With the canvas at 100, 50 and the picture at 10.6, 20.2 in it, the corner reads 111 70.
void TestProbe::editorShown(QWidget *window)
{
    const auto *view = qobject_cast<editors::ImageEditorView *>(static_cast<editors::EditorWindow *>(window)->content());
    if (!view) {
        say(QStringLiteral("editor shown other"));
        return;
    }
    const QRectF picture = view->canvas()->fittedRect();
    const QPoint topLeft = view->canvas()->mapToGlobal(picture.topLeft().toPoint());
    say(u"editor shown "_qs + view->model().kind().rawValue() + u' ' + QString::number(topLeft.x()) + u' '
        + QString::number(topLeft.y()) + u' ' + QString::number(qRound(picture.width())) + u' '
        + QString::number(qRound(picture.height())));
}

// A line must hold no line break, or the reader takes it for two. The flush is needed because
// standard output is normally fully buffered when it goes to a pipe: a waiting test would not see
// the line in time.
void TestProbe::say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Silent when there is no current editor or when its loading has already ended, so the line proves
// that the editor was seen while still loading.
void TestProbe::editorAskedFor()
{
    if (const auto open = editors::EditorWindowController::current(); open && open->isLoading()) {
        say(QStringLiteral("editor loading"));
    }
}

// Prints up to three kinds of lines, each compared with its own last text: the wheel's phase, mode
// and centre, then the petals, then the hovered petal. Without a panel the centre reads 0 0.
void TestProbe::wheelChanged()
{
    wheelui::WheelController &wheel = m_delegate.wheel();
    const wheelui::WheelModel &model = wheel.model();
    QPoint centre;
    if (wheel.hasPanel()) {
        const wheelui::WheelPanel &panel = wheel.panel();
        // Half the size in whole pixels: a panel 710 wide with its left edge at 625 has its centre
        // at 980.
        centre = panel.mapToGlobal(QPoint(panel.width() / 2, panel.height() / 2));
    }
    const QString state = u"wheel "_qs + phaseName(model.phase()) + u' ' + model.mode().rawValue() + u' '
        + QString::number(centre.x()) + u' ' + QString::number(centre.y());
    if (state != m_lastWheel) {
        m_lastWheel = state;
        say(state);
    }
    // Petals are told only while the wheel is open. They are compared as one text, so one moved
    // petal prints them all again. The last text is kept when the wheel closes: opening again with
    // the same petals at the same place prints none.
    if (model.phase().kind == wheelui::WheelModel::Phase::open) {
        QStringList petals;
        for (const wheelui::WheelModel::Petal &petal : model.petals()) {
            // A slot's centre counts from the wheel's centre with y upwards, while y on the screen
            // grows downwards, hence the minus. With the centre at 980, 370, a slot at 120.4, 60.6
            // is told as 1100 309.
            petals << u"petal "_qs + petal.id + u' ' + QString::number(centre.x() + qRound(petal.slot.center.x())) + u' '
                    + QString::number(centre.y() - qRound(petal.slot.center.y()));
        }
        const QString all = petals.join(u'\n');
        if (all != m_lastPetals) {
            m_lastPetals = all;
            for (const QString &line : std::as_const(petals)) {
                say(line);
            }
        }
    }
    const QString hover = u"hover "_qs + model.hoveredID().value_or(QStringLiteral("none"));
    if (hover != m_lastHover) {
        m_lastHover = hover;
        say(hover);
    }
}

void TestProbe::toastChanged()
{
    run::ToastController &toast = run::ToastController::shared();
    // A toast without a panel counts as hidden, whatever state its model is in.
    const auto *panel = dynamic_cast<const QWidget *>(toast.panel());
    const QString state = u"toast "_qs + toastName(toast.model().state()) + u' '
        + (panel && panel->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
    if (state != m_lastToast) {
        m_lastToast = state;
        say(state);
    }
}

// Goes through the whole list at either signal and prints only items whose state differs from the
// one last printed; growing byte counts alone print nothing. The file name comes last because it
// may contain spaces.
void TestProbe::downloadsChanged()
{
    for (const downloads::DownloadItem &item : downloadsui::DownloadsCenter::shared().mirror().items()) {
        const int state = int(item.state);
        // The -1 stands for an id not yet seen, so a new item is printed whatever its state, as
        // long as no state has that value.
        if (m_downloadStates.value(item.id, -1) != state) {
            m_downloadStates.insert(item.id, state);
            say(u"download "_qs + downloads::DownloadStates::rawValue(item.state) + u' '
                + QString::number(item.receivedBytes) + u' ' + item.fileName);
        }
    }
}

void TestProbe::command()
{
    char buffer[512];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // At the end of input the descriptor stays readable and would wake the notifier again and
        // again. The application itself goes on running.
        m_input->setEnabled(false);
        return;
    }
    // A read may end in the middle of a line or bring several. The rest waits here as bytes and is
    // decoded only once its line is complete, so a character split between two reads stays whole.
    m_pending.append(buffer, count);
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        // Taken off before the command runs: an action that starts an event loop of its own can
        // bring command() in again, and the same line would then run twice.
        m_pending.remove(0, end + 1);
        if (line == u"quit") {
            // Only asks the event loop to end; further lines already read are still carried out.
            QCoreApplication::quit();
        } else if (line.startsWith(u"dl ")) {
            windowCommand(line.mid(3).split(u' ', Qt::SkipEmptyParts));
        } else if (line.startsWith(u"menu ")) {
            shell::MenuBarController *menuBar = m_delegate.menuBar();
            // Rebuilt before the search, so that the action found belongs to the current menu and
            // its enabled state is up to date.
            menuBar->rebuild();
            QAction *action = findAction(menuBar->menu(), line.mid(5));
            // Printed before the trigger, so the answer comes ahead of the lines that the action
            // causes: "menu toggleOrb triggered", then "orb hidden".
            say(u"menu "_qs + line.mid(5) + (action && action->isEnabled() ? u" triggered" : u" unavailable"));
            if (action && action->isEnabled()) {
                action->trigger();
            }
        }
    }
}

// Carries out one command on a visible downloads window and ends with one outcome line that
// repeats the words, such as "dl done select a.zip". An unknown command, no visible window or an
// item not found all end in "dl failed". Done means that the step was taken, not that its effect
// has already shown.
void TestProbe::windowCommand(const QStringList &words)
{
    downloadsui::DownloadsWindow *window = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<downloadsui::DownloadsWindow *>(widget); found && found->isVisible()) {
            window = found;
        }
    }
    // Takes the first item with that file name and returns a copy, which stays valid if the
    // mirror's list changes while the command acts.
    const auto item = [](const QString &name) -> std::optional<downloads::DownloadItem> {
        for (const downloads::DownloadItem &each : downloadsui::DownloadsCenter::shared().mirror().items()) {
            if (each.fileName == name) {
                return each;
            }
        }
        return std::nullopt;
    };
    bool done = false;
    if (window && words.size() >= 2 && words[0] == u"add") {
        if (auto *add = window->findChild<QAbstractButton *>(QStringLiteral("toolbarAdd"))) {
            add->click();
            // Looked for right after the click, so the button must open the sheet without waiting
            // for it to close. Each word after "add" becomes a line of its own in the sheet.
            if (auto *sheet = qobject_cast<downloadsui::AddDownloadsSheet *>(window->sheetDialog())) {
                sheet->setText(words.mid(1).join(u'\n'));
                if (auto *confirm = sheet->findChild<QAbstractButton *>(QStringLiteral("addLinks"))) {
                    confirm->click();
                    done = true;
                }
            }
        }
    } else if (window && words.size() == 2 && words[0] == u"select") {
        if (const auto found = item(words[1])) {
            window->select(found->id);
            done = true;
        }
    } else if (window && words.size() == 2 && words[0] == u"toolbar") {
        // The word completes the object name: "toolbar Add" presses toolbarAdd. A disabled button
        // would ignore click(), so it is checked first and reported as failed.
        if (auto *button = window->findChild<QAbstractButton *>(u"toolbar"_qs + words[1]); button && button->isEnabled()) {
            button->click();
            done = true;
        }
    } else if (window && words.size() >= 3 && words[0] == u"menu") {
        if (const auto found = item(words[1])) {
            // The menu is never popped up; its actions are triggered directly. Deleting it at the
            // end of this block also takes it off its parent, so the window does not delete it
            // again.
            std::unique_ptr<QMenu> menu(window->itemMenu(*found, window));
            // A title may have several words, which the split took apart; they are joined with
            // single spaces and must equal the action's text exactly.
            const QString title = words.mid(2).join(u' ');
            for (QAction *action : menu->actions()) {
                if (action->text() == title) {
                    action->trigger();
                    done = true;
                }
            }
        }
    }
    const QString outcome = done ? QStringLiteral("dl done ") : QStringLiteral("dl failed ");
    say(outcome + words.join(u' '));
}

} // namespace ostrel::test
