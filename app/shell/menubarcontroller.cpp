/*
 * Runs the tray icon and its menu. The constructor connects the menu's aboutToShow to rebuild(),
 * which empties the menu and fills it from the current settings, recent results and clipboard
 * state, so no item has to be updated in between. Clicks go to the item methods, which change a
 * setting, work on the recent results or call a command handed in through Services. An item for a
 * recent result carries only the entry's id; recentEntry() looks the entry up again at the click.
 * The submenus are owned by m_submenus, apart from the menu that shows them, so clearing the menu
 * and dropping them must happen in that order.
 */
#include "menubarcontroller.h"

#include "appinfo.h"
#include "appsettings.h"
#include "clipboardreader.h"

#include "desktop/filemanager.h"
#include "desktop/session.h"
#include "desktop/urlopener.h"
#include "localisation/l10n.h"
#include "ui/menutext.h"
#include "ui/symbols.h"
#include "wheel/modifierbinding.h"

#include <QCursor>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTimer>

namespace ostrel::shell {

using actions::ActionMode;
using localisation::L10n;

namespace {

const QString glyphResource = QStringLiteral(":/ostrel/menubarglyph.svg");
// Tray hosts ask for 16 to 48 pixels; the glyph is drawn for each.
constexpr int glyphSizes[] = { 16, 18, 22, 24, 32, 36, 48 };

} // namespace

MenuBarController::MenuBarController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_menu(std::make_unique<QMenu>())
    , m_item(std::make_unique<QSystemTrayIcon>())
{
    // These four pointers are used without further checks; canReadClipboard and the commands may
    // be left empty.
    Q_ASSERT(m_services.settings && m_services.recents && m_services.fileManager && m_services.opener);
    onClipboard = [] {};
    m_item->setIcon(menuBarGlyph());
    m_item->setToolTip(appDisplayName());
    m_menu->setAccessibleName(appDisplayName());
    // aboutToShow is emitted before the menu appears, so the user sees the rebuilt items.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarController::rebuild);
    m_item->setContextMenu(m_menu.get());
    // A click on the icon opens the menu too, not only the context click.
    connect(m_item.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && !m_menu->isVisible()) {
            m_menu->popup(QCursor::pos());
        }
    });
    // Fill it once now: some tray hosts read the menu before it first opens.
    rebuild();
    m_item->show();
}

MenuBarController::~MenuBarController()
{
    // The icon does not own its menu, so it lets go of it first. Clearing the menu then removes
    // the items that point to submenus before the members are destroyed, m_submenus being the
    // first to go.
    m_item->setContextMenu(nullptr);
    m_menu->clear();
}

QIcon MenuBarController::menuBarGlyph()
{
    QIcon icon;
    QSvgRenderer renderer(glyphResource);
    for (const int side : glyphSizes) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        if (renderer.isValid()) {
            renderer.render(&painter, QRectF(0, 0, side, side));
        } else {
            // Without a usable SVG the symbol is drawn at 0.7 of the side, for example 11.2 in a
            // 16-pixel pixmap.
            ui::Symbols::paint(painter, QStringLiteral("shippingbox"), QRectF(0, 0, side, side), Qt::white, side * 0.7);
        }
        // Painting must end before the pixmap is handed to the icon: a pixmap should not be copied
        // while a painter is active on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    // Not a mask to tint: its two tones read on light and dark panels alike.
    return icon;
}

QString MenuBarController::hintText(const AppSettings &settings)
{
    const auto keys = [&settings](ActionMode mode) { return wheel::ModifierBinding::symbols(settings.binding(mode).raw()); };
    return L10n::text(u"menu.hint", keys(ActionMode::convert), keys(ActionMode::tools), keys(ActionMode::share));
}

QAction *MenuBarController::addItem(QMenu &menu,
                                    const QString &name,
                                    const QString &title,
                                    void (MenuBarController::*slot)())
{
    // Titles come from the tables and from file names: an "&" in them is text.
    QAction *action = menu.addAction(ui::menuText(title));
    action->setObjectName(name);
    // A null slot gives an item that only shows text, such as the heading, or one whose click is
    // handled elsewhere.
    if (slot) {
        connect(action, &QAction::triggered, this, slot);
    }
    return action;
}

void MenuBarController::rebuild()
{
    QMenu &menu = *m_menu;
    // This deletes the menu's own actions, but not the submenus, which belong to m_submenus.
    menu.clear();
    // The old submenus go only now that no item refers to them.
    m_submenus.clear();
    const AppSettings &settings = *m_services.settings;
    const QString name = appDisplayName();

    addItem(menu, QStringLiteral("heading"), name, nullptr)->setEnabled(false);
    addItem(menu, QStringLiteral("hint"), hintText(settings), nullptr)->setEnabled(false);
    menu.addSeparator();

    QAction *wheel = addItem(menu, QStringLiteral("toggleWheel"), L10n::text(u"menu.enabled"), &MenuBarController::toggleWheel);
    wheel->setCheckable(true);
    // setChecked() emits toggled, not triggered, so setting the mark here does not call
    // toggleWheel() and change the setting.
    wheel->setChecked(settings.wheelEnabled());
    addItem(menu, QStringLiteral("openDownloads"), L10n::text(u"menu.downloads"), &MenuBarController::openDownloads)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    QAction *recent = menu.addMenu(recentMenu());
    recent->setObjectName(QStringLiteral("recent"));
    recent->setText(ui::menuText(L10n::text(u"menu.recent")));
    // Asked once per rebuild: the item keeps this state while the menu is open, even if the
    // clipboard changes.
    const bool clipboard = m_services.canReadClipboard ? m_services.canReadClipboard() : canReadClipboardInput();
    addItem(menu, QStringLiteral("useClipboard"), L10n::text(u"menu.clipboard"), &MenuBarController::useClipboard)
        ->setEnabled(clipboard);
    addItem(menu, QStringLiteral("screenshot"), L10n::text(u"menu.screenshot"), &MenuBarController::screenshot);
    QAction *orb = addItem(menu, QStringLiteral("toggleOrb"), L10n::text(u"menu.orb"), &MenuBarController::toggleOrb);
    orb->setCheckable(true);
    orb->setChecked(settings.orbEnabled());
    // Under Wayland the orb cannot be placed at an edge (Settings says so).
    orb->setEnabled(!desktop::isWaylandSession());
    menu.addSeparator();

    addItem(menu, QStringLiteral("openSettings"), L10n::text(u"menu.settings"), &MenuBarController::openSettings)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addItem(menu, QStringLiteral("openOnboarding"), L10n::text(u"menu.onboarding"), &MenuBarController::openOnboarding);
    addItem(menu, QStringLiteral("checkUpdates"), L10n::text(u"menu.checkUpdates"), &MenuBarController::checkUpdates);
    menu.addSeparator();
    addItem(menu, QStringLiteral("quit"), L10n::text(u"menu.quit", name), &MenuBarController::quit)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

QMenu *MenuBarController::recentMenu()
{
    auto submenu = std::make_unique<QMenu>();
    QMenu *recent = submenu.get();
    // Ownership passes to m_submenus at once; the raw pointer stays good until the next rebuild
    // clears that list.
    m_submenus.push_back(std::move(submenu));
    recent->setTitle(ui::menuText(L10n::text(u"menu.recent")));

    const QList<run::RecentStore::Entry> &entries = m_services.recents->entries();
    // With no results the submenu holds one disabled line and returns early, so there is no item
    // to clear the list.
    if (entries.isEmpty()) {
        addItem(*recent, QStringLiteral("recentEmpty"), L10n::text(u"recent.empty"), nullptr)->setEnabled(false);
        return recent;
    }
    // mid() copes with shorter lists: of 15 entries the first 12 are shown, of 5 all 5.
    for (const run::RecentStore::Entry &entry : entries.mid(0, recentLimit)) {
        const QString file = entry.outputs.isEmpty() ? entry.title : QFileInfo(entry.outputs.first()).fileName();
        auto entryMenu = std::make_unique<QMenu>();
        // The result's name takes what the action's title leaves of the
        // menu's width, and keeps its beginning and its extension.
        const QString lead = entry.title + u" \u00B7 ";
        // The name gets what the lead leaves, but at least a third of the width. If the full width
        // were 300, a lead of 120 would leave 180 for the name; a lead of 250 would leave 50, so
        // the name would get 100.
        const int room
            = std::max(ui::menuTextWidth / 3, ui::menuTextWidth - QFontMetrics(recent->font()).horizontalAdvance(lead));
        entryMenu->setTitle(ui::menuText(lead + L10n::outsideName(ui::elidedMenuName(file, recent->font(), room))));
        // recentEntry() compares against this same text form, so both places must keep the format
        // without braces.
        const QString id = entry.id.toString(QUuid::WithoutBraces);
        // Both checks look at the files as they are now and only decide which items are enabled; a
        // file can still vanish before the click.
        const bool outputsThere = entry.anyOutputExists();
        const bool inputsThere = entry.inputsExist();
        const struct {
            const char16_t *name;
            const char16_t *titleKey;
            void (MenuBarController::*slot)(const QAction &);
            bool enabled;
        } items[] = {
            { u"recentReveal", u"toast.reveal", &MenuBarController::recentReveal, outputsThere },
            { u"recentOpen", u"recent.open", &MenuBarController::recentOpen, outputsThere },
            { u"recentAgain", u"recent.again", &MenuBarController::recentAgain, inputsThere },
        };
        for (const auto &item : items) {
            QAction *action = entryMenu->addAction(ui::menuText(L10n::text(item.titleKey)));
            action->setObjectName(QString::fromUtf16(item.name));
            action->setData(id);
            action->setEnabled(item.enabled);
            // The member pointer is copied because the table is local and gone by the time the
            // item is clicked. Capturing the action is fine, as the connection ends with the
            // action itself.
            const auto slot = item.slot;
            connect(action, &QAction::triggered, this, [this, action, slot] { (this->*slot)(*action); });
        }
        recent->addMenu(entryMenu.get())->setObjectName(QStringLiteral("recentEntry"));
        // Growing the vector moves the owning pointers, not the menus, so the items already added
        // keep pointing to the right submenu.
        m_submenus.push_back(std::move(entryMenu));
    }
    recent->addSeparator();
    addItem(*recent, QStringLiteral("recentClear"), L10n::text(u"recent.clear"), &MenuBarController::recentClear);
    return recent;
}

void MenuBarController::invoke(const std::function<void()> &command)
{
    if (command) {
        command();
    }
}

std::optional<run::RecentStore::Entry> MenuBarController::recentEntry(const QAction &sender) const
{
    const QVariant data = sender.data();
    // An item that was given no data has an invalid variant here and stands for no entry.
    if (data.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString id = data.toString();
    // The search goes by id, not by position, so a result added since the menu was filled cannot
    // shift the match to a neighbour. The caller gets a copy, which stays valid if the store's
    // list changes afterwards.
    for (const run::RecentStore::Entry &entry : m_services.recents->entries()) {
        if (entry.id.toString(QUuid::WithoutBraces) == id) {
            return entry;
        }
    }
    return std::nullopt;
}

void MenuBarController::toggleWheel()
{
    // The new value is the opposite of the stored setting, not the item's check mark, which is set
    // again at the next rebuild.
    m_services.settings->setWheelEnabled(!m_services.settings->wheelEnabled());
}

void MenuBarController::openDownloads()
{
    invoke(m_services.commands.openDownloads);
}

void MenuBarController::recentReveal(const QAction &sender)
{
    const auto entry = recentEntry(sender);
    if (!entry) {
        return;
    }
    QList<QUrl> existing;
    for (const QString &path : entry->outputs) {
        // Outputs that have been moved or deleted are left out; if none remains, the file manager
        // is not called.
        if (QFileInfo::exists(path)) {
            existing.append(QUrl::fromLocalFile(path));
        }
    }
    if (!existing.isEmpty()) {
        m_services.fileManager->reveal(existing);
    }
}

void MenuBarController::recentOpen(const QAction &sender)
{
    const auto entry = recentEntry(sender);
    if (entry && !entry->outputs.isEmpty()) {
        m_services.opener->open(QUrl::fromLocalFile(entry->outputs.first()));
    }
}

void MenuBarController::recentAgain(const QAction &sender)
{
    const auto entry = recentEntry(sender);
    // invoke() takes only commands without arguments, so the check for an empty command is made
    // here.
    if (entry && m_services.commands.runAgain) {
        m_services.commands.runAgain(*entry);
    }
}

void MenuBarController::recentClear()
{
    // The list is emptied before save(), so that what is saved is the empty list.
    m_services.recents->setEntries({});
    m_services.recents->save();
}

void MenuBarController::useClipboard()
{
    // onClipboard is read at the click, so a function set after construction takes effect without
    // a rebuild.
    invoke(onClipboard);
}

void MenuBarController::screenshot()
{
    // The screen is frozen as it is: first the menu goes (the tray's host
    // closes it in its own time) and the windows under it draw themselves
    // again.
    QTimer::singleShot(screenshotDelay, this, [this] { invoke(m_services.commands.screenshot); });
}

void MenuBarController::toggleOrb()
{
    // The store saves the switch and shows or hides the orb.
    m_services.settings->setOrbEnabled(!m_services.settings->orbEnabled());
}

void MenuBarController::openSettings()
{
    invoke(m_services.commands.openSettings);
}

void MenuBarController::openOnboarding()
{
    invoke(m_services.commands.openOnboarding);
}

void MenuBarController::checkUpdates()
{
    invoke(m_services.commands.checkUpdates);
}

void MenuBarController::quit()
{
    // Nothing is closed here: ending the application is left entirely to the command.
    invoke(m_services.commands.quit);
}

} // namespace ostrel::shell
