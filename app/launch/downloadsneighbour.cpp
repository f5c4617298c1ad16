/*
 * Passes the launch sequence's calls straight on to the downloads centre and, once at
 * construction, connects the centre's window requests to the window controller.
 */
#include "downloadsneighbour.h"

#include "downloads/downloadscenter.h"
#include "downloads/downloadswindowcontroller.h"
#include "downloads/queuedownloadaction.h"

namespace ostrel::launch {

DownloadsNeighbour::DownloadsNeighbour(downloadsui::DownloadsCenter &center, downloadsui::DownloadsWindowController &window)
    : m_center(center)
{
    // The window is the connection's context object, so the connection ends when either side is
    // destroyed and the captured reference is not used after that. It does not depend on this
    // object's lifetime.
    QObject::connect(&center, &downloadsui::DownloadsCenter::windowRequested, &window, [&window] { window.show(); });
}

QList<actions::ActionPtr> DownloadsNeighbour::applicationActions()
{
    // A new action on each call, working on the same centre.
    return { std::make_shared<downloadsui::QueueDownloadAction>(m_center) };
}

void DownloadsNeighbour::start()
{
    m_center.start();
}

void DownloadsNeighbour::handleURL(const QUrl &url)
{
    m_center.handleURL(url);
}

void DownloadsNeighbour::showWindow()
{
    m_center.showWindow();
}

void DownloadsNeighbour::saveState()
{
    m_center.saveState();
}

void DownloadsNeighbour::watchClipboard()
{
    m_center.watchClipboard();
}

} // namespace ostrel::launch
