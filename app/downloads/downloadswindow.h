#pragma once

#include "downloadcommands.h"
#include "downloadsfilter.h"
#include "sheetservices.h"

#include "sheetdialog.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;

namespace ostrel::desktop {
class Clipboard;
}
namespace ostrel::shell {
class AppSettings;
}
namespace ostrel::ui {
class GlassSecondaryButton;
}

namespace ostrel::downloadsui {

class DownloadDetails;
class DownloadFilterModel;
class DownloadListModel;
class DownloadsSidebar;

// What the downloads window works with; everything outlives the window.
struct DownloadsWindowServices {
    shell::AppSettings *settings = nullptr;
    desktop::Clipboard *clipboard = nullptr;
    DownloadCommands::Services commands;
    SheetServices sheets;
};

// The downloads window: the sidebar that chooses the filter and holds the
// queues, the toolbar, the list of downloads (newest first, rows painted by
// DownloadRowDelegate) and the details of the selected download; at most one
// sheet at a time. The filter, the selection and the sheet belong to the
// window: a change of language rebuilds the content and keeps them. Every
// change is an engine call; the window redraws from the centre's mirror.
// Main thread only.
class DownloadsWindow final : public QWidget {
    Q_OBJECT

public:
    explicit DownloadsWindow(DownloadsWindowServices services, QWidget *parent = nullptr);
    ~DownloadsWindow() override;

    const DownloadsFilter &filter() const;
    void setFilter(const DownloadsFilter &filter);
    QUuid selection() const { return m_selection; }
    void select(const QUuid &id);
    // The mirrored item of the selection; none once it is gone, and none
    // while the filter hides it (the details and the toolbar follow what
    // the list shows).
    std::optional<downloads::DownloadItem> selectedItem() const;

    // Presents `sheet` (closing one already shown).
    void presentSheet(const DownloadsSheet &sheet);
    // The sheet's `done`: closes it.
    void dismissSheet();
    std::optional<DownloadsSheet> sheet() const { return m_sheet; }
    SheetDialog *sheetDialog() const { return m_sheetDialog; }

    // The first web link of the clipboard's text (read whole), else empty.
    QString pasteboardLink() const;

    // The toolbar's item buttons.
    void togglePause();
    void removeSelected();

    const DownloadCommands &commands() const { return m_commands; }
    DownloadFilterModel &visibleItems() const { return *m_visible; }
    // The content as built for the current language (replaced by a change).
    QListView *listView() const { return m_list; }
    DownloadsSidebar *sidebar() const { return m_sidebar; }
    DownloadDetails *details() const { return m_details; }
    QWidget *emptyState() const { return m_empty; }
    ui::GlassSecondaryButton *pauseButton() const { return m_pause; }
    ui::GlassSecondaryButton *removeButton() const { return m_remove; }
    QWidget *content() const { return m_content; }
    // A row's context menu, as a right click shows it.
    QMenu *itemMenu(const downloads::DownloadItem &item, QWidget *parent);

    static constexpr int contentWidth = 940;
    static constexpr int contentHeight = 640;

Q_SIGNALS:
    void sheetChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildContent();
    QWidget *buildToolbar(QWidget *parent);
    QWidget *buildList(QWidget *parent);
    void refreshSidebar();
    void refreshSelection();
    void refreshEmpty();
    void queueCommand(const MenuEntry &entry);

    DownloadsWindowServices m_services;
    DownloadCommands m_commands;
    DownloadListModel *m_model;
    DownloadFilterModel *m_visible;
    QUuid m_selection;
    std::optional<DownloadsSheet> m_sheet;
    QPointer<SheetDialog> m_sheetDialog;
    bool m_sidebarDue = false;

    QWidget *m_content = nullptr;
    DownloadsSidebar *m_sidebar = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_empty = nullptr;
    DownloadDetails *m_details = nullptr;
    ui::GlassSecondaryButton *m_pause = nullptr;
    ui::GlassSecondaryButton *m_remove = nullptr;
};

} // namespace ostrel::downloadsui
