#pragma once

#include "sheetdialog.h"
#include "sheetservices.h"

#include "downloads/downloadkind.h"
#include "foundation/task.h"

#include <QAbstractButton>
#include <QSet>

#include <exception>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace ostrel::ui {
class GreenCheckbox;
class GreenSegmented;
} // namespace ostrel::ui

namespace ostrel::downloadsui {

// Lists the entries of a playlist or channel link through the media-link
// service, every entry ticked, and adds the ticked ones as media downloads
// of one kind to the queue "main". The listing runs on a worker; a sheet
// closed meanwhile drops its result. Ticks follow an entry's link, so two
// entries with one link tick together. Titles are plain text.
class PlaylistSheet final : public SheetDialog {
    Q_OBJECT

public:
    PlaylistSheet(SheetServices services, QWidget *parent);
    ~PlaylistSheet() override;

    void setLink(const QString &link);
    // "Get list": starts the listing of the first web link of the field.
    void fetch();
    // "Select all" / "Select none".
    void toggleAll();
    // Adds the ticked entries and closes.
    void add();
    void setKind(downloads::DownloadKind kind);
    void retranslate() override;

    bool isBusy() const { return m_busy; }
    const QList<downloads::DownloadClient::ListEntry> &entries() const { return m_entries; }
    const QSet<QString> &picked() const { return m_picked; }
    QString errorText() const;
    QList<ui::GreenCheckbox *> checkboxes() const { return m_boxes; }
    QWidget *fetchButton() const { return m_fetch; }
    QAbstractButton *addButton() const { return m_add; }
    QAbstractButton *toggleButton() const;

Q_SIGNALS:
    // A listing ended (after the sheet took its result in).
    void listingFinished();

private:
    void listed(foundation::TaskOutcome<downloads::DownloadClient::Playlist> outcome);
    void rebuildEntries();
    ui::GreenSegmented *makeKindPicker();
    void refresh();
    static QString linkText(const downloads::DownloadClient::ListEntry &entry);

    SheetServices m_services;
    QString m_title;
    QList<downloads::DownloadClient::ListEntry> m_entries;
    QSet<QString> m_picked;
    downloads::DownloadKind m_kind = downloads::DownloadKind::video;
    bool m_busy = false;
    foundation::TaskHandle m_listing;
    // The last listing's failure, described anew in each language.
    std::exception_ptr m_failure;

    QLineEdit *m_link;
    QAbstractButton *m_fetch;
    QWidget *m_progress;
    QLabel *m_error;
    QWidget *m_listPart;
    QLabel *m_header;
    QAbstractButton *m_toggle;
    QVBoxLayout *m_rows;
    QList<ui::GreenCheckbox *> m_boxes;
    QHBoxLayout *m_kindRow;
    QLabel *m_kindLabel;
    ui::GreenSegmented *m_kindPicker;
    QAbstractButton *m_cancel;
    QAbstractButton *m_add;
};

} // namespace ostrel::downloadsui
