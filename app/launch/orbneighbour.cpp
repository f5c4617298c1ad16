#include "orbneighbour.h"

#include "desktop/hotkey.h"
#include "localisation/l10n.h"
#include "orb/screenshotcapture.h"
#include "run/toastcontroller.h"
#include "shell/appsettings.h"
#include "shell/clipboardreader.h"
#include "wheel/wheelcontroller.h"

#include <QCursor>

namespace ostrel::launch {

OrbNeighbour::OrbNeighbour(Services services)
    : m_services(std::move(services))
{
}

void OrbNeighbour::setWheel(wheelui::WheelController *wheel)
{
    m_wheel = wheel;
}

void OrbNeighbour::applySettings()
{
    const desktop::HotKeyCombo combo = m_services.settings->orbHotKey();
    m_services.hotKey->registerKey(combo.keyCode, combo.modifiers, [this] { hotKeyPressed(); });
}

void OrbNeighbour::captureScreenshot()
{
    m_services.screenshot->capture();
}

void OrbNeighbour::hotKeyPressed()
{
    auto open = [this](const QList<QUrl> &urls) {
        if (urls.isEmpty()) {
            (m_services.toast ? *m_services.toast : run::ToastController::shared())
                .showFailure(localisation::L10n::text(u"orb.clipboardEmpty"));
            return;
        }
        const QPoint point = m_services.pointer ? m_services.pointer() : QCursor::pos();
        if (m_services.openWheel) {
            m_services.openWheel(urls, actions::ActionMode::tools, point);
        } else if (m_wheel) {
            m_wheel->openAt(urls, actions::ActionMode::tools, point);
        }
    };
    if (m_services.readClipboard) {
        m_services.readClipboard(&m_reads, std::move(open));
    } else {
        shell::readClipboardInput(&m_reads, std::move(open));
    }
}

} // namespace ostrel::launch
