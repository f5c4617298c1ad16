#pragma once

#include "downloadcommands.h"
#include "downloadsfilter.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QMenu;
class QVBoxLayout;

namespace ostrel::downloadsui {

// One line of the sidebar: symbol, title and count (none at 0) on a rounded
// highlight while its filter is the chosen one. Plain text throughout (a
// queue's name is the user's own).
class SidebarButton final : public QAbstractButton {
    Q_OBJECT

public:
    SidebarButton(SidebarEntry entry, bool chosen, QWidget *parent = nullptr);

    const SidebarEntry &entry() const { return m_entry; }
    bool isChosen() const { return m_chosen; }
    // The count as shown; empty at 0.
    QString countText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SidebarEntry m_entry;
    bool m_chosen;
};

// The window's left column: the entries that choose the list's filter and
// the queues with their menus and the add button. It is rebuilt from the
// centre's items and queues when their numbers change. Main thread only.
class DownloadsSidebar final : public QWidget {
    Q_OBJECT

public:
    struct Hooks {
        // The filter now chosen.
        std::function<DownloadsFilter()> filter;
        std::function<void(const DownloadsFilter &)> choose;
        // A queue's menu entry was picked (Schedule… included).
        std::function<void(const MenuEntry &)> queueCommand;
        // The add button.
        std::function<void()> addQueue;
    };

    explicit DownloadsSidebar(Hooks hooks, QWidget *parent = nullptr);

    void rebuild(const QList<downloads::DownloadItem> &items, const QList<downloads::DownloadQueue> &queues);
    QList<SidebarButton *> buttons() const;
    QAbstractButton *addQueueButton() const { return m_addQueue; }
    // The menu of a queue's entry, as its context menu shows it (parented
    // to the sidebar, so a rebuild of the lines leaves it open).
    QMenu *queueMenu(const downloads::DownloadQueue &queue, QWidget *parent);

    static constexpr int width = 200;

private:
    Hooks m_hooks;
    QWidget *m_content;
    QVBoxLayout *m_layout;
    QAbstractButton *m_addQueue = nullptr;
};

} // namespace ostrel::downloadsui
