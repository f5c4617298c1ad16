/*
 * Drops the files that no longer exist, then gives the first to the desktop's previewer or, when
 * that is unavailable, all of them to a PreviewWindow that is made once and reused.
 */
#include "quicklook.h"

#include "desktopservices.h"
#include "previewwindow.h"

#include "desktop/filepreviewer.h"

#include <QFileInfo>

namespace ostrel::runner {

QuickLook::QuickLook(desktop::FilePreviewer &previewer, QObject *parent)
    : QObject(parent)
    , m_previewer(previewer)
{
}

QuickLook::~QuickLook()
{
    // The window is made without a parent, so nothing else here deletes it; a null pointer is
    // fine.
    delete m_window;
}

QuickLook &QuickLook::shared()
{
    static QuickLook *instance = new QuickLook(DesktopServices::shared().previewer);
    return *instance;
}

PreviewWindow *QuickLook::window() const
{
    return m_window;
}

void QuickLook::show(const QList<QUrl> &urls)
{
    QList<QUrl> existing;
    for (const QUrl &url : urls) {
        if (QFileInfo::exists(url.toLocalFile())) {
            existing.append(url);
        }
    }
    // Replaced even when no file is left, so items() is then empty.
    m_items = existing;
    if (m_items.isEmpty()) {
        return;
    }
    if (m_previewer.isAvailable()) {
        m_previewer.show(m_items.first());
        return;
    }
    if (!m_window) {
        m_window = new PreviewWindow;
    }
    m_window->showItems(m_items);
}

} // namespace ostrel::runner
