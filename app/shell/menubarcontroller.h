#pragma once

#include "run/recentstore.h"

#include <QIcon>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ostrel::desktop {
class FileManager;
class UrlOpener;
} // namespace ostrel::desktop

namespace ostrel::shell {

class AppSettings;

// What the status-bar menu's items hand to the rest of the application.
// An empty command makes its item do nothing.
struct MenuBarCommands {
    std::function<void()> openDownloads;                       // the downloads window, no sheet
    std::function<void(const run::RecentStore::Entry &)> runAgain; // the action runner's re-run
    std::function<void()> screenshot;                          // screenshot into the wheel
    std::function<void()> openSettings;                        // Settings on its general tab
    std::function<void()> openOnboarding;                      // the welcome window, first page
    std::function<void()> checkUpdates;                        // an update check the user asked for
    std::function<void()> quit;                                // the application's termination
};

// The application's permanent presence: one icon in the desktop's tray
// whose menu reaches everything that does not start with a drag. The menu
// keeps nothing between openings: every title, check mark and enabled state
// is read from the settings, the recent results, the clipboard and the
// language at the moment it opens. A left click on the icon opens the menu
// too. Main thread only; made once at launch and kept.
class MenuBarController final : public QObject {
    Q_OBJECT

public:
    // What the menu reads and works with. The pointers must outlive it.
    struct Services {
        AppSettings *settings = nullptr;
        run::RecentStore *recents = nullptr;
        desktop::FileManager *fileManager = nullptr;
        desktop::UrlOpener *opener = nullptr;
        // Whether the clipboard holds files or a picture; empty: the shared reader's check.
        std::function<bool()> canReadClipboard {};
        MenuBarCommands commands {};
    };

    // The Recent submenu lists at most this many results.
    static constexpr int recentLimit = 12;
    // "Screenshot to wheel" freezes the screen this long after the click,
    // once the menu is off the screen.
    static constexpr std::chrono::milliseconds screenshotDelay { 300 };

    explicit MenuBarController(Services services, QObject *parent = nullptr);
    ~MenuBarController() override;
    Q_DISABLE_COPY_MOVE(MenuBarController)

    // "Clipboard to wheel": empty until the launch sequence sets it.
    std::function<void()> onClipboard;

    QSystemTrayIcon &item() const { return *m_item; }
    QMenu &menu() const { return *m_menu; }

    // Empties the menu and fills it anew; runs just before it opens.
    void rebuild();

    // The item's picture: the "MenuBarGlyph" resource (a light flower in a
    // dark edge, which reads on light and dark panels alike), else the
    // "shippingbox" symbol.
    static QIcon menuBarGlyph();
    // "menu.hint" with the keys bound to convert, tools and share.
    static QString hintText(const AppSettings &settings);

    // The item actions.
    void toggleWheel();
    void openDownloads();
    void recentReveal(const QAction &sender);
    void recentOpen(const QAction &sender);
    void recentAgain(const QAction &sender);
    void recentClear();
    void useClipboard();
    void screenshot();
    void toggleOrb();
    void openSettings();
    void openOnboarding();
    void checkUpdates();
    void quit();

    // The stored entry a recent item stands for: the first whose id text
    // equals the item's data; none when the list changed since the menu opened.
    std::optional<run::RecentStore::Entry> recentEntry(const QAction &sender) const;

private:
    QAction *addItem(QMenu &menu, const QString &name, const QString &title, void (MenuBarController::*slot)());
    QMenu *recentMenu();
    static void invoke(const std::function<void()> &command);

    Services m_services;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_item;
    // The submenus of the current opening; replaced at the next.
    std::vector<std::unique_ptr<QMenu>> m_submenus;
};

} // namespace ostrel::shell
