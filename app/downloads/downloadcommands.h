#pragma once

#include "downloads/downloadmodel.h"

#include <QList>
#include <QString>

#include <optional>

namespace ostrel::desktop {
class ClipboardWriter;
class FileManager;
class UrlOpener;
} // namespace ostrel::desktop
namespace ostrel::downloads {
class DownloadEngine;
}

namespace ostrel::downloadsui {

// One entry of a context menu of the downloads window, built as a plain
// list first so that the menus' shapes can be read without a menu on
// screen.
struct MenuEntry {
    enum class Command {
        open,
        reveal,
        pause,
        resume,
        startNow,
        copyLink,
        moveToQueue,
        remove,
        removeAndDelete,
        separator,
        // The queue menu of the sidebar.
        stopQueue,
        startQueue,
        schedule,
        removeQueue,
    };

    Command command = Command::separator;
    QString title;
    // moveToQueue: the submenu's entries; each of them carries its queue.
    QList<MenuEntry> submenu;
    QString queueID;
};

// What the toolbar's item buttons show for the selected download.
struct ToolbarState {
    // "pause.fill" while queued, connecting or running, else "play.fill".
    QString pauseSymbol;
    bool pauseEnabled = false;
    bool removeEnabled = false;
};

// The menus and the commands of the downloads window. The views never
// change a download themselves: each command is one engine operation or a
// hand-over to the desktop (open, reveal, copy). Main thread only; the
// services must outlive it.
class DownloadCommands final {
public:
    struct Services {
        downloads::DownloadEngine *engine = nullptr;
        desktop::UrlOpener *opener = nullptr;
        desktop::FileManager *fileManager = nullptr;
        desktop::ClipboardWriter *clipboard = nullptr;
    };

    explicit DownloadCommands(Services services);

    // A row's context menu: by state Open and Show in the file manager,
    // Pause, or Resume and Start now; then Copy link, Move to queue (every
    // queue in order, "main" first as the engine keeps it), a separator,
    // Remove from list and, for a finished download, Remove and delete.
    static QList<MenuEntry> itemMenu(const downloads::DownloadItem &item,
                                     const QList<downloads::DownloadQueue> &queues);
    // A queue's menu in the sidebar: Stop or Start, Schedule…, and Remove
    // for every queue but "main".
    static QList<MenuEntry> queueMenu(const downloads::DownloadQueue &queue);
    static ToolbarState toolbarState(const std::optional<downloads::DownloadItem> &selected);

    // Runs one item entry on the item captured when the menu was built.
    void run(const MenuEntry &entry, const downloads::DownloadItem &item) const;
    // Runs a queue entry other than Schedule (which the window presents).
    void runQueue(const MenuEntry &entry) const;

    // The toolbar: pause a waiting or running download, resume any other.
    void togglePause(const downloads::DownloadItem &item) const;
    // Hands a finished file to its default application. Only a regular file
    // that nobody may execute is handed over: a download is never run.
    bool open(const downloads::DownloadItem &item) const;

    downloads::DownloadEngine &engine() const { return *m_services.engine; }

private:
    Services m_services;
};

} // namespace ostrel::downloadsui
