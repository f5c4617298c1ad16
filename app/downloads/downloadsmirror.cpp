/*
 * Copies the engine's state on construction, then keeps it in step: a report for a known item
 * replaces one row, while an unknown one causes a full read. The row index must match the item
 * list, so indexRows() runs after each full read and before reloaded() goes out.
 */
#include "downloadsmirror.h"

#include "downloads/downloadengine.h"

namespace ostrel::downloadsui {

DownloadsMirror::DownloadsMirror(downloads::DownloadEngine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_items(engine.snapshot())
    , m_queues(engine.queues())
    , m_settings(engine.settings())
{
    indexRows();
}

void DownloadsMirror::indexRows()
{
    m_rows.clear();
    m_rows.reserve(m_items.size());
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        m_rows.insert(m_items.at(row).id, row);
    }
}

std::optional<downloads::DownloadItem> DownloadsMirror::item(const QUuid &id) const
{
    const auto row = m_rows.constFind(id);
    return row == m_rows.cend() ? std::nullopt : std::optional(m_items.at(*row));
}

void DownloadsMirror::setSettings(const downloads::DownloadSettings &settings)
{
    m_settings = settings;
    m_engine.setSettings(settings);
    Q_EMIT settingsChanged();
}

void DownloadsMirror::itemReported(const downloads::DownloadItem &item)
{
    if (const auto row = m_rows.constFind(item.id); row != m_rows.cend()) {
        // The id and the row stay the same, so the index needs no update.
        m_items[*row] = item;
        Q_EMIT itemChanged(*row);
        return;
    }
    reload();
}

void DownloadsMirror::reload()
{
    // Settings are not read again here; they change only through setSettings().
    m_items = m_engine.snapshot();
    m_queues = m_engine.queues();
    indexRows();
    Q_EMIT reloaded();
}

} // namespace ostrel::downloadsui
