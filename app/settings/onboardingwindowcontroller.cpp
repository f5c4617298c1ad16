/*
 * Keeps one onboarding window between shows and gives it a fresh view each time. A show builds the
 * window if there is none, hands the new view one callback that reads the drag count and one that
 * ends the onboarding, then retires the previous view and presents the window. Both callbacks test
 * a guarded pointer to the controller before using it.
 */
#include "onboardingwindowcontroller.h"

#include "onboardingview.h"

#include "localisation/l10n.h"
#include "shell/appinfo.h"
#include "shell/appsettings.h"
#include "telemetry/breadcrumb.h"
#include "telemetry/telemetry.h"
#include "ui/glassbackdrop.h"
#include "ui/windowplacement.h"
#include "x11/dragmonitor.h"

#include <QDateTime>
#include <QVBoxLayout>

namespace ostrel::settings {

OnboardingWindowController::OnboardingWindowController(WindowServices services, QObject *parent)
    : QObject(parent)
    , m_services(resolved(std::move(services)))
{
}

OnboardingWindowController::~OnboardingWindowController()
{
    // The window has no parent, so it is deleted here, and the view goes with it as its child.
    delete m_window;
}

QWidget *OnboardingWindowController::window() const
{
    return m_window;
}

OnboardingView *OnboardingWindowController::view() const
{
    return m_view;
}

void OnboardingWindowController::setMonitor(x11::DragMonitor *monitor)
{
    m_monitor = monitor;
}

void OnboardingWindowController::show(int page)
{
    if (const auto line = telemetry::Breadcrumb::line(QStringLiteral("onboarding"), QString(), QDateTime::currentDateTimeUtc())) {
        m_services.telemetry->recordStep(*line);
    }
    if (!m_window) {
        auto *window = new ui::GlassBackdrop;
        window->setObjectName(QStringLiteral("onboardingWindow"));
        window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        window->setFixedSize(OnboardingView::width, OnboardingView::height);
        m_window = window;
    }
    // Set on every show, so a kept window picks up a name that has changed since.
    m_window->setWindowTitle(shell::appDisplayName());
    const QPointer<OnboardingWindowController> self(this);
    auto *view = new OnboardingView(
        page,
        [self]() -> qint64 { return self && self->m_monitor ? self->m_monitor->detectedDrags() : 0; },
        [self] {
            if (self) {
                self->finish();
            }
        },
        m_services,
        m_window);
    // The old view disappears at once but is deleted from the event loop, so a show started from
    // its own code does not destroy it midway.
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = view;
    m_window->layout()->addWidget(view);
    ui::presentCentred(*m_window);
}

void OnboardingWindowController::finish()
{
    m_services.settings->setOnboardingDone(true);
    if (m_window) {
        m_window->close();
    }
}

} // namespace ostrel::settings
