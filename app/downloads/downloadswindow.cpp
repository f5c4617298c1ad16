/*
 * Shows the downloads list with its sidebar, toolbar, details and one sheet at a time, and passes
 * the user's actions to the commands or the engine. Signals from the mirror and the models drive
 * the refresh methods, which read the current state afresh. The models, the filter and the
 * selection belong to the window and survive a language change, while buildContent() replaces the
 * widgets. Every widget the refresh methods touch must therefore exist before buildContent() calls
 * them at its end.
 */
#include "downloadswindow.h"

#include "adddownloadssheet.h"
#include "downloaddetails.h"
#include "downloadlistmodel.h"
#include "downloadrowdelegate.h"
#include "downloadscenter.h"
#include "downloadssidebar.h"
#include "incominglinks.h"
#include "playlistsheet.h"
#include "schedulesheet.h"
#include "speedsheet.h"

#include "desktop/clipboard.h"
#include "downloads/downloadengine.h"
#include "localisation/l10n.h"
#include "shell/appsettings.h"
#include "ui/applanguage.h"
#include "ui/fonts.h"
#include "ui/glassbackdrop.h"
#include "ui/glasscard.h"
#include "ui/glasssecondarybutton.h"
#include "ui/symbolview.h"
#include "ui/textstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace ostrel::downloadsui {

using downloads::DownloadItem;
using downloads::DownloadState;
using localisation::L10n;
using ui::TextStyle;

// The commands are built from the stored services, not from the moved-from argument, so m_services
// has to be declared before m_commands in the class.
DownloadsWindow::DownloadsWindow(DownloadsWindowServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_commands(m_services.commands)
{
    setObjectName(QStringLiteral("downloadsWindow"));
    // Keeps this a top-level window even when it is given a parent.
    setWindowFlags(Qt::Window);
    setWindowTitle(L10n::text(u"dm.title"));
    setMinimumSize(820, 520);
    resize(contentWidth, contentHeight);

    // The centre must be set and outlive the window: a handler below holds this reference, and the
    // refresh methods ask the centre for the mirror again.
    DownloadsMirror &mirror = m_services.sheets.center->mirror();
    m_model = new DownloadListModel(mirror, this);
    m_visible = new DownloadFilterModel(*m_model, this);
    connect(m_model, &DownloadListModel::countsChanged, this, [this] {
        // Many changes in one turn of the event loop redraw the sidebar once.
        if (!m_sidebarDue) {
            m_sidebarDue = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before the refresh, so that a change arriving during it can schedule
                // another one.
                m_sidebarDue = false;
                refreshSidebar();
            });
        }
    });
    connect(&mirror, &DownloadsMirror::itemChanged, this, [this, &mirror](qsizetype row) {
        // Only the selected item affects the toolbar and the details, so reports for other rows
        // are passed over here.
        if (row >= 0 && row < mirror.items().size() && mirror.items().at(row).id == m_selection) {
            refreshSelection();
        }
    });
    // The selected item may have gone with the reload; selectedItem() then finds nothing and the
    // details are hidden.
    connect(&mirror, &DownloadsMirror::reloaded, this, [this] {
        refreshSelection();
        refreshSidebar();
    });
    // An item can enter or leave the visible rows without a reload, for instance by completing
    // while the unfinished filter is on, so the empty notice follows the filtered model and not
    // the mirror.
    for (const auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved }) {
        connect(m_visible, signal, this, &DownloadsWindow::refreshEmpty);
    }
    // A reset announces no single row insertions or removals, so it needs its own connection.
    connect(m_visible, &QAbstractItemModel::modelReset, this, &DownloadsWindow::refreshEmpty);
    connect(m_visible, &QAbstractItemModel::layoutChanged, this, &DownloadsWindow::refreshEmpty);
    connect(m_services.settings, &shell::AppSettings::languageChanged, this, [this] {
        setWindowTitle(L10n::text(u"dm.title"));
        buildContent();
        // An open sheet follows in place, keeping what was entered.
        if (m_sheetDialog) {
            m_sheetDialog->retranslate();
        }
    });
    buildContent();
}

DownloadsWindow::~DownloadsWindow() = default;

void DownloadsWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ui::GlassBackdrop::paint(painter, rect());
}

const DownloadsFilter &DownloadsWindow::filter() const
{
    return m_visible->filter();
}

// The filter is set first because the refreshes read it back. The selection is kept even if it
// becomes hidden: select a completed item, switch to unfinished and its details go; switch back to
// all and they return.
void DownloadsWindow::setFilter(const DownloadsFilter &filter)
{
    m_visible->setFilter(filter);
    refreshSidebar();
    refreshSelection();
    refreshEmpty();
}

void DownloadsWindow::select(const QUuid &id)
{
    m_selection = id;
    refreshSelection();
    // The view's own selection is off and the delegate reads m_selection, so the view does not
    // know that the highlight moved and has to be told to repaint.
    m_list->viewport()->update();
}

// Empty for a null id, for an id the mirror no longer holds, and for an item the filter hides. The
// toolbar actions and the details go through here, so they agree on what is selected.
std::optional<DownloadItem> DownloadsWindow::selectedItem() const
{
    if (m_selection.isNull()) {
        return std::nullopt;
    }
    // A selection the filter hides is not the one the user sees: no details
    // and no toolbar action for it until it shows again.
    std::optional<DownloadItem> item = m_services.sheets.center->mirror().item(m_selection);
    if (item && !filter().matches(*item)) {
        return std::nullopt;
    }
    return item;
}

void DownloadsWindow::buildContent()
{
    // The old sidebar, toolbar, list and details are children of this widget and go with it. On
    // the first call the pointer must be null, which makes the delete do nothing.
    delete m_content;
    ui::AppLanguage::apply(this);
    // The outer layout belongs to the window and survives a rebuild. A widget takes only one
    // layout, so it is made once and used again.
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    if (!layout) {
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("downloadsContent"));
    layout->addWidget(m_content);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);

    // The hooks hold a plain `this`; that works because the sidebar is a descendant of the window
    // and does not outlive it.
    m_sidebar = new DownloadsSidebar(
        {
            .filter = [this] { return filter(); },
            .choose = [this](const DownloadsFilter &chosen) { setFilter(chosen); },
            .queueCommand = [this](const MenuEntry &entry) { queueCommand(entry); },
            .addQueue =
                [this] {
                    // The name in the language of this moment stays the queue's.
                    m_commands.engine().addQueue(L10n::text(u"dm.newQueue"));
                },
        },
        m_content);
    row->addWidget(m_sidebar);

    auto *main = new QVBoxLayout;
    main->setSpacing(12);
    main->addWidget(buildToolbar(m_content));
    main->addWidget(buildList(m_content), 1);
    m_details = new DownloadDetails(m_content);
    main->addWidget(m_details);
    row->addLayout(main, 1);

    refreshSidebar();
    refreshSelection();
    refreshEmpty();
}

// Keeps pointers only to the pause and remove buttons, whose state follows the selection; the
// other buttons do not depend on it.
QWidget *DownloadsWindow::buildToolbar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(TextStyle::label(L10n::text(u"dm.title"), ui::systemFont(20, QFont::Bold), bar));
    row->addStretch(1);
    const auto button = [bar, row](const QString &name, const QString &text, const QString &symbol, const QString &help) {
        auto *made = new ui::GlassSecondaryButton(text, bar);
        made->setObjectName(name);
        made->setSymbol(symbol);
        // Buttons without text pass a help string, which serves as the tooltip and as the name for
        // accessibility tools.
        if (!help.isEmpty()) {
            made->setToolTip(help);
            made->setAccessibleName(help);
        }
        row->addWidget(made);
        return made;
    };
    auto *add = button(QStringLiteral("toolbarAdd"), L10n::text(u"dm.add"), QStringLiteral("plus"), {});
    connect(add, &QAbstractButton::clicked, this, [this] { presentSheet(DownloadsSheet::add()); });
    auto *playlist = button(QStringLiteral("toolbarPlaylist"),
                            L10n::text(u"dm.playlist"),
                            QStringLiteral("list.bullet.rectangle"),
                            {});
    connect(playlist, &QAbstractButton::clicked, this, [this] { presentSheet(DownloadsSheet::playlist()); });
    // The symbol is a starting value; refreshSelection() sets the one that fits the selected item
    // before buildContent() returns.
    m_pause = button(QStringLiteral("toolbarPause"), {}, QStringLiteral("play.fill"), L10n::text(u"dm.pauseResume"));
    connect(m_pause, &QAbstractButton::clicked, this, &DownloadsWindow::togglePause);
    m_remove = button(QStringLiteral("toolbarRemove"), {}, QStringLiteral("trash"), L10n::text(u"dm.remove"));
    connect(m_remove, &QAbstractButton::clicked, this, &DownloadsWindow::removeSelected);
    auto *speed = button(QStringLiteral("toolbarSpeed"), {}, QStringLiteral("speedometer"), L10n::text(u"dm.speedLimit"));
    connect(speed, &QAbstractButton::clicked, this, [this] { presentSheet(DownloadsSheet::speed()); });
    return bar;
}

QWidget *DownloadsWindow::buildList(QWidget *parent)
{
    auto *card = new ui::GlassCard(18, 0.06, parent);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(8, 8 - DownloadRowDelegate::rowSpacing / 2, 8, 8 - DownloadRowDelegate::rowSpacing / 2);
    m_list = new QListView(card);
    m_list->setObjectName(QStringLiteral("downloadList"));
    m_list->setModel(m_visible);
    // The delegate gets a callback, not a copy of the id, so each call gives the current
    // selection. It belongs to the list, so a rebuild drops both.
    m_list->setItemDelegate(new DownloadRowDelegate(*m_visible, [this] { return m_selection; }, m_list));
    // The view may measure one row and use its size for the rest, so the delegate must give all
    // rows the same height.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (const DownloadItem *item = m_visible->item(index)) {
            select(item->id);
        }
    });
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const DownloadItem *item = m_visible->item(index)) {
            m_commands.open(*item);
        }
    });
    // The position is in viewport coordinates, hence the mapping through the viewport below. A
    // click beside the rows gives an invalid index, no item and so no menu.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const DownloadItem *item = m_visible->item(m_list->indexAt(at));
        if (!item) {
            return;
        }
        QMenu *menu = itemMenu(*item, m_list);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    layout->addWidget(m_list);

    // Shares the card with the list; refreshEmpty() shows one of the two.
    m_empty = new QWidget(card);
    m_empty->setObjectName(QStringLiteral("downloadsEmpty"));
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(16, 80, 16, 0);
    empty->setSpacing(8);
    empty->addWidget(new ui::SymbolView(QStringLiteral("tray"), 30, TextStyle::secondary(), m_empty), 0, Qt::AlignHCenter);
    QLabel *text = TextStyle::label(L10n::text(u"dm.empty"), TextStyle::body(), m_empty, TextStyle::secondary());
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    empty->addWidget(text);
    empty->addStretch(1);
    layout->addWidget(m_empty);
    return card;
}

QMenu *DownloadsWindow::itemMenu(const DownloadItem &item, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // A lambda cannot call itself by name, so it is passed to itself as `self` to fill submenus of
    // any depth. It may hold the item by reference because it runs only inside this method; the
    // handlers run later and take copies.
    const auto fill = [this, &item](QMenu *into, const QList<MenuEntry> &entries, const auto &self) -> void {
        for (const MenuEntry &entry : entries) {
            if (entry.command == MenuEntry::Command::separator) {
                into->addSeparator();
            } else if (!entry.submenu.isEmpty()) {
                self(into->addMenu(menuText(ui::elidedMenuName(entry.title, into->font()))), entry.submenu, self);
            } else {
                // A queue's name may be as long as its maker typed it.
                QAction *action = into->addAction(menuText(ui::elidedMenuName(entry.title, into->font())));
                // The item as it was when the menu was built.
                connect(action, &QAction::triggered, this, [this, entry, item] { m_commands.run(entry, item); });
            }
        }
    };
    fill(menu, DownloadCommands::itemMenu(item, m_services.sheets.center->mirror().queues()), fill);
    return menu;
}

void DownloadsWindow::queueCommand(const MenuEntry &entry)
{
    // Scheduling needs a sheet, which only the window can present; other queue entries go straight
    // to the commands.
    if (entry.command == MenuEntry::Command::schedule) {
        presentSheet(DownloadsSheet::schedule(entry.queueID));
    } else {
        m_commands.runQueue(entry);
    }
}

void DownloadsWindow::togglePause()
{
    if (const std::optional<DownloadItem> item = selectedItem()) {
        m_commands.togglePause(*item);
    }
}

void DownloadsWindow::removeSelected()
{
    if (const std::optional<DownloadItem> item = selectedItem()) {
        // The file stays where it is, finished or not.
        m_commands.engine().remove(item->id, false);
        // Clears the selection at once instead of waiting for the engine's report, so a second
        // click on the remove button finds nothing selected.
        select({});
    }
}

void DownloadsWindow::refreshSidebar()
{
    if (m_sidebar) {
        // Takes the lists from the mirror and not from the filtered model, so the counts cover all
        // downloads whichever filter is chosen.
        const DownloadsMirror &mirror = m_services.sheets.center->mirror();
        m_sidebar->rebuild(mirror.items(), mirror.queues());
    }
}

void DownloadsWindow::refreshSelection()
{
    const std::optional<DownloadItem> item = selectedItem();
    // Receives the empty optional as well, so the toolbar also gets its state when nothing is
    // selected.
    const ToolbarState state = DownloadCommands::toolbarState(item);
    m_pause->setSymbol(state.pauseSymbol);
    m_pause->setEnabled(state.pauseEnabled);
    m_remove->setEnabled(state.removeEnabled);
    m_details->setVisible(item.has_value());
    if (item) {
        m_details->setItem(*item);
    }
}

void DownloadsWindow::refreshEmpty()
{
    // The models are connected in the constructor before the list is built, so a signal may come
    // too early.
    if (!m_list) {
        return;
    }
    const bool empty = m_visible->rowCount() == 0;
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
}

QString DownloadsWindow::pasteboardLink() const
{
    const desktop::Clipboard *clipboard = m_services.clipboard;
    // The concealed mark is checked before the text is asked for, so concealed content is not read
    // at all. No clipboard, concealed content, no text and text without links all give an empty
    // string.
    if (!clipboard || clipboard->isConcealed()) {
        return {};
    }
    const std::optional<QString> text = clipboard->text();
    if (!text) {
        return {};
    }
    const QList<QUrl> links = IncomingLinks::linksInText(*text);
    // Only the first link is used. Full encoding writes a space in a path as %20.
    return links.isEmpty() ? QString() : links.first().toString(QUrl::FullyEncoded);
}

void DownloadsWindow::presentSheet(const DownloadsSheet &sheet)
{
    if (m_sheetDialog) {
        // Disconnected before closing, because finished() would otherwise run the handler below,
        // clear m_sheet and announce a change in the middle of the replacement. That handler also
        // schedules the deletion, so this has to be done here. Deletion is deferred because the
        // old sheet may be the one asking for the new.
        m_sheetDialog->disconnect(this);
        m_sheetDialog->close();
        m_sheetDialog->deleteLater();
    }
    DownloadsCenter &center = *m_services.sheets.center;
    SheetDialog *dialog = nullptr;
    // The dialog is used without a check after the switch, so each kind must create one; a new
    // kind needs its own case here.
    switch (sheet.kind) {
    case DownloadsSheet::Kind::add:
        dialog = new AddDownloadsSheet(m_services.sheets, center.mirror().queues(), pasteboardLink(), this);
        break;
    case DownloadsSheet::Kind::playlist:
        dialog = new PlaylistSheet(m_services.sheets, this);
        break;
    case DownloadsSheet::Kind::schedule:
        dialog = new ScheduleSheet(center, sheet.queueID, this);
        break;
    case DownloadsSheet::Kind::speed:
        dialog = new SpeedSheet(center, this);
        break;
    }
    // Recorded before the dialog opens and the signal goes out, so that listeners see the new
    // sheet.
    m_sheet = sheet;
    m_sheetDialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // Only the current dialog may clear the state; one that has been replaced must not wipe
        // out its successor's.
        if (m_sheetDialog == dialog) {
            m_sheet.reset();
            m_sheetDialog = nullptr;
            Q_EMIT sheetChanged();
        }
        // Deferred because the dialog is still emitting the signal that led here.
        dialog->deleteLater();
    });
    // open() shows the sheet modal to this window and returns at once, so sheetChanged() goes out
    // while the sheet is up, and its result arrives through finished().
    dialog->open();
    Q_EMIT sheetChanged();
}

void DownloadsWindow::dismissSheet()
{
    if (m_sheetDialog) {
        // Rejecting ends in finished(), whose handler clears the state and emits sheetChanged(),
        // so nothing is reset here.
        m_sheetDialog->reject();
    }
}

} // namespace ostrel::downloadsui
