/*
 * Owns the single settings window and the tab state behind it. show() builds the window if there
 * is none, then sets the tab and presents it. The state is a child of the controller, not of the
 * window, so it outlasts the views that refer to it.
 */
#include "settingswindowcontroller.h"

#include "settingsroot.h"
#include "settingsstate.h"

#include "localisation/l10n.h"
#include "shell/appinfo.h"
#include "shell/appsettings.h"
#include "telemetry/breadcrumb.h"
#include "telemetry/telemetry.h"
#include "ui/glassbackdrop.h"
#include "ui/windowplacement.h"

#include <QDateTime>
#include <QTimer>
#include <QVBoxLayout>

namespace ostrel::settings {

SettingsWindowController::SettingsWindowController(WindowServices services, QObject *parent)
    : QObject(parent)
    , m_services(resolved(std::move(services)))
    , m_state(new SettingsState(this))
{
    // Only the title is renewed here; SettingsRoot listens to the same signal and rebuilds the
    // content.
    connect(m_services.settings, &shell::AppSettings::languageChanged, this, [this] {
        if (m_window) {
            m_window->setWindowTitle(windowTitle());
        }
    });
}

SettingsWindowController::~SettingsWindowController()
{
    // The window has no parent to delete it. It must go before the base class deletes the state,
    // to which the root holds a reference.
    delete m_window;
}

QWidget *SettingsWindowController::window() const
{
    return m_window;
}

SettingsRoot *SettingsWindowController::root() const
{
    return m_root;
}

QString SettingsWindowController::windowTitle()
{
    return localisation::L10n::text(u"settings.title", shell::appDisplayName());
}

void SettingsWindowController::show(SettingsTab tab)
{
    if (const auto line = telemetry::Breadcrumb::line(QStringLiteral("settings"), rawValue(tab), QDateTime::currentDateTimeUtc())) {
        m_services.telemetry->recordStep(*line);
    }
    if (!m_window) {
        makeWindow();
    }
    // Set after the window exists: on a first show the root is built with the state's earlier tab
    // and switches through tabChanged.
    m_state->setTab(tab);
    ui::presentCentred(*m_window);
    // No control of the freshly shown tab keeps the keyboard focus.
    QTimer::singleShot(0, m_window.data(), [window = m_window] {
        if (window && window->focusWidget()) {
            window->focusWidget()->clearFocus();
        }
    });
}

void SettingsWindowController::makeWindow()
{
    auto *window = new ui::GlassBackdrop;
    window->setObjectName(QStringLiteral("settingsWindow"));
    // CustomizeWindowHint drops the default decorations, so only the listed ones are asked for; a
    // maximise button is left out, as the size is fixed.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                           | Qt::WindowMinimizeButtonHint);
    window->setWindowTitle(windowTitle());
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new SettingsRoot(m_services, *m_state, allSettingsTabs(), window);
    layout->addWidget(m_root);
    window->setFixedSize(SettingsRoot::width, SettingsRoot::height);
    m_window = window;
}

} // namespace ostrel::settings
