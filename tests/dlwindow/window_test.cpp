// The downloads window and its controller over the centre: shows, the list
// and its order, the selection rule, menus acting on the engine, opening.

#include "dlwindowworld.h"

#include "downloads/downloadcommands.h"
#include "downloads/downloaddetails.h"
#include "downloads/downloadlistmodel.h"
#include "downloads/downloadssidebar.h"
#include "downloads/speedsheet.h"
#include "support/languagescope.h"
#include "support/textrecorder.h"
#include "ui/glasssecondarybutton.h"

#include <QAbstractItemDelegate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrel;
using namespace ostrel::test;
using downloads::DownloadItem;
using downloads::DownloadState;
using downloadsui::DownloadCommands;
using downloadsui::DownloadsFilter;
using downloadsui::DownloadsSheet;
using downloadsui::DownloadsWindow;
using downloadsui::DownloadsWindowController;
using downloadsui::MenuEntry;

namespace {

// Runs real windows and controllers against a world made of a download engine, a mirror that
// reports the engine's items and queues, and recorders for what leaves the window. A test acts on
// the engine or through the window's own commands, then calls settle() or waits on the mirror,
// because a change made in the engine is read back from the mirror afterwards. GoogleTest builds a
// new fixture, and so a new world, for each test. The windows are locals of the test bodies and go
// before the world they use.
class DownloadsWindowTest : public ::testing::Test {
protected:
    // The telemetry is passed by address, so the steps the controller records can be read from the
    // world afterwards.
    DownloadsWindowController::Services controllerServices()
    {
        return { .window = world.services(), .telemetry = &world.world.app.telemetry, .eventTime = {} };
    }

    QUuid addQueued(const QString &link)
    {
        const QUuid id = world.world.engine().add(downloads::DownloadSource::direct(QUrl(link)),
                                                  QUrl::fromLocalFile(world.world.folder()),
                                                  std::nullopt,
                                                  QStringLiteral("main"),
                                                  std::nullopt,
                                                  true);
        // Settling here lets callers count rows or select the new id straight away, without a wait
        // of their own.
        world.settle();
        return id;
    }

    MenuEntry entry(const DownloadItem &item, MenuEntry::Command command)
    {
        // Only top-level entries are searched; an entry inside a submenu has to be taken from its
        // parent's submenu list. The menu is built from the item passed in, so a stale copy gives
        // the menu of its old state.
        for (const MenuEntry &line : DownloadCommands::itemMenu(item, world.mirror().queues())) {
            if (line.command == command) {
                return line;
            }
        }
        // ADD_FAILURE marks the test failed but does not stop it, so the caller goes on with a
        // default entry.
        ADD_FAILURE() << "no such entry";
        return {};
    }

    DownloadsWindowWorld world;
};

// The texts the list's row of item `id` draws, as wide as no text is cut.
QStringList rowTexts(const DownloadsWindow &window, const QUuid &id)
{
    const downloadsui::DownloadFilterModel &rows = window.visibleItems();
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex index = rows.index(row, 0);
        // Rows are matched by id because their position depends on order and filter. An item the
        // current filter hides has no row here and ends in the failure below.
        if (index.data(downloadsui::DownloadListModel::IdRole).toUuid() != id) {
            continue;
        }
        TextRecorder recorder;
        QStyleOptionViewItem option;
        option.initFrom(window.listView());
        option.rect = QRect(0, 0, 2000, 200);
        QPainter painter(&recorder);
        // The list's own delegate paints into the recorder instead of onto a screen, so the
        // strings returned are those the row really draws, not the model's data.
        window.listView()->itemDelegate()->paint(&painter, option, index);
        // Painting has to end before the recorder is read and before it goes out of scope.
        painter.end();
        return recorder.texts();
    }
    ADD_FAILURE() << "no row for the item";
    return {};
}

// TEST_P needs a fixture with a parameter, so this one stands apart from DownloadsWindowTest and
// has none of its helpers; the test below adds its download by hand.
class DownloadsWindowTexts : public ::testing::TestWithParam<localisation::L10n::Language> {
protected:
    DownloadsWindowWorld world;
};

} // namespace

// What a failed, a finished and a limited download say, in either language.
TEST_P(DownloadsWindowTexts, ARowAndItsDetailsSayWhatHappened)
{
    using localisation::L10n;
    // The scope comes before the window, so the language is set when the window builds its texts
    // and is still in force when the window is destroyed.
    LanguageScope language(GetParam());
    DownloadsWindow window(world.services());
    window.show();

    // A link with no file behind it (the server answers 404): not found,
    // not "expired".
    const QUuid missing = world.world.engine().add(downloads::DownloadSource::direct(world.world.server.url(u"/missing.zip"_qs)),
                                                   QUrl::fromLocalFile(world.world.folder()),
                                                   std::nullopt,
                                                   QStringLiteral("main"),
                                                   std::nullopt,
                                                   true);
    world.world.engine().startQueue(downloads::DownloadQueue::mainID.toString());
    // The mirror may not hold the item yet, so the optional is tested before its state. The wait
    // is an ASSERT because the row texts checked next belong to the failed state alone.
    ASSERT_TRUE(waitUntil([&] {
        const auto item = world.mirror().item(missing);
        return item && item->state == DownloadState::failed;
    }));
    const QString notFound = L10n::lookup(u"dlerr.not_found");
    // Guards the next check: if the lookup only handed its key back, a row drawing that bare key
    // would pass as translated.
    EXPECT_NE(notFound, u"dlerr.not_found"_qs);
    EXPECT_TRUE(rowTexts(window, missing).contains(notFound)) << rowTexts(window, missing).join(u'|').toStdString();
    EXPECT_FALSE(rowTexts(window, missing).contains(L10n::lookup(u"dlerr.expired")));

    // A finished download says nothing about resuming, nor does one whose
    // server never answered the question; an unfinished one from a server
    // without ranges still does.
    const DownloadItem done = world.preview(u"song.mp3"_qs, DownloadState::completed);
    window.select(done.id);
    // isVisibleTo asks whether the panel would show if the window did, so it also works in the
    // tests that never call show().
    ASSERT_TRUE(window.details()->isVisibleTo(&window));
    EXPECT_FALSE(window.details()->resumableLabel()->isVisibleTo(&window));
    window.select(missing);
    EXPECT_FALSE(window.details()->resumableLabel()->isVisibleTo(&window));
    DownloadItem paused = DownloadItem::make(downloads::DownloadSource::direct(QUrl(u"https://example.com/part.bin"_qs)),
                                             u"part.bin"_qs,
                                             world.world.folder());
    paused.state = DownloadState::paused;
    paused.totalBytes = 1000;
    paused.receivedBytes = 400;
    // The one segment agrees with the totals above: bytes 0 to 999 make up the 1000, and 400 of
    // them have arrived. That makes the item plainly unfinished, the case where the label about
    // resuming has to appear.
    paused.segments = { { 0, 999, 400 } };
    world.world.engine().addPreview(paused);
    world.settle();
    window.select(paused.id);
    EXPECT_TRUE(window.details()->resumableLabel()->isVisibleTo(&window));
    EXPECT_EQ(window.details()->resumableLabel()->text(), L10n::text(u"dm.notResumable"));

    // A transfer held to a limit of 128 KiB/s shows the figure the speed
    // sheet set, in the sheet's units; its sizes read in the same units.
    DownloadItem limited = DownloadItem::make(downloads::DownloadSource::direct(QUrl(u"https://example.com/big.iso"_qs)),
                                              u"big.iso"_qs,
                                              world.world.folder());
    limited.state = DownloadState::running;
    limited.totalBytes = 10 * 1024 * 1024;
    limited.receivedBytes = 5 * 1024 * 1024;
    // The rate is in bytes per second while limitText below takes KiB: 128 * 1024 = 131072 bytes,
    // which must read as the sheet's 128 KiB/s. Sizes divide by 1024 as well, so 5 * 1024 * 1024
    // bytes read 5.0 MiB.
    limited.bytesPerSecond = 128 * 1024;
    world.world.engine().addPreview(limited);
    world.settle();
    // Without the direction marks, one literal serves both the English and the Arabic run.
    const QString limit = L10n::withoutDirectionMarks(downloadsui::SpeedSheet::limitText(128));
    EXPECT_EQ(limit, u"128 KiB/s"_qs);
    const QStringList row = rowTexts(window, limited.id);
    EXPECT_TRUE(row.contains(limit)) << row.join(u'|').toStdString();
    EXPECT_TRUE(row.contains(u"5.0 MiB / 10.0 MiB"_qs)) << row.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages,
                         DownloadsWindowTexts,
                         ::testing::Values(localisation::L10n::Language::en, localisation::L10n::Language::ar),
                         [](const auto &info) {
                             // GoogleTest requires these names to be unique. Whatever is not
                             // Arabic is called English, so a third language in the values above
                             // needs its own name here.
                             return info.param == localisation::L10n::Language::ar ? std::string("Arabic")
                                                                                    : std::string("English");
                         });

TEST_F(DownloadsWindowTest, TwoShowsGiveOneWindowThatKeepsItsFilter)
{
    DownloadsWindowController controller(controllerServices());
    controller.show();
    DownloadsWindow *first = controller.window();
    ASSERT_NE(first, nullptr);
    first->setFilter(DownloadsFilter::finished());
    // The pointer is used again after this, so the test relies on close() hiding the window and
    // not destroying it.
    first->close();
    controller.show();
    EXPECT_EQ(controller.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->filter(), DownloadsFilter::finished());
    EXPECT_FALSE(first->sheet().has_value());
    // One step for each show, the second included although it made no window. The ASSERT also
    // keeps last() off an empty list.
    ASSERT_EQ(world.world.app.telemetry.steps.size(), 2);
    EXPECT_TRUE(world.world.app.telemetry.steps.last().endsWith(u" downloads"_qs));
}

TEST_F(DownloadsWindowTest, AShowWithASheetReplacesTheWindow)
{
    DownloadsWindowController controller(controllerServices());
    controller.show();
    // A QPointer, since the second show may destroy this window; it then turns null instead of
    // dangling.
    QPointer<DownloadsWindow> first = controller.window();
    first->setFilter(DownloadsFilter::finished());
    controller.show(DownloadsSheet::speed());
    world.settle();
    DownloadsWindow *second = controller.window();
    ASSERT_NE(second, nullptr);
    // Holds whether the old window is gone or still waits for deletion, because the new one was
    // found non-null just above.
    EXPECT_NE(second, first.data());
    // The finished filter set on the first window is not carried over, unlike in a plain second
    // show.
    EXPECT_EQ(second->filter(), DownloadsFilter::all());
    EXPECT_EQ(second->sheet(), DownloadsSheet::speed());
    EXPECT_NE(qobject_cast<downloadsui::SpeedSheet *>(second->sheetDialog()), nullptr);
    EXPECT_TRUE(second->sheetDialog()->isVisible());
    EXPECT_TRUE(world.world.app.telemetry.steps.last().endsWith(u" downloads:speed"_qs));
    // Closing the sheet clears it.
    second->dismissSheet();
    EXPECT_FALSE(second->sheet().has_value());
}

TEST_F(DownloadsWindowTest, NewestFirstAndAChangedItemChangesItsRowOnly)
{
    DownloadsWindow window(world.services());
    const QUuid older = addQueued(u"https://example.com/one.zip"_qs);
    const QUuid newer = addQueued(u"https://example.com/two.zip"_qs);
    auto &visible = window.visibleItems();
    ASSERT_EQ(visible.rowCount(), 2);
    EXPECT_EQ(visible.item(visible.index(0, 0))->id, newer);
    EXPECT_EQ(visible.item(visible.index(1, 0))->id, older);
    EXPECT_FALSE(window.emptyState()->isVisibleTo(&window));

    // The spies start after both adds, so they count only what the pause causes. A reset would
    // make views drop their scroll position and current row, so a state change must arrive as
    // dataChanged.
    QSignalSpy resets(&visible, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&visible, &QAbstractItemModel::dataChanged);
    world.world.engine().pause(older);
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.mirror().item(older)->state == DownloadState::paused; }, 5000));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(changes.count(), 1);
    // Progress reports gather: several for a row reach the views later, as
    // one change of that row alone.
    changes.clear();
    const auto &items = world.mirror().items();
    // itemChanged takes a position in the mirror's list, which need not be the row in the view,
    // where the older item is at row 1.
    const qsizetype olderRow = std::find_if(items.cbegin(), items.cend(), [&](const auto &item) { return item.id == older; }) - items.cbegin();
    for (int i = 0; i < 3; ++i) {
        Q_EMIT world.mirror().itemChanged(olderRow);
    }
    // The signals above are delivered directly, so a model that passed each one on would already
    // have counted three here.
    EXPECT_EQ(changes.count(), 0);
    ASSERT_TRUE(changes.wait(5000));
    ASSERT_EQ(changes.count(), 1);
    // The first two arguments of dataChanged are the top left and bottom right of the changed
    // range; both being row 1 means row 0 was left alone.
    EXPECT_EQ(changes.first().at(0).value<QModelIndex>(), visible.index(1, 0));
    EXPECT_EQ(changes.first().at(1).value<QModelIndex>(), visible.index(1, 0));

    // The finished filter admits none of them: the empty state shows.
    window.setFilter(DownloadsFilter::finished());
    EXPECT_EQ(visible.rowCount(), 0);
    EXPECT_TRUE(window.emptyState()->isVisibleTo(&window));
    // Choosing in the sidebar marks the chosen entry only.
    int chosen = 0;
    for (const downloadsui::SidebarButton *button : window.sidebar()->buttons()) {
        chosen += button->isChosen() ? 1 : 0;
        if (button->entry().filter == DownloadsFilter::all()) {
            EXPECT_EQ(button->countText(), u"2"_qs);
        }
        if (button->entry().filter == DownloadsFilter::finished()) {
            EXPECT_TRUE(button->isChosen());
            // A count of nothing is shown as empty text, not as 0.
            EXPECT_EQ(button->countText(), QString());
        }
    }
    // The finished button was found chosen in the loop, so a total of one means no other button
    // is.
    EXPECT_EQ(chosen, 1);
}

TEST_F(DownloadsWindowTest, ARemovedSelectionShowsNoDetailsAndDisablesTheItemButtons)
{
    DownloadsWindow window(world.services());
    const QUuid id = addQueued(u"https://example.com/one.zip"_qs);
    window.select(id);
    EXPECT_TRUE(window.details()->isVisibleTo(&window));
    EXPECT_TRUE(window.pauseButton()->isEnabled());
    EXPECT_EQ(window.pauseButton()->symbol(), u"pause.fill"_qs);
    EXPECT_TRUE(window.removeButton()->isEnabled());

    // The toolbar pauses; the row's menu removes without touching the selection.
    window.togglePause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.mirror().item(id)->state == DownloadState::paused; }, 5000));
    // The symbol shows what a press would do next: pause for an active item, play for a paused
    // one.
    EXPECT_EQ(window.pauseButton()->symbol(), u"play.fill"_qs);
    // The item is read from the mirror again, because its menu is built from its present state,
    // which the pause has just changed.
    window.commands().run(entry(*world.mirror().item(id), MenuEntry::Command::remove), *world.mirror().item(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !world.mirror().item(id); }, 5000));
    // selection() keeps the bare id even when the item is gone, while selectedItem() looks it up
    // and comes back empty. The details and the buttons follow the latter.
    EXPECT_EQ(window.selection(), id);
    EXPECT_FALSE(window.selectedItem().has_value());
    EXPECT_FALSE(window.details()->isVisibleTo(&window));
    EXPECT_FALSE(window.pauseButton()->isEnabled());
    EXPECT_FALSE(window.removeButton()->isEnabled());
}

TEST_F(DownloadsWindowTest, CopyLinkMoveToQueueAndTheContextMenu)
{
    DownloadsWindow window(world.services());
    const QUrl media(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs);
    const QUuid id = world.world.engine().add(downloads::DownloadSource::api(media, u"video"_qs),
                                              QUrl::fromLocalFile(world.world.folder()),
                                              std::nullopt,
                                              u"main"_qs,
                                              std::nullopt,
                                              true);
    const QString night = world.world.engine().addQueue(u"Night & day"_qs);
    world.settle();
    // A copy taken while the item is still in the main queue. The moves and menus below use it as
    // it stands; only the mirror shows the new queue.
    const DownloadItem item = *world.mirror().item(id);
    window.commands().run(entry(item, MenuEntry::Command::copyLink), item);
    EXPECT_EQ(world.writer.text, media.toString());

    const MenuEntry move = entry(item, MenuEntry::Command::moveToQueue);
    // One line for each queue, main first and the new one second, so index 1 below is the night
    // queue.
    ASSERT_EQ(move.submenu.size(), 2);
    window.commands().run(move.submenu.at(1), item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.mirror().item(id)->queueID == night; }, 5000));

    // The menu on screen: one action per entry, "&" kept as a character.
    std::unique_ptr<QMenu> menu(window.itemMenu(item, &window));
    QStringList titles;
    for (QAction *action : menu->actions()) {
        titles.append(action->isSeparator() ? u"-"_qs : action->text());
    }
    EXPECT_EQ(titles,
              (QStringList { u"Pause"_qs, u"Copy link"_qs, u"Move to queue"_qs, u"-"_qs, u"Remove from list"_qs }));
    // Qt takes a single & in an action's text as the mark of a shortcut letter, so "Night & day"
    // must be doubled to be drawn as written. Action 2 is the move entry, and its second line is
    // the added queue.
    EXPECT_EQ(menu->actions().at(2)->menu()->actions().at(1)->text(), u"Night && day"_qs);
}

TEST_F(DownloadsWindowTest, OpenHandsOverOnlyAFinishedFileThatCannotRun)
{
    DownloadsWindow window(world.services());
    QDir().mkpath(world.world.folder());
    // Puts a real file on disk and then a completed item of the same name, so that open() meets
    // both a finished download and the permissions of its file.
    const auto finished = [&](const QString &name, QFileDevice::Permissions permissions) {
        QFile file(QDir(world.world.folder()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        file.setPermissions(permissions);
        return world.preview(name, DownloadState::completed);
    };
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const DownloadItem document = finished(u"notes.txt"_qs, readable);
    const DownloadItem script = finished(u"run.sh"_qs, readable | QFileDevice::ExeOwner);
    EXPECT_TRUE(window.commands().open(document));
    EXPECT_FALSE(window.commands().open(script));
    // Comparing the whole list shows that the script was never handed to the opener, beyond open()
    // having returned false.
    EXPECT_EQ(world.opener.opened, QList<QUrl> { document.fileURL() });
    // A download not finished opens nothing.
    EXPECT_FALSE(window.commands().open(world.preview(u"part.bin"_qs, DownloadState::running)));

    window.commands().run(entry(document, MenuEntry::Command::reveal), document);
    // The outer list holds the calls and the inner one the files of a call: one reveal of one
    // file.
    EXPECT_EQ(world.fileManager.revealed, QList<QList<QUrl>> { { document.fileURL() } });
}

TEST_F(DownloadsWindowTest, TheSidebarAddsAndRunsQueues)
{
    DownloadsWindow window(world.services());
    window.sidebar()->addQueueButton()->click();
    world.settle();
    ASSERT_EQ(world.mirror().queues().size(), 2);
    const downloads::DownloadQueue added = world.mirror().queues().at(1);
    EXPECT_EQ(added.name, u"New queue"_qs);
    EXPECT_TRUE(added.running);
    // If the running queue offered no stop entry, nothing would run here and the check on running
    // below would fail.
    for (const MenuEntry &line : DownloadCommands::queueMenu(added)) {
        if (line.command == MenuEntry::Command::stopQueue) {
            window.commands().runQueue(line);
        }
    }
    world.settle();
    // Read from the mirror again, since `added` is a copy from before the stop and still says
    // running.
    EXPECT_FALSE(world.mirror().queues().at(1).running);
    // The menu has the window as parent but is owned here. Declared after the window, it is
    // deleted first and takes itself off the window's children, so it is not deleted twice.
    std::unique_ptr<QMenu> menu(window.sidebar()->queueMenu(world.mirror().queues().at(1), &window));
    menu->actions().at(1)->trigger();
    // Triggering the second action opens the sheet for this very queue, so its id has to match,
    // not just the kind of sheet.
    EXPECT_EQ(window.sheet(), DownloadsSheet::schedule(added.id));
    window.dismissSheet();
    menu->actions().at(2)->trigger();
    world.settle();
    EXPECT_EQ(world.mirror().queues().size(), 1);
}

TEST_F(DownloadsWindowTest, AnOpenQueueMenuOutlivesChangesAndActsOnItsQueue)
{
    DownloadsWindow window(world.services());
    window.show();
    const QString night = world.world.engine().addQueue(u"Night"_qs);
    const QUuid id = addQueued(u"https://example.com/one.zip"_qs);
    // Looks the button up anew on each call, because the sidebar replaces its buttons when
    // downloads change and a kept pointer would go stale.
    const auto line = [&] {
        const QList<downloadsui::SidebarButton *> buttons = window.sidebar()->buttons();
        const auto found = std::find_if(buttons.begin(), buttons.end(), [&](const auto *button) {
            return button->entry().queue && button->entry().queue->id == night;
        });
        return found == buttons.end() ? nullptr : *found;
    };
    ASSERT_NE(line(), nullptr);
    // Emitting the signal stands in for a right click and reaches the same handler without needing
    // a real mouse position.
    Q_EMIT line()->customContextMenuRequested(QPoint(4, 4));
    // The menu is found among the sidebar's descendants. It has to survive the replacement of the
    // button it was opened from, which the QPointer below will tell.
    QMenu *menu = window.sidebar()->findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    const QPointer<QMenu> open(menu);

    // Downloads change state and the sidebar's lines are made anew.
    downloadsui::SidebarButton *before = line();
    world.world.engine().pause(id);
    // The old button may be deleted by now, so its pointer is only compared and never followed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return line() != before && line() != nullptr; }, 5000));
    world.world.engine().resume(id);
    world.settle();
    ASSERT_FALSE(open.isNull());
    EXPECT_TRUE(open->isVisible());

    // Its first entry stops the queue it was opened for, and only that one.
    const bool mainRunning = world.mirror().queues().at(0).running;
    open->actions().first()->trigger();
    world.settle();
    const auto queues = world.mirror().queues();
    EXPECT_EQ(queues.at(0).running, mainRunning);
    EXPECT_FALSE(queues.at(1).running);
    open->close();
}

TEST_F(DownloadsWindowTest, DetailsFollowTheSelectionTheListShows)
{
    DownloadsWindow window(world.services());
    const DownloadItem done = world.preview(u"done.zip"_qs, DownloadState::completed);
    window.select(done.id);
    EXPECT_TRUE(window.details()->isVisibleTo(&window));
    struct Case {
        DownloadsFilter filter;
        bool shown;
    };
    // The item is finished and not in the queue "other", so two filters hide it and two show it.
    // They alternate, so each showing case also proves that the details return after being hidden.
    const Case cases[] = {
        { DownloadsFilter::unfinished(), false },
        { DownloadsFilter::finished(), true },
        { DownloadsFilter::forQueue(u"other"_qs), false },
        { DownloadsFilter::all(), true },
    };
    for (const Case &c : cases) {
        window.setFilter(c.filter);
        EXPECT_EQ(window.details()->isVisibleTo(&window), c.shown);
        EXPECT_EQ(window.selectedItem().has_value(), c.shown);
        EXPECT_EQ(window.removeButton()->isEnabled(), c.shown);
        // The selection itself is kept for when it shows again.
        EXPECT_EQ(window.selection(), done.id);
    }
}

TEST_F(DownloadsWindowTest, ANameFromOutsideShowsWithoutItsHiddenCharacters)
{
    DownloadsWindow window(world.services());
    // As a store written before names were cleaned may hold it.
    world.preview(u"invoice\u202Efdp.desktop"_qs, DownloadState::paused);
    ASSERT_EQ(window.visibleItems().rowCount(), 1);
    // U+202E makes the text after it display from right to left, so the stored name would look
    // like invoicepotksed.pdf. The display text drops that character and keeps the others in
    // order, which leaves the real ending in sight.
    EXPECT_EQ(window.visibleItems().index(0, 0).data(Qt::DisplayRole).toString(), u"invoicefdp.desktop"_qs);
}
