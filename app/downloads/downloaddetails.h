#pragma once

#include "downloads/downloadmodel.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace ostrel::downloadsui {

// The card under the list for the selected download: whether the server
// allows resuming (until the download is complete), the source address, the
// destination folder, one bar per connection and the SHA-256 digest of the
// finished file. Addresses and the digest run left to right in either layout
// direction; the bars, as every bar, start at the leading edge (the first
// connection's at the right in Arabic, each filling from the right); every
// text is plain. Read-only; main thread.
class DownloadDetails final : public QWidget {
    Q_OBJECT

public:
    explicit DownloadDetails(QWidget *parent = nullptr);

    void setItem(const downloads::DownloadItem &item);

    QLabel *resumableLabel() const { return m_resumable; }
    QLabel *sourceLabel() const { return m_source; }
    QLabel *folderLabel() const { return m_folder; }
    QWidget *segmentRow() const { return m_segments; }
    QLabel *connectionsLabel() const { return m_connections; }
    QLabel *digestLabel() const { return m_digest; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideSource();

    QLabel *m_resumable;
    QLabel *m_source;
    QString m_sourceText;
    QLabel *m_folder;
    QWidget *m_segments;
    QHBoxLayout *m_segmentLayout;
    QLabel *m_connections;
    QLabel *m_digest;
};

} // namespace ostrel::downloadsui
