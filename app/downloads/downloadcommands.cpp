/*
 * Builds the menus and toolbar state of the downloads window as plain data and carries out the
 * chosen command. The static builders look at a download's or queue's state and return entries.
 * The entry picked comes back to run() or runQueue(), which turn its command into an engine call
 * or a hand-over to the desktop. Entries carry the queue id they need, so the two run methods
 * depend on no selection kept here.
 */
#include "downloadcommands.h"

#include "downloadsfilter.h"

#include "desktop/clipboardwriter.h"
#include "desktop/filemanager.h"
#include "desktop/urlopener.h"
#include "downloads/downloadengine.h"
#include "localisation/l10n.h"

#include <QFileInfo>

namespace ostrel::downloadsui {

using downloads::DownloadItem;
using downloads::DownloadQueue;
using downloads::DownloadState;
using localisation::L10n;
using Command = MenuEntry::Command;

namespace {

MenuEntry entry(Command command, QStringView key)
{
    return { command, L10n::text(key), {}, {} };
}

} // namespace

DownloadCommands::DownloadCommands(Services services)
    : m_services(services)
{
}

QList<MenuEntry> DownloadCommands::itemMenu(const DownloadItem &item, const QList<DownloadQueue> &queues)
{
    QList<MenuEntry> menu;
    switch (item.state) {
    case DownloadState::completed:
        menu = { entry(Command::open, u"recent.open"), entry(Command::reveal, u"toast.reveal") };
        break;
    case DownloadState::queued:
    case DownloadState::connecting:
    case DownloadState::running:
        menu = { entry(Command::pause, u"dm.pause") };
        break;
    case DownloadState::paused:
    case DownloadState::failed:
        menu = { entry(Command::resume, u"dm.resume"), entry(Command::startNow, u"dm.startNow") };
        break;
    }
    menu.append(entry(Command::copyLink, u"dm.copyLink"));
    MenuEntry move = entry(Command::moveToQueue, u"dm.moveToQueue");
    for (const DownloadQueue &queue : queues) {
        // Each submenu line has its own queue id. The parent line has none, and run() ignores a
        // move without an id.
        move.submenu.append({ Command::moveToQueue, queueTitle(queue), {}, queue.id });
    }
    menu.append(move);
    // A default MenuEntry is a separator.
    menu.append(MenuEntry {});
    menu.append(entry(Command::remove, u"dm.remove"));
    if (item.state == DownloadState::completed) {
        menu.append(entry(Command::removeAndDelete, u"dm.removeAndDelete"));
    }
    return menu;
}

QList<MenuEntry> DownloadCommands::queueMenu(const DownloadQueue &queue)
{
    QList<MenuEntry> menu {
        queue.running ? entry(Command::stopQueue, u"dm.stopQueue") : entry(Command::startQueue, u"dm.startQueue"),
        entry(Command::schedule, u"dm.schedule"),
    };
    if (queue.id != DownloadQueue::mainID) {
        menu.append(entry(Command::removeQueue, u"dm.removeQueue"));
    }
    // runQueue() receives nothing but the line, so each line must name its queue.
    for (MenuEntry &line : menu) {
        line.queueID = queue.id;
    }
    return menu;
}

ToolbarState DownloadCommands::toolbarState(const std::optional<DownloadItem> &selected)
{
    // The same test as in togglePause(), so the symbol shown matches what a click does. Change
    // both together.
    const bool pauses = selected
                        && (selected->state == DownloadState::queued
                            || downloads::DownloadStates::isActive(selected->state));
    return {
        .pauseSymbol = pauses ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
        .pauseEnabled = selected && selected->state != DownloadState::completed,
        .removeEnabled = selected.has_value(),
    };
}

void DownloadCommands::run(const MenuEntry &line, const DownloadItem &item) const
{
    downloads::DownloadEngine &engine = *m_services.engine;
    switch (line.command) {
    case Command::open:
        open(item);
        break;
    case Command::reveal:
        m_services.fileManager->reveal({ item.fileURL() });
        break;
    case Command::pause:
        engine.pause(item.id);
        break;
    case Command::resume:
        engine.resume(item.id);
        break;
    case Command::startNow:
        engine.startNow(item.id);
        break;
    case Command::copyLink:
        // The link the user gave: a media link stays a media link.
        m_services.clipboard->writeText(item.source.url().toString(QUrl::FullyEncoded));
        break;
    case Command::moveToQueue:
        if (!line.queueID.isEmpty()) {
            engine.moveItem(item.id, line.queueID);
        }
        break;
    case Command::remove:
        // Remove and Remove and delete make the same engine call and differ just in this flag.
        engine.remove(item.id, false);
        break;
    case Command::removeAndDelete:
        engine.remove(item.id, true);
        break;
    // Separators and queue commands do nothing here.
    default:
        break;
    }
}

void DownloadCommands::runQueue(const MenuEntry &line) const
{
    downloads::DownloadEngine &engine = *m_services.engine;
    switch (line.command) {
    case Command::stopQueue:
        engine.stopQueue(line.queueID);
        break;
    case Command::startQueue:
        engine.startQueue(line.queueID);
        break;
    case Command::removeQueue:
        engine.removeQueue(line.queueID);
        break;
    // Schedule and the item commands fall through to here without effect.
    default:
        break;
    }
}

// Any state that is not queued or active leads to resume, a completed one too. toolbarState()
// disables the button for completed downloads.
void DownloadCommands::togglePause(const DownloadItem &item) const
{
    if (item.state == DownloadState::queued || downloads::DownloadStates::isActive(item.state)) {
        m_services.engine->pause(item.id);
    } else {
        m_services.engine->resume(item.id);
    }
}

// Returns false if the file is refused, otherwise what the opener reports. run() drops the result,
// so a refusal from the menu goes unannounced.
bool DownloadCommands::open(const DownloadItem &item) const
{
    if (item.state != DownloadState::completed) {
        return false;
    }
    const QUrl url = item.fileURL();
    // Looks at the file on disk at the moment of opening, as it may have changed or gone since the
    // download finished.
    const QFileInfo info(url.toLocalFile());
    constexpr auto executable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                                | QFileDevice::ExeUser;
    // The link test is needed because isFile() follows symbolic links and would accept one that
    // points to a regular file. One execute bit is enough to refuse: mode 0644 passes, while 0755
    // and 0645 do not. A file that no longer exists fails isFile().
    if (info.isSymLink() || !info.isFile() || (info.permissions() & executable)) {
        return false;
    }
    return m_services.opener->open(url);
}

} // namespace ostrel::downloadsui
