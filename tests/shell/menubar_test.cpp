// The status-bar menu, built and triggered directly: its items, the hint
// with the bound keys, the switches, the recent results and the clipboard
// entry.

#include "actions/fakeaction.h"
#include "support/appworld.h"
#include "support/textrecorder.h"

#include "desktop/fakeclipboard.h"
#include "desktop/fakefilemanager.h"
#include "desktop/fakeurlopener.h"
#include "shell/clipboardreader.h"
#include "shell/menubarcontroller.h"
#include "shell/settingsclients.h"
#include "ui/darkstyle.h"
#include "ui/menutext.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrel;
using namespace ostrel::test;
using localisation::L10n;
using shell::MenuBarController;

namespace {

// What the menu draws for each of its items, in the application's look.
QHash<QString, QString> drawnItems(QMenu &menu, QStyle &style)
{
    // QWidget::setStyle() does not take ownership, so the style has to outlive the menu's use of
    // it.
    menu.setStyle(&style);
    // The menu is never shown, so polishing and sizing, which showing would bring about, are done
    // by hand. Without a size its items would have no proper places.
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    // Takes the place of a screen: it keeps the texts painted on it, to be asked for by area.
    TextRecorder recorder(menu.size());
    {
        // On screen the menu's painter starts in the menu's direction.
        QPainter painter(&recorder);
        painter.setLayoutDirection(menu.layoutDirection());
        menu.render(&painter);
    }
    QHash<QString, QString> drawn;
    for (QAction *action : menu.actions()) {
        // Keyed by object name, so of several items with the same name only the last is kept. A
        // test that reads "recentEntry" from here should have a single recent result.
        drawn.insert(action->objectName(), recorder.textIn(menu.actionGeometry(action)));
    }
    return drawn;
}

// Counts how often the settings tell the orb that something changed.
class CountingOrb final : public shell::OrbSettingsTarget {
public:
    void applySettings() override { ++applied; }
    int applied = 0;
};

// Drives the real controller without a tray: open() stands for the user's click, and items are
// triggered directly. Commands end up in the list of calls, while files and links go to the fakes,
// so each test compares what arrived there.
class MenuBarTest : public ::testing::Test {
protected:
    MenuBarTest()
    {
        // The clipboard goes through the real ClipboardReader over a fake clipboard, so its rules
        // on what can be used are tested along with the menu.
        controller = std::make_unique<MenuBarController>(MenuBarController::Services {
            .settings = &world.settings,
            .recents = &world.recents,
            .fileManager = &fileManager,
            .opener = &opener,
            .canReadClipboard = [this] { return shell::ClipboardReader(clipboard).canRead(); },
            .commands = {
                .openDownloads = [this] { calls << u"downloads"_qs; },
                .runAgain = [this](const run::RecentStore::Entry &entry) { again << entry; },
                .screenshot = [this] { calls << u"screenshot"_qs; },
                .openSettings = [this] { calls << u"settings"_qs; },
                .openOnboarding = [this] { calls << u"onboarding"_qs; },
                .checkUpdates = [this] { calls << u"updates"_qs; },
                .quit = [this] { calls << u"quit"_qs; },
            },
        });
    }

    // What the menu shows when it opens now.
    QMenu &open()
    {
        // The controller refreshes its items on this signal, so sending it brings the menu up to
        // date without a popup. Items should be looked up again after each opening.
        Q_EMIT controller->menu().aboutToShow();
        return controller->menu();
    }
    // Separators become "-", so one list of strings checks the items, their order and their
    // grouping.
    static QStringList names(const QMenu &menu)
    {
        QStringList list;
        for (const QAction *action : menu.actions()) {
            list << (action->isSeparator() ? u"-"_qs : action->objectName());
        }
        return list;
    }
    // Gives the first match, which for the equally named recent entries is the newest one, or null
    // when there is none.
    static QAction *item(const QMenu &menu, const QString &name)
    {
        for (QAction *action : menu.actions()) {
            if (action->objectName() == name) {
                return action;
            }
        }
        return nullptr;
    }
    // Opens the main menu anew on each call, so the submenu shows the store as it is now. Take it
    // again after recording or clearing.
    QMenu &recentMenu() { return *item(open(), u"recent"_qs)->menu(); }

    // A run recorded with files the test makes (or not).
    run::RecentStore::Entry record(const QString &name, bool inputThere = true, bool outputThere = true)
    {
        // Real files are written, since the menu looks at what exists. The output gets ".png"
        // after the whole name: "case.jpg" gives in/case.jpg and out/case.jpg.png.
        const QString input = world.dir.write(u"in/"_qs + name, "i");
        const QString output = world.dir.write(u"out/"_qs + name + u".png", "o");
        // Removed before the run is recorded, so the file is already missing when the menu first
        // sees the entry.
        if (!inputThere) {
            QFile::remove(input);
        }
        if (!outputThere) {
            QFile::remove(output);
        }
        // The dots are taken out of the name for the id, so "case.jpg" becomes
        // "tools.test.casejpg".
        auto action = fake(u"tools.test."_qs + QString(name).remove(u'.'), actions::ActionMode::tools, 1);
        world.recents.record(*action, { QUrl::fromLocalFile(input) }, {}, { QUrl::fromLocalFile(output) });
        // The store puts the newest first, so this is the run just recorded.
        return world.recents.entries().first();
    }

    AppWorld world;
    desktop::FakeFileManager fileManager;
    desktop::FakeUrlOpener opener;
    desktop::FakeClipboard clipboard;
    QStringList calls;
    // Entries handed to the run-again command, whole, so a test can compare their ids.
    QList<run::RecentStore::Entry> again;
    // The application's look, which draws its menus.
    ui::DarkStyle style;
    // Declared last and so destroyed first, while the services it points to and the style its menu
    // was given still exist.
    std::unique_ptr<MenuBarController> controller;
};

TEST_F(MenuBarTest, TheMenuListsItsItemsInOrderWithTheirTitles)
{
    QMenu &menu = open();
    // Compares the complete layout, separators included, so a new item has to be added here too.
    EXPECT_EQ(names(menu),
              (QStringList { u"heading"_qs, u"hint"_qs, u"-"_qs, u"toggleWheel"_qs, u"openDownloads"_qs, u"recent"_qs,
                             u"useClipboard"_qs, u"screenshot"_qs, u"toggleOrb"_qs, u"-"_qs, u"openSettings"_qs,
                             u"openOnboarding"_qs, u"checkUpdates"_qs, u"-"_qs, u"quit"_qs }));
    // The hint and the clipboard entry are left out, because their text or state depends on
    // settings or the clipboard; they have tests of their own. Recent is enabled even with no
    // results, since its submenu then says so.
    const struct {
        const char16_t *name;
        QString title;
        bool enabled;
    } expected[] = {
        { u"heading", u"OstrelTools"_qs, false },
        { u"toggleWheel", u"Wheel enabled"_qs, true },
        { u"openDownloads", u"Downloads…"_qs, true },
        { u"recent", u"Recent"_qs, true },
        { u"screenshot", u"Screenshot to wheel"_qs, true },
        { u"toggleOrb", u"Floating orb"_qs, true },
        { u"openSettings", u"Settings…"_qs, true },
        { u"openOnboarding", u"Welcome & permissions…"_qs, true },
        { u"checkUpdates", u"Check for Updates…"_qs, true },
        { u"quit", u"Quit OstrelTools"_qs, true },
    };
    // Each title as the menu draws it: an "&" of the table is a letter, not
    // the mark of a keyboard mnemonic.
    const QHash<QString, QString> drawn = drawnItems(menu, style);
    for (const auto &e : expected) {
        const QString name = QString::fromUtf16(e.name);
        const QAction *action = item(menu, name);
        ASSERT_TRUE(action) << name.toStdString();
        // Only the start is compared, because the drawn line may go on with the item's shortcut.
        EXPECT_TRUE(drawn.value(name).startsWith(e.title))
            << name.toStdString() << ": " << drawn.value(name).toStdString();
        EXPECT_EQ(action->isEnabled(), e.enabled) << name.toStdString();
    }
    // These are the keys the menu displays, and they are checked on the actions and not on the
    // drawing.
    EXPECT_EQ(item(menu, u"openDownloads"_qs)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_EQ(item(menu, u"openSettings"_qs)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(item(menu, u"quit"_qs)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(controller->item().toolTip(), u"OstrelTools"_qs);
    EXPECT_FALSE(MenuBarController::menuBarGlyph().isNull());

    // The language is read at every opening.
    L10n::setLanguage(L10n::Language::ar);
    // The language change alone alters nothing here; the titles are made again by this opening.
    QMenu &arabic = open();
    // The application's name is an argument of the translated text, so it stays in Latin letters
    // within the Arabic title.
    EXPECT_EQ(item(arabic, u"quit"_qs)->text(), L10n::text(u"menu.quit", u"OstrelTools"_qs));
    EXPECT_NE(item(arabic, u"quit"_qs)->text(), u"Quit OstrelTools"_qs);
    EXPECT_TRUE(item(arabic, u"quit"_qs)->text().contains(u"OstrelTools"_qs));
}

// The shortcuts read as the desktop writes them, "Ctrl+," also in a menu
// laid out right to left, where they stand at the items' left ends.
TEST_F(MenuBarTest, ShortcutsReadLeftToRightInBothLanguages)
{
    const struct {
        L10n::Language language;
        Qt::LayoutDirection direction;
    } languages[] = { { L10n::Language::en, Qt::LeftToRight }, { L10n::Language::ar, Qt::RightToLeft } };
    // Object name and the keys as the desktop writes them.
    const std::pair<const char *, const char *> shortcuts[] = {
        { "openSettings", "Ctrl+," },
        { "openDownloads", "Ctrl+D" },
        { "quit", "Ctrl+Q" },
    };
    for (const auto &language : languages) {
        SCOPED_TRACE(language.direction == Qt::RightToLeft ? "right to left" : "left to right");
        // As the application sets it for the language: every painter starts
        // in that direction.
        L10n::setLanguage(language.language);
        // The language does not set the direction in this test, so both are changed, and before
        // the menu is opened and drawn.
        QGuiApplication::setLayoutDirection(language.direction);
        QMenu &menu = open();
        const QHash<QString, QString> drawn = drawnItems(menu, style);
        for (const auto &[name, keys] : shortcuts) {
            const QString line = drawn.value(QString::fromLatin1(name));
            const QString shortcut = QString::fromLatin1(keys);
            // The recorded line runs from left to right across the item. The shortcut therefore
            // ends it in English and begins it in Arabic, but in both it must read "Ctrl+," and
            // not ",+Ctrl".
            EXPECT_TRUE(language.direction == Qt::RightToLeft ? line.startsWith(shortcut) : line.endsWith(shortcut))
                << name << ": " << line.toStdString();
        }
    }
    // The direction belongs to the whole application and would otherwise carry over into the tests
    // that follow.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Titles made of file names keep their "&" too: the recent entries.
TEST_F(MenuBarTest, AnAmpersandInARecentFileNameIsShown)
{
    const run::RecentStore::Entry entry = record(u"Tom & Jerry.txt"_qs);
    QMenu &recent = recentMenu();
    QAction *line = item(recent, u"recentEntry"_qs);
    ASSERT_TRUE(line);
    // Checks the drawing and not the action's text: a menu takes a single "&" as the mark of a
    // mnemonic and does not draw it, so only the painted result shows that the letter survived.
    EXPECT_TRUE(drawnItems(recent, style).value(u"recentEntry"_qs).contains(u"Tom & Jerry.txt.png"_qs))
        << drawnItems(recent, style).value(u"recentEntry"_qs).toStdString();
    // The item still reaches its entry.
    QAction *open = item(*line->menu(), u"recentOpen"_qs);
    ASSERT_TRUE(open);
    open->trigger();
    // The real file name must be opened, free of whatever the title needed to show the "&".
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first().fileName(), u"Tom & Jerry.txt.png"_qs);
    EXPECT_EQ(entry.outputs.size(), 1);
}

TEST_F(MenuBarTest, TheHintShowsTheKeysBoundToConvertToolsAndShare)
{
    using wheel::ModifierBinding;
    // Without bindings each mode shows its default keys. A binding of 0 means no key and shows as
    // a dash. In the last case tools is not in the map and keeps its default Alt+Shift, and Ctrl
    // with Super reads "Super+Ctrl" whatever order the flags are combined in.
    const struct {
        wheel::ModeBindings bindings;
        QString hint;
    } cases[] = {
        { {}, u"Drag a file and hold: Shift convert · Alt+Shift tools · Ctrl share"_qs },
        { { { actions::ActionMode::tools, ModifierBinding(0) } },
          u"Drag a file and hold: Shift convert · — tools · Ctrl share"_qs },
        { { { actions::ActionMode::convert, ModifierBinding(ModifierBinding::ctrl | ModifierBinding::super) },
            { actions::ActionMode::share, ModifierBinding(ModifierBinding::alt) } },
          u"Drag a file and hold: Super+Ctrl convert · Alt+Shift tools · Alt share"_qs },
    };
    for (const auto &c : cases) {
        // Replaces all the bindings: tools, unbound in the second case, is back at its default in
        // the third.
        world.settings.setBindings(c.bindings);
        const QAction *hint = item(open(), u"hint"_qs);
        EXPECT_EQ(hint->text(), c.hint);
        // The hint is for reading only, so it stays disabled whatever the keys are.
        EXPECT_FALSE(hint->isEnabled());
    }
}

TEST_F(MenuBarTest, TheSwitchesShowAndFlipTheSettings)
{
    CountingOrb orb;
    // The settings keep only a pointer to this local orb, which is why it is taken away again at
    // the end of the test.
    world.settings.setOrbTarget(&orb);
    QAction *wheel = item(open(), u"toggleWheel"_qs);
    EXPECT_TRUE(wheel->isCheckable());
    EXPECT_TRUE(wheel->isChecked());
    wheel->trigger();
    EXPECT_FALSE(world.settings.wheelEnabled());
    // Read from a new opening, so the mark shown comes from the setting and not from the action
    // having flipped itself.
    EXPECT_FALSE(item(open(), u"toggleWheel"_qs)->isChecked());
    // Writes what is still pending, so that the file read next holds the new value.
    world.defaults.flush();
    EXPECT_TRUE(readAll(world.defaults.filePath()).contains("wheelEnabled=false"));

    EXPECT_FALSE(item(open(), u"toggleOrb"_qs)->isChecked());
    // Compared with the count before the switch, so earlier calls to the orb do not matter.
    const int before = orb.applied;
    item(open(), u"toggleOrb"_qs)->trigger();
    EXPECT_TRUE(world.settings.orbEnabled());
    EXPECT_EQ(orb.applied, before + 1) << "the orb follows the switch";
    EXPECT_TRUE(item(open(), u"toggleOrb"_qs)->isChecked());
    // The orb is about to go out of scope while the settings live on in the fixture.
    world.settings.setOrbTarget(nullptr);
}

TEST_F(MenuBarTest, TheClipboardEntryIsEnabledOnlyWithFilesOrAPicture)
{
    int opened = 0;
    // A hook set on the controller after it is made, not one of the commands passed to its
    // constructor.
    controller->onClipboard = [&opened] { ++opened; };
    const QUrl file = QUrl::fromLocalFile(world.dir.write(u"a.txt"_qs, "a"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // A web link counts as nothing to use: only local files or picture data enable the entry.
    const struct {
        QList<QUrl> urls;
        QImage picture;
        bool enabled;
    } cases[] = {
        { {}, {}, false },
        { { QUrl(u"https://example.com/x"_qs) }, {}, false },
        { { file }, {}, true },
        { {}, picture, true },
    };
    for (const auto &c : cases) {
        clipboard.urls = c.urls;
        clipboard.picture = c.picture;
        // Fetched anew for each case, since the clipboard is looked at when the menu opens.
        QAction *entry = item(open(), u"useClipboard"_qs);
        EXPECT_EQ(entry->isEnabled(), c.enabled);
        if (entry->isEnabled()) {
            entry->trigger();
        }
    }
    // Two of the four cases enable the entry, the file and the picture, and each triggers it once.
    EXPECT_EQ(opened, 2);
}

TEST_F(MenuBarTest, TheCommandItemsReachTheirParts)
{
    for (const QString &name : { u"openDownloads"_qs, u"screenshot"_qs, u"openSettings"_qs, u"openOnboarding"_qs,
                                 u"checkUpdates"_qs, u"quit"_qs }) {
        // Each command is triggered from a menu opened afresh, as a user would do it.
        item(open(), name)->trigger();
    }
    // The screen is frozen only once the menu is off it.
    EXPECT_EQ(calls, (QStringList { u"downloads"_qs, u"settings"_qs, u"onboarding"_qs, u"updates"_qs, u"quit"_qs }));
    // The five others have been called by now; only the screenshot still waits for the event loop.
    // Waiting for six calls shows that it does come, and the check below that it comes last.
    ASSERT_TRUE(test::waitUntil([this] { return calls.size() == 6; }));
    EXPECT_EQ(calls.last(), u"screenshot"_qs);
}

TEST_F(MenuBarTest, RecentListsTwelveOfThirtyNewestFirstThenClear)
{
    // An empty store gives a single disabled line instead of an empty submenu, and no entry to
    // clear the list.
    EXPECT_EQ(names(recentMenu()), QStringList { u"recentEmpty"_qs });
    EXPECT_EQ(recentMenu().actions().first()->text(), u"Nothing yet"_qs);
    EXPECT_FALSE(recentMenu().actions().first()->isEnabled());

    // The names run from f0 to f29, so the newest is f29 and most of the entries have to be left
    // out of the menu.
    for (int i = 0; i < 30; ++i) {
        record(u"f"_qs + QString::number(i));
    }
    QMenu &recent = recentMenu();
    // Twelve entries, then a separator and the clear item, whatever the number of results beyond
    // twelve.
    QStringList expected(12, u"recentEntry"_qs);
    expected << u"-"_qs << u"recentClear"_qs;
    EXPECT_EQ(names(recent), expected);
    const run::RecentStore::Entry &newest = world.recents.entries().first();
    // The label joins the action's title and the name of the output file with a middle dot;
    // record() wrote f29's output as "f29.png".
    EXPECT_EQ(recent.actions().first()->text(), newest.title + u" \u00B7 f29.png");
    item(recent, u"recentClear"_qs)->trigger();
    // Clearing empties the store itself, not just the menu.
    EXPECT_TRUE(world.recents.entries().isEmpty());
    EXPECT_EQ(names(recentMenu()), QStringList { u"recentEmpty"_qs });
}

TEST_F(MenuBarTest, ARecentEntryRevealsOpensAndRunsAgainWhatIsStillThere)
{
    // Showing and opening depend on the output, running again on the input, so each is taken away
    // in turn while the other stays.
    const struct {
        bool inputThere;
        bool outputThere;
    } cases[] = { { true, true }, { false, true }, { true, false } };
    // The same name is used in every round. record() writes both files again, so what one round
    // removed is back in the next unless that round removes it too.
    for (const auto &c : cases) {
        fileManager.revealed.clear();
        opener.opened.clear();
        again.clear();
        const run::RecentStore::Entry entry = record(u"case.jpg"_qs, c.inputThere, c.outputThere);
        // The entries of earlier rounds are still listed, but the newest comes first, so this is
        // the submenu of the run just recorded.
        QMenu &submenu = *recentMenu().actions().first()->menu();
        EXPECT_EQ(names(submenu), (QStringList { u"recentReveal"_qs, u"recentOpen"_qs, u"recentAgain"_qs }));
        EXPECT_EQ(submenu.actions().at(0)->text(), u"Show in File Manager"_qs);
        for (const QAction *action : submenu.actions()) {
            // Items carry the id of their entry and not the entry itself, so the controller has to
            // find it in the store when an item is triggered.
            EXPECT_EQ(action->data().toString(), entry.id.toString(QUuid::WithoutBraces));
        }
        // Disabled items do nothing when triggered.
        EXPECT_EQ(item(submenu, u"recentReveal"_qs)->isEnabled(), c.outputThere);
        EXPECT_EQ(item(submenu, u"recentOpen"_qs)->isEnabled(), c.outputThere);
        EXPECT_EQ(item(submenu, u"recentAgain"_qs)->isEnabled(), c.inputThere);
        for (const QAction *action : submenu.actions()) {
            // The loop only borrows the actions as const; the objects are not const themselves, so
            // the cast is allowed.
            const_cast<QAction *>(action)->trigger();
        }
        const QUrl output = QUrl::fromLocalFile(entry.outputs.first());
        // A list of lists: one call to the file manager, with the one file in it.
        EXPECT_EQ(fileManager.revealed, c.outputThere ? QList<QList<QUrl>> { { output } } : QList<QList<QUrl>> {});
        EXPECT_EQ(opener.opened, c.outputThere ? QList<QUrl> { output } : QList<QUrl> {});
        // Stops here on a wrong count, so that first() below is not called on an empty list.
        ASSERT_EQ(again.size(), c.inputThere ? 1 : 0);
        if (c.inputThere) {
            EXPECT_EQ(again.first().id, entry.id);
        }
    }
}

TEST_F(MenuBarTest, RevealShowsOnlyWhatExistsWhenTheMenuActsAndOpenHandsTheFirstOutputOn)
{
    const QString first = world.dir.write(u"out/one.png"_qs, "1");
    const QString second = world.dir.write(u"out/two.png"_qs, "2");
    const QString input = world.dir.write(u"in/source.png"_qs, "s");
    world.recents.record(*fake(u"tools.test.two"_qs, actions::ActionMode::tools, 1),
                         { QUrl::fromLocalFile(input) },
                         {},
                         { QUrl::fromLocalFile(first), QUrl::fromLocalFile(second) });
    // The menu is opened while both outputs exist, so its items are enabled and stay so after the
    // deletion.
    QMenu &submenu = *recentMenu().actions().first()->menu();
    // Deleted after the menu opened.
    QFile::remove(first);
    item(submenu, u"recentReveal"_qs)->trigger();
    item(submenu, u"recentOpen"_qs)->trigger();
    // Revealing checks the files again when it acts: of one.png and two.png only the second is
    // left to show.
    EXPECT_EQ(fileManager.revealed, QList<QList<QUrl>> { { QUrl::fromLocalFile(second) } });
    // Opening makes no such check and hands on the first output even though it is gone, leaving it
    // to the opener to deal with that.
    EXPECT_EQ(opener.opened, QList<QUrl> { QUrl::fromLocalFile(first) });
}

TEST_F(MenuBarTest, AnItemWhoseEntryWentSinceTheMenuOpenedDoesNothing)
{
    record(u"gone.jpg"_qs);
    QMenu &submenu = *recentMenu().actions().first()->menu();
    // Looked up before the store is emptied. No opening follows, so both actions stay as they were
    // and remain enabled.
    QAction *reveal = item(submenu, u"recentReveal"_qs);
    QAction *runAgain = item(submenu, u"recentAgain"_qs);
    // Empties the store behind the open menu, so the ids in its items no longer lead to an entry.
    world.recents.setEntries({});
    reveal->trigger();
    runAgain->trigger();
    EXPECT_TRUE(fileManager.revealed.isEmpty());
    EXPECT_TRUE(again.isEmpty());
}

} // namespace

// A long file name takes no more of the Recent menu than the one width of
// names in menus, in both languages: it is cut in its middle, its
// beginning and its extension kept.
TEST_F(MenuBarTest, ALongRecentNameIsCutInItsMiddleAtTheMenusWidth)
{
    const QString longName
        = u"damaged copy of a very long holiday photograph name taken at the seaside on the last day of summer"_qs;
    const struct {
        L10n::Language language;
        Qt::LayoutDirection direction;
    } languages[] = { { L10n::Language::en, Qt::LeftToRight }, { L10n::Language::ar, Qt::RightToLeft } };
    for (const auto &language : languages) {
        SCOPED_TRACE(language.direction == Qt::RightToLeft ? "ar" : "en");
        L10n::setLanguage(language.language);
        QGuiApplication::setLayoutDirection(language.direction);
        // Takes away the entry of the previous language. drawnItems() keeps one line per object
        // name, so two recent entries would hide one another.
        world.recents.setEntries({});
        const QString output = world.dir.write(u"out/"_qs + longName + u".png", "o");
        auto action = fake(u"tools.test.long"_qs, actions::ActionMode::tools, 1);
        // Recorded without inputs, since the label takes its name from the output.
        world.recents.record(*action, {}, {}, { QUrl::fromLocalFile(output) });

        // What a menu of this look needs beside an item's text.
        QMenu probe;
        probe.setStyle(&style);
        QMenu inner(u"x"_qs);
        probe.addMenu(&inner);
        // The width of the whole menu less that of its one letter leaves the frame, margins and
        // arrow. With a menu 60 wide and an "x" 7 wide that would be 53.
        const int chrome = probe.sizeHint().width() - probe.fontMetrics().horizontalAdvance(u"x"_qs);

        QMenu &recent = recentMenu();
        // This also gives the menu the application's style, so it has to come before the width is
        // measured below; the probe was measured in that style as well.
        const QString drawn = drawnItems(recent, style).value(u"recentEntry"_qs);
        EXPECT_LE(recent.sizeHint().width(), ui::menuTextWidth + chrome) << drawn.toStdString();
        const qsizetype cut = drawn.indexOf(u'…');
        // The searches below start from the position of the cut, which makes no sense if the name
        // was not cut at all.
        ASSERT_GE(cut, 0) << drawn.toStdString();
        // Searched backwards from the cut, because the action's title is drawn on the same line
        // and the name need not begin it.
        EXPECT_GE(drawn.lastIndexOf(u"damaged copy"_qs, cut), 0) << drawn.toStdString();
        // A failed search gives -1, which is never greater than the cut, so the extension has to
        // be found after it.
        EXPECT_GT(drawn.indexOf(u"summer.png"_qs, cut), cut) << drawn.toStdString();
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

namespace
{

// The contrast ratio of two colours, as the web's accessibility guidelines
// measure it (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance: each channel is made linear and weighted, green most. The weights add up
    // to 1, so white gives 1 and black 0.
    const auto luminance = [](const QColor &colour) {
        // Takes a channel from 0 to 1. Very dark values use the straight part of the curve, the
        // others the power.
        const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour is always on top, so the order of the arguments does not matter. White
    // and black give 1.05 / 0.05 = 21, two equal colours 1. The 0.05 also keeps the division from
    // being by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// The tray icon reads on a light panel as on a dark one: drawn over either,
// a good part of the glyph stands out from the panel at 3:1 or more (what
// the accessibility guidelines ask of a graphic), at the sizes tray hosts
// ask for.
TEST(MenuBarGlyph, StandsOutOnLightAndDarkPanels)
{
    const QIcon glyph = MenuBarController::menuBarGlyph();
    // Two light panels and two dark ones. One glyph has to serve for all, since it is made without
    // knowing the panel.
    const QColor panels[]
        = { QColor(0xF6, 0xF5, 0xF4), QColor(0xDE, 0xDD, 0xDA), QColor(0x30, 0x30, 0x30), QColor(0x12, 0x12, 0x14) };
    for (const int side : { 16, 22, 24, 32 }) {
        for (const QColor &panel : panels) {
            // A format without transparency: the half-transparent edges of the glyph are blended
            // with the panel, and each pixel is the colour finally seen.
            QImage image(side, side, QImage::Format_RGB32);
            image.fill(panel);
            {
                QPainter painter(&image);
                glyph.paint(&painter, image.rect());
            }
            int covered = 0;
            int standing = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // Pixels still in the panel's colour count as untouched, so the share below is
                    // taken of the glyph and not of the whole square.
                    if (pixel == panel) {
                        continue;
                    }
                    ++covered;
                    if (contrast(pixel, panel) >= 3) {
                        ++standing;
                    }
                }
            }
            // More than a quarter of the square must be covered, at 16 px more than 64 of 256
            // pixels. Without this an empty glyph would pass the next check, as 0 is at least 0.
            ASSERT_GT(covered, side * side / 4) << side;
            // At least three tenths in whole numbers: of 100 covered pixels 30 have to stand out,
            // as 30 * 10 equals 100 * 3. The rest may be soft edges or parts that suit the
            // opposite kind of panel.
            EXPECT_GE(standing * 10, covered * 3)
                << "on " << panel.name().toStdString() << " at " << side << " px: " << standing << " of " << covered;
        }
    }
}
