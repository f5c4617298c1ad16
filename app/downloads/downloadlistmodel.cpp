#include "downloadlistmodel.h"

#include "downloadsmirror.h"
#include "downloadtexts.h"

#include <utility>

namespace ostrel::downloadsui {

using downloads::DownloadItem;
namespace DownloadStates = downloads::DownloadStates;
namespace DownloadCategories = downloads::DownloadCategories;

DownloadListModel::DownloadListModel(DownloadsMirror &mirror, QObject *parent)
    : QAbstractListModel(parent)
    , m_mirror(mirror)
{
    for (const DownloadItem &item : mirror.items()) {
        m_ids.append(item.id);
        m_keys.append(keyOf(item));
    }
    connect(&mirror, &DownloadsMirror::itemChanged, this, &DownloadListModel::itemChanged);
    connect(&mirror, &DownloadsMirror::reloaded, this, &DownloadListModel::reloaded);
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(progressInterval);
    connect(&m_progressTimer, &QTimer::timeout, this, &DownloadListModel::flushProgress);
}

DownloadListModel::Key DownloadListModel::keyOf(const DownloadItem &item)
{
    return { item.state, item.category, item.queueID };
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    const DownloadItem *line = item(index.row());
    if (!line) {
        return {};
    }
    switch (role) {
    case IdRole:
        return line->id;
    case KeyRole:
        return QString(DownloadStates::rawValue(line->state) + u' ' + DownloadCategories::rawValue(line->category) + u' '
                       + line->queueID);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return DownloadTexts::nameText(*line);
    default:
        return {};
    }
}

const DownloadItem *DownloadListModel::item(int row) const
{
    const QList<DownloadItem> &items = m_mirror.items();
    return row >= 0 && row < items.size() && row < m_ids.size() ? &items.at(row) : nullptr;
}

void DownloadListModel::itemChanged(qsizetype row)
{
    if (row < 0 || row >= m_ids.size() || m_ids.at(row) != m_mirror.items().at(row).id) {
        reloaded();
        return;
    }
    // Progress alone neither moves a row nor changes what the filter
    // admits: the proxy is told so by the roles.
    const QModelIndex at = index(int(row));
    const Key key = keyOf(m_mirror.items().at(row));
    if (key != m_keys.at(row)) {
        m_keys[row] = key;
        m_progressRows.remove(int(row));
        Q_EMIT dataChanged(at, at, { KeyRole, ProgressRole });
        Q_EMIT countsChanged();
    } else {
        m_progressRows.insert(int(row));
        if (!m_progressTimer.isActive()) {
            m_progressTimer.start();
        }
    }
}

void DownloadListModel::flushProgress()
{
    // Each row on its own: a view repaints just those rows.
    const QSet<int> rows = std::exchange(m_progressRows, {});
    for (const int row : rows) {
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at, { ProgressRole });
    }
}

void DownloadListModel::reloaded()
{
    const QList<DownloadItem> &items = m_mirror.items();
    // The engine appends new items and removes anywhere: remove the rows
    // that went, then insert what is new where it stands. Anything else
    // (a reordered store) resets the list.
    QSet<QUuid> present;
    present.reserve(items.size());
    for (const DownloadItem &item : items) {
        present.insert(item.id);
    }
    for (qsizetype row = m_ids.size() - 1; row >= 0; --row) {
        if (!present.contains(m_ids.at(row))) {
            beginRemoveRows({}, int(row), int(row));
            m_ids.removeAt(row);
            m_keys.removeAt(row);
            endRemoveRows();
        }
    }
    qsizetype row = 0;
    for (; row < m_ids.size() && row < items.size(); ++row) {
        if (m_ids.at(row) != items.at(row).id) {
            break;
        }
    }
    if (row < m_ids.size()) {
        beginResetModel();
        m_ids.clear();
        m_keys.clear();
        for (const DownloadItem &item : items) {
            m_ids.append(item.id);
            m_keys.append(keyOf(item));
        }
        endResetModel();
    } else if (items.size() > m_ids.size()) {
        beginInsertRows({}, int(m_ids.size()), int(items.size() - 1));
        for (qsizetype i = m_ids.size(); i < items.size(); ++i) {
            m_ids.append(items.at(i).id);
            m_keys.append(keyOf(items.at(i)));
        }
        endInsertRows();
    }
    // Everything kept may have changed as well: the rows pending progress
    // are told with the rest.
    m_progressTimer.stop();
    m_progressRows.clear();
    for (qsizetype i = 0; i < items.size(); ++i) {
        m_keys[i] = keyOf(items.at(i));
    }
    if (!items.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(items.size() - 1)), { KeyRole, ProgressRole });
    }
    Q_EMIT countsChanged();
}

DownloadFilterModel::DownloadFilterModel(DownloadListModel &source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(&source);
    // Rows never change places (the order is the engine's, reversed): the
    // sort reads the id, which no change touches.
    setSortRole(DownloadListModel::IdRole);
    setFilterRole(DownloadListModel::KeyRole);
    setDynamicSortFilter(true);
    sort(0);
}

void DownloadFilterModel::setFilter(const DownloadsFilter &filter)
{
    if (filter == m_filter) {
        return;
    }
    m_filter = filter;
    invalidateFilter();
}

const DownloadItem *DownloadFilterModel::item(const QModelIndex &index) const
{
    return index.isValid() ? m_source.item(mapToSource(index).row()) : nullptr;
}

bool DownloadFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const DownloadItem *line = m_source.item(sourceRow);
    return line && m_filter.matches(*line);
}

bool DownloadFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // The newest (the last in the engine's order) comes first.
    return left.row() > right.row();
}

} // namespace ostrel::downloadsui
