#include "downloadswindowcontroller.h"

#include "desktop/x11windows.h"
#include "telemetry/breadcrumb.h"
#include "telemetry/telemetry.h"
#include "ui/windowplacement.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>

namespace ostrel::downloadsui {

DownloadsWindowController::DownloadsWindowController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

DownloadsWindowController::~DownloadsWindowController()
{
    delete m_window;
}

void DownloadsWindowController::show(const std::optional<DownloadsSheet> &sheet)
{
    const auto line = telemetry::Breadcrumb::line(QStringLiteral("downloads"), breadcrumbDetail(sheet), QDateTime::currentDateTimeUtc());
    if (line && m_services.telemetry) {
        m_services.telemetry->recordStep(*line);
    }
    if (sheet) {
        if (m_window) {
            m_window->close();
            m_window->deleteLater();
            m_window = nullptr;
        }
        m_pendingSheet = sheet;
    }
    const bool made = !m_window;
    if (made) {
        m_window = new DownloadsWindow(m_services.window);
        ui::presentCentred(*m_window);
    } else {
        m_window->showNormal();
        m_window->raise();
    }
    // Activated with the time of the user's action (the tray click, or the
    // launch behind a second start), which a window manager that prevents
    // focus stealing weighs against the user's last action elsewhere.
    if (desktop::applicationConnection()) {
        desktop::activateWindow(m_window->winId(), m_services.eventTime ? m_services.eventTime() : 0);
    } else {
        m_window->activateWindow();
    }
    // Focus-stealing prevention may keep it behind the active window: then
    // the window manager is asked to draw the user's eye to it.
    QTimer::singleShot(500, m_window.data(), [window = m_window] {
        if (window && window->isVisible() && !window->isActiveWindow()) {
            QApplication::alert(window);
        }
    });
    if (made && m_pendingSheet) {
        m_window->presentSheet(*m_pendingSheet);
    }
}

} // namespace ostrel::downloadsui
