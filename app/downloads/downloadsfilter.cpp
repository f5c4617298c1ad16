/*
 * Tests single downloads against a filter choice and turns the current downloads and queues into
 * the ordered lines of the sidebar. Each entry line carries the filter it stands for. Its count is
 * tallied separately from matches(), so a change to one does not carry over to the other. The
 * functions work on their arguments alone and keep no state.
 */
#include "downloadsfilter.h"

#include "localisation/l10n.h"

#include <QHash>

#include <array>

namespace ostrel::downloadsui {

using downloads::DownloadCategory;
using downloads::DownloadItem;
using downloads::DownloadQueue;
using downloads::DownloadState;
using localisation::L10n;

bool DownloadsFilter::matches(const DownloadItem &item) const
{
    switch (kind) {
    case Kind::all:
        return true;
    case Kind::unfinished:
        // The exact opposite of `finished`, so an item matches one of the two and never both;
        // sidebarEntries() relies on that to get one count from the other.
        return item.state != DownloadState::completed;
    case Kind::finished:
        return item.state == DownloadState::completed;
    case Kind::category:
        return item.category == category;
    case Kind::queue:
        return item.queueID == queueID;
    }
    return false;
}

// Compares the category or queue ID only where the kind uses it. The sidebar finds the line to
// highlight this way.
bool DownloadsFilter::operator==(const DownloadsFilter &other) const
{
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case Kind::category:
        return category == other.category;
    case Kind::queue:
        return queueID == other.queueID;
    default:
        return true;
    }
}

QString DownloadsSheet::id() const
{
    switch (kind) {
    case Kind::schedule:
        return u's' + queueID;
    case Kind::add:
        return QStringLiteral("add");
    case Kind::playlist:
        return QStringLiteral("pl");
    case Kind::speed:
        return QStringLiteral("speed");
    }
    return {};
}

QString breadcrumbDetail(const std::optional<DownloadsSheet> &sheet)
{
    if (!sheet) {
        return {};
    }
    QString detail;
    // A schedule sheet for queue "A1-B2" has the id "sA1-B2" and gives "sa1b2".
    for (const QChar c : sheet->id().toLower()) {
        if (c.isLetterOrNumber()) {
            detail += c;
        }
    }
    return detail;
}

QString queueTitle(const DownloadQueue &queue)
{
    return queue.id == DownloadQueue::mainID ? L10n::text(u"dm.mainQueue") : queue.name;
}

QList<SidebarEntry> sidebarEntries(const QList<DownloadItem> &items, const QList<DownloadQueue> &queues)
{
    qsizetype unfinished = 0;
    // Indexed by the category's numeric value without a bounds check, so the values must stay
    // within 0 to 6 and the array must grow with the enum.
    std::array<qsizetype, 7> perCategory {};
    QHash<QString, qsizetype> perQueue;
    for (const DownloadItem &item : items) {
        ++perCategory[std::size_t(item.category)];
        if (item.state != DownloadState::completed) {
            ++unfinished;
            ++perQueue[item.queueID];
        }
    }
    const auto entry = [](QString symbol, QString title, qsizetype count, DownloadsFilter filter) {
        return SidebarEntry { SidebarEntry::Role::entry, std::move(symbol), std::move(title), count, std::move(filter), {} };
    };
    // Finished is what remains: of 10 items with 4 not completed, it shows 6.
    QList<SidebarEntry> entries {
        entry(QStringLiteral("tray.full"), L10n::text(u"dm.all"), items.size(), DownloadsFilter::all()),
        entry(QStringLiteral("arrow.down.circle"), L10n::text(u"dm.unfinished"), unfinished, DownloadsFilter::unfinished()),
        entry(QStringLiteral("checkmark.circle"),
              L10n::text(u"dm.finished"),
              items.size() - unfinished,
              DownloadsFilter::finished()),
        { SidebarEntry::Role::categoriesHeader, {}, L10n::text(u"dm.categories"), 0, {}, {} },
    };
    for (const DownloadCategory category : downloads::DownloadCategories::allCases()) {
        entries.append(entry(downloads::DownloadCategories::symbol(category),
                             L10n::text(downloads::DownloadCategories::titleKey(category)),
                             perCategory[std::size_t(category)],
                             DownloadsFilter::forCategory(category)));
    }
    entries.append({ SidebarEntry::Role::queuesHeader, {}, L10n::text(u"dm.queues"), 0, {}, {} });
    // A queue without unfinished items is missing from the hash and value() gives 0. Items whose
    // queue is not listed count above but get no line here.
    for (const DownloadQueue &queue : queues) {
        SidebarEntry line = entry(queue.running ? QStringLiteral("play.circle") : QStringLiteral("pause.circle"),
                                  queueTitle(queue),
                                  perQueue.value(queue.id),
                                  DownloadsFilter::forQueue(queue.id));
        // Only queue lines carry a queue, which is how the sidebar knows to give them a context
        // menu.
        line.queue = queue;
        entries.append(std::move(line));
    }
    return entries;
}

} // namespace ostrel::downloadsui
