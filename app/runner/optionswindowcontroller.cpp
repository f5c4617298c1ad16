/*
 * Shows the options form in a panel at the pointer and reports the outcome through one completion.
 * Presenter::open() finishes the controller in current(), makes a new one, gives it the completion
 * and calls present(). Apply, Cancel, the keys and closing the window all end in finish(), which
 * takes the completion out before it touches the window, so the outcome is told once. finish()
 * also empties current(), so the controller may be gone when it returns.
 */
#include "optionswindowcontroller.h"

#include "optionsview.h"

#include "run/optionsform.h"

#include "localisation/l10n.h"
#include "ui/applanguage.h"
#include "ui/glassbackdrop.h"
#include "ui/smallwindow.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace ostrel::runner {

OptionsWindowController::OptionsWindowController() = default;

OptionsWindowController::~OptionsWindowController()
{
    // The panel has no parent to delete it. After finish() the pointer is null and this does
    // nothing.
    delete m_window;
}

QWidget *OptionsWindowController::window() const
{
    return m_window;
}

OptionsView *OptionsWindowController::view() const
{
    return m_view;
}

std::shared_ptr<OptionsWindowController> &OptionsWindowController::current()
{
    static std::shared_ptr<OptionsWindowController> open;
    return open;
}

QPoint OptionsWindowController::placement(const QPoint &pointer, const QSize &size, const QRect &area)
{
    // Computed from the width, as QRect::right() is one less than the true edge.
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    // For a 420 by 300 panel in an area of 1920 by 1080 at the origin, a pointer at (10, 1070)
    // gives (-200, 920), which the limits turn into (12, 768).
    int x = pointer.x() - size.width() / 2;
    int y = pointer.y() - size.height() / 2;
    x = std::max(x, area.x() + margin);
    y = std::min(y, bottom - size.height() - margin);
    x = std::min(x, right - size.width() - margin);
    y = std::max(y, area.y() + margin);
    return { x, y };
}

void OptionsWindowController::present(const actions::ActionPtr &action,
                                      const QList<actions::OptionField> &fields,
                                      const actions::ActionInput &input,
                                      const actions::ActionOptions &remembered)
{
    const actions::ActionOptions values = run::OptionsForm::initialValues(fields, remembered);
    const QString subtitle = localisation::L10n::plural(u"files", input.count());

    auto *window = new ui::GlassBackdrop(nullptr, ui::GlassBackdrop::Edge::visible);
    window->setObjectName(QStringLiteral("optionsWindow"));
    ui::makeSmallWindow(*window, ui::SmallWindowKind::panel);
    window->setWindowTitle(action->title());
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the window at its content's size, so it grows and shrinks as rows show and hide.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *view = new OptionsView(action->title(), action->symbol(), subtitle, fields, values, window);
    layout->addWidget(view);
    ui::AppLanguage::apply(window);

    // Needs a controller already held by a shared pointer; otherwise this is empty and the buttons
    // do nothing.
    const auto weak = weak_from_this();
    connect(view, &OptionsView::applied, this, [weak](const actions::ActionOptions &applied) {
        if (const auto self = weak.lock()) {
            self->finish(applied);
        }
    });
    connect(view, &OptionsView::cancelled, this, [weak] {
        if (const auto self = weak.lock()) {
            self->finish(std::nullopt);
        }
    });
    // Closing, and the keys no control took (Escape, Return), reach the
    // controller through the window.
    window->installEventFilter(this);

    // The size has to be settled before placement() uses it.
    layout->activate();
    window->adjustSize();
    const QPoint pointer = QCursor::pos();
    QScreen *screen = nullptr;
    for (QScreen *candidate : QGuiApplication::screens()) {
        // The whole geometry counts, so a pointer over a desktop bar still finds its screen; the
        // panel is then placed in the available part.
        if (candidate->geometry().contains(pointer)) {
            screen = candidate;
            break;
        }
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        window->move(placement(pointer, window->frameGeometry().size(), screen->availableGeometry()));
    }

    delete m_window;
    m_window = window;
    m_view = view;
    window->show();
    window->raise();
    window->activateWindow();
}

void OptionsWindowController::finish(std::optional<actions::ActionOptions> values)
{
    // Whoever calls, this controller lives to the end of the call.
    const auto keep = weak_from_this().lock();
    Completion completion = std::exchange(m_completion, {});
    if (m_window) {
        // m_window is cleared before close(), so the close event cannot lead back here.
        QWidget *window = m_window;
        m_window = nullptr;
        m_view = nullptr;
        window->removeEventFilter(this);
        window->close();
        // The call may come from a button inside this window, which must outlive its own signal.
        window->deleteLater();
    }
    // Another controller may be current by now; that one is left in place.
    if (current().get() == this) {
        current().reset();
    }
    // Called last, so a completion that opens another window finds this one already put away.
    if (completion) {
        completion(std::move(values));
    }
}

bool OptionsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Close && m_completion) {
        // Finishing may end this controller: nothing of it is touched after.
        finish(std::nullopt);
        return false;
    }
    if (event->type() == QEvent::KeyPress && m_view) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the keypad carries the keypad modifier; with Ctrl, Shift or the like the key is
        // left to the window.
        if (key->modifiers() & ~Qt::KeypadModifier) {
            return false;
        }
        switch (key->key()) {
        case Qt::Key_Escape:
            m_view->cancel();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_view->apply();
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void OptionsWindowController::Presenter::open(const actions::ActionPtr &action,
                                              const QList<actions::OptionField> &fields,
                                              const actions::ActionInput &input,
                                              const actions::ActionOptions &remembered,
                                              Completion completion)
{
    if (const auto open = current()) {
        open->finish(std::nullopt);
    }
    auto controller = std::make_shared<OptionsWindowController>();
    controller->setCompletion(std::move(completion));
    // The local pointer ends with this function; from then on current() keeps the controller
    // alive.
    current() = controller;
    controller->present(action, fields, input, remembered);
}

} // namespace ostrel::runner
