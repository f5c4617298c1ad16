#pragma once

#include "downloadsfilter.h"

#include <QAbstractListModel>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <chrono>

namespace ostrel::downloadsui {

class DownloadsMirror;

// The centre's mirrored downloads as a list model, one row per item in the
// engine's order. A changed item changes its row only; added and removed
// items insert and remove rows, so views keep their place. Progress alone
// is passed on at most once per progressInterval, every row it touched at
// once, so running transfers cost one repaint a tick. Main thread only; the
// mirror must outlive it.
class DownloadListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        // What the list's filter reads: state, category and queue.
        KeyRole,
        // Bytes, speed and everything else a row draws.
        ProgressRole,
    };

    static constexpr std::chrono::milliseconds progressInterval { 100 };

    explicit DownloadListModel(DownloadsMirror &mirror, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The item of a row of this model; null past the end.
    const downloads::DownloadItem *item(int row) const;
    DownloadsMirror &mirror() const { return m_mirror; }

Q_SIGNALS:
    // An item's state, category or queue changed, or items came or went:
    // the sidebar's numbers may have moved.
    void countsChanged();

private:
    struct Key {
        downloads::DownloadState state;
        downloads::DownloadCategory category;
        QString queueID;
        bool operator==(const Key &) const = default;
    };
    static Key keyOf(const downloads::DownloadItem &item);
    void itemChanged(qsizetype row);
    void reloaded();
    void flushProgress();

    DownloadsMirror &m_mirror;
    // The ids and count keys as the views last saw them, row for row.
    QList<QUuid> m_ids;
    QList<Key> m_keys;
    // Rows whose progress changed since the views were last told.
    QSet<int> m_progressRows;
    QTimer m_progressTimer;
};

// The rows the list shows: those the filter admits, newest first.
class DownloadFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit DownloadFilterModel(DownloadListModel &source, QObject *parent = nullptr);

    const DownloadsFilter &filter() const { return m_filter; }
    void setFilter(const DownloadsFilter &filter);
    const downloads::DownloadItem *item(const QModelIndex &index) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    DownloadListModel &m_source;
    DownloadsFilter m_filter;
};

} // namespace ostrel::downloadsui
