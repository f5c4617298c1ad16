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
}

std::optional<downloads::DownloadItem> DownloadsMirror::item(const QUuid &id) const
{
    for (const downloads::DownloadItem &each : m_items) {
        if (each.id == id) {
            return each;
        }
    }
    return std::nullopt;
}

void DownloadsMirror::setSettings(const downloads::DownloadSettings &settings)
{
    m_settings = settings;
    m_engine.setSettings(settings);
    Q_EMIT settingsChanged();
}

void DownloadsMirror::itemReported(const downloads::DownloadItem &item)
{
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).id == item.id) {
            m_items[row] = item;
            Q_EMIT itemChanged(row);
            return;
        }
    }
    reload();
}

void DownloadsMirror::reload()
{
    m_items = m_engine.snapshot();
    m_queues = m_engine.queues();
    Q_EMIT reloaded();
}

} // namespace ostrel::downloadsui
