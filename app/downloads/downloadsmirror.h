#pragma once

#include "downloads/downloadmodel.h"

#include <QHash>
#include <QList>
#include <QObject>

namespace ostrel::downloads {
class DownloadEngine;
}

namespace ostrel::downloadsui {

// The downloads as the window and its sheets show them: copies of the
// engine's items (in the engine's order), queues and settings. They change
// only on the main thread, through the two report steps below, which the
// downloads centre runs in the order the engine's reports were posted.
// Views observe the change signals and never change a download themselves:
// they call the engine. Main thread only; the engine must outlive it.
class DownloadsMirror final : public QObject {
    Q_OBJECT

public:
    explicit DownloadsMirror(downloads::DownloadEngine &engine, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DownloadsMirror)

    const QList<downloads::DownloadItem> &items() const { return m_items; }
    const QList<downloads::DownloadQueue> &queues() const { return m_queues; }
    const downloads::DownloadSettings &settings() const { return m_settings; }
    // The mirrored item with `id`, if any.
    std::optional<downloads::DownloadItem> item(const QUuid &id) const;

    // Stores the new settings here and hands the whole value to the engine once.
    void setSettings(const downloads::DownloadSettings &settings);

    // An item changed: replaced in place when it is mirrored; otherwise (an
    // item added moments ago) everything is read again.
    void itemReported(const downloads::DownloadItem &item);
    // The list or the queues changed: everything is read again.
    void reload();

Q_SIGNALS:
    // The item at `row` of items() was replaced.
    void itemChanged(qsizetype row);
    // items() and queues() were read again.
    void reloaded();
    void settingsChanged();

private:
    void indexRows();

    downloads::DownloadEngine &m_engine;
    QList<downloads::DownloadItem> m_items;
    // The row of each mirrored item, so that a report finds its row without
    // walking a long list.
    QHash<QUuid, qsizetype> m_rows;
    QList<downloads::DownloadQueue> m_queues;
    downloads::DownloadSettings m_settings;
};

} // namespace ostrel::downloadsui
