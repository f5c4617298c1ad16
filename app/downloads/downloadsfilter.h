#pragma once

#include "downloads/downloadmodel.h"

#include <QList>
#include <QString>

#include <optional>

namespace ostrel::downloadsui {

// Which downloads the window's list shows: the sidebar's choice. Plain
// value; any thread.
struct DownloadsFilter {
    enum class Kind { all, unfinished, finished, category, queue };

    Kind kind = Kind::all;
    // Meaningful for `category` only.
    downloads::DownloadCategory category = downloads::DownloadCategory::general;
    // Meaningful for `queue` only.
    QString queueID;

    static DownloadsFilter all() { return {}; }
    static DownloadsFilter unfinished() { return { Kind::unfinished, {}, {} }; }
    static DownloadsFilter finished() { return { Kind::finished, {}, {} }; }
    static DownloadsFilter forCategory(downloads::DownloadCategory category) { return { Kind::category, category, {} }; }
    static DownloadsFilter forQueue(QString id) { return { Kind::queue, {}, std::move(id) }; }

    bool matches(const downloads::DownloadItem &item) const;
    bool operator==(const DownloadsFilter &other) const;
};

// The sheet the window presents, at most one at a time.
struct DownloadsSheet {
    enum class Kind { schedule, add, playlist, speed };

    Kind kind = Kind::add;
    // The edited queue of a schedule sheet.
    QString queueID;

    static DownloadsSheet schedule(QString queueID) { return { Kind::schedule, std::move(queueID) }; }
    static DownloadsSheet add() { return { Kind::add, {} }; }
    static DownloadsSheet playlist() { return { Kind::playlist, {} }; }
    static DownloadsSheet speed() { return { Kind::speed, {} }; }

    // "s" and the queue id, "add", "pl" or "speed".
    QString id() const;
    bool operator==(const DownloadsSheet &other) const { return id() == other.id(); }
};

// The step detail recorded when the window is asked for: the sheet's id
// lower-cased without anything but letters and digits; empty without a sheet.
QString breadcrumbDetail(const std::optional<DownloadsSheet> &sheet);

// The title of a queue as the window shows it: "main" is always the
// localised "Main queue", any other queue its stored name as it stands.
QString queueTitle(const downloads::DownloadQueue &queue);

// One line of the sidebar.
struct SidebarEntry {
    enum class Role { entry, categoriesHeader, queuesHeader };

    Role role = Role::entry;
    QString symbol;
    QString title;
    // Shown only when above 0.
    qsizetype count = 0;
    DownloadsFilter filter;
    // Queue entries: the queue.
    std::optional<downloads::DownloadQueue> queue;
};

// The sidebar's lines for `items` and `queues`, top to bottom: all,
// unfinished and finished downloads, the categories under their header
// (counting every state), then the queues under theirs (counting what is not
// completed). Worked out afresh in one pass over the items.
QList<SidebarEntry> sidebarEntries(const QList<downloads::DownloadItem> &items,
                                   const QList<downloads::DownloadQueue> &queues);

} // namespace ostrel::downloadsui
