// The downloads window's logic without a window: the sidebar's entries and
// counts, the filters, the menus and the toolbar, and the row's texts and
// bar.

#include "downloads/downloadcommands.h"
#include "downloads/downloadsfilter.h"
#include "downloads/downloadtexts.h"

#include "localisation/l10n.h"
#include "ui/palette.h"
#include "support/languagescope.h"

#include <gtest/gtest.h>

using namespace ostrel;
using downloads::DownloadCategory;
using downloads::DownloadItem;
using downloads::DownloadQueue;
using downloads::DownloadSegment;
using downloads::DownloadState;
using downloadsui::DownloadCommands;
using downloadsui::DownloadsFilter;
using downloadsui::DownloadsSheet;
using downloadsui::DownloadTexts;
using downloadsui::MenuEntry;
using downloadsui::SidebarEntry;
using Command = MenuEntry::Command;

namespace {

// Sizes, speed and segments keep the defaults of make(). The tests for an unknown size rely on
// this, so a default size set here would break them.
DownloadItem item(DownloadState state, DownloadCategory category, const QString &queue = QStringLiteral("main"))
{
    DownloadItem made = DownloadItem::make(downloads::DownloadSource::direct(QUrl(QStringLiteral("https://example.com/a"))),
                                           QStringLiteral("a.bin"),
                                           QStringLiteral("/tmp"));
    made.state = state;
    made.category = category;
    made.queueID = queue;
    return made;
}

DownloadQueue queue(const QString &id, const QString &name, bool running = true)
{
    DownloadQueue made = DownloadQueue::make(id, name);
    made.running = running;
    return made;
}

// Only the top level is listed: a submenu shows up as its own title, and its entries have to be
// checked apart. Separators become "-" so that their places are compared too.
QStringList commands(const QList<MenuEntry> &menu)
{
    QStringList names;
    for (const MenuEntry &entry : menu) {
        names.append(entry.command == Command::separator ? QStringLiteral("-") : entry.title);
    }
    return names;
}

class DownloadsWindowLogic : public ::testing::Test {
protected:
    // The titles compared below are the English ones, so the language is fixed for as long as each
    // test runs and does not depend on the machine.
    test::LanguageScope english { localisation::L10n::Language::en };
};

} // namespace

TEST_F(DownloadsWindowLogic, SidebarEntriesAndCounts)
{
    // Three items are unfinished (failed, paused, running) and two are completed. Three are videos
    // and two are music; three lie in "main" and two in "q2".
    const QList<DownloadItem> items {
        item(DownloadState::failed, DownloadCategory::video),
        item(DownloadState::paused, DownloadCategory::video, QStringLiteral("q2")),
        item(DownloadState::completed, DownloadCategory::video, QStringLiteral("q2")),
        item(DownloadState::running, DownloadCategory::music),
        item(DownloadState::completed, DownloadCategory::music),
    };
    // The main queue is "Main queue" whatever its stored name.
    const QList<DownloadQueue> queues { queue(QStringLiteral("main"), QStringLiteral("Stored"), false),
                                        queue(QStringLiteral("q2"), QStringLiteral("<b>Night</b>")) };
    // The counts follow two rules. A category counts its completed items too, so Video has 3. A
    // queue counts only unfinished ones: "main" holds three items but shows 2, and "q2" holds two
    // but shows 1. The queue's symbol tells whether it runs, so the stopped main queue has the
    // pause sign.
    const QList<SidebarEntry> entries = downloadsui::sidebarEntries(items, queues);
    QStringList shown;
    for (const SidebarEntry &entry : entries) {
        // Symbol, title and count are joined into one string, so that a failure shows the whole
        // list at once. The headings have no symbol and a count of 0.
        shown.append(entry.symbol + u'|' + entry.title + u'|' + QString::number(entry.count));
    }
    EXPECT_EQ(shown,
              (QStringList {
                  u"tray.full|All downloads|5"_qs,
                  u"arrow.down.circle|Unfinished|3"_qs,
                  u"checkmark.circle|Finished|2"_qs,
                  u"|Categories|0"_qs,
                  u"film|Video|3"_qs,
                  u"music.note|Music|2"_qs,
                  u"doc.text|Documents|0"_qs,
                  u"app.badge|Programs|0"_qs,
                  u"archivebox|Compressed|0"_qs,
                  u"photo|Images|0"_qs,
                  u"tray|General|0"_qs,
                  u"|Queues|0"_qs,
                  u"pause.circle|Main queue|2"_qs,
                  u"play.circle|<b>Night</b>|1"_qs,
              }));
    EXPECT_EQ(entries.last().filter, DownloadsFilter::forQueue(u"q2"_qs));
    // Index 4 is Video: three fixed entries and the "Categories" heading come before it.
    EXPECT_EQ(entries.at(4).filter, DownloadsFilter::forCategory(DownloadCategory::video));
}

TEST_F(DownloadsWindowLogic, FiltersAndSheetIds)
{
    struct Case {
        DownloadsFilter filter;
        DownloadState state;
        bool matches;
    };
    // Each case is tried on a video in "main", so the music filter and the one for "gone" fail
    // whatever the state. The filter of a queue matches a completed item, although the sidebar's
    // count for that queue leaves it out.
    const Case cases[] = {
        { DownloadsFilter::all(), DownloadState::completed, true },
        { DownloadsFilter::unfinished(), DownloadState::failed, true },
        { DownloadsFilter::unfinished(), DownloadState::paused, true },
        { DownloadsFilter::unfinished(), DownloadState::completed, false },
        { DownloadsFilter::finished(), DownloadState::completed, true },
        { DownloadsFilter::finished(), DownloadState::failed, false },
        { DownloadsFilter::forCategory(DownloadCategory::video), DownloadState::completed, true },
        { DownloadsFilter::forCategory(DownloadCategory::music), DownloadState::queued, false },
        { DownloadsFilter::forQueue(u"main"_qs), DownloadState::completed, true },
        { DownloadsFilter::forQueue(u"gone"_qs), DownloadState::queued, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.filter.matches(item(c.state, DownloadCategory::video)), c.matches) << int(c.filter.kind) << int(c.state);
    }
    // Two filters of the same kind still differ by their queue, which the sidebar needs to tell
    // its queue entries apart.
    EXPECT_NE(DownloadsFilter::forQueue(u"a"_qs), DownloadsFilter::forQueue(u"b"_qs));
    EXPECT_EQ(downloadsui::breadcrumbDetail(DownloadsSheet::add()), u"add"_qs);
    EXPECT_EQ(downloadsui::breadcrumbDetail(DownloadsSheet::schedule(u"main"_qs)), u"smain"_qs);
    // The id goes in after an "s", in lower case and without its dash: "A1-B2" becomes "sa1b2". No
    // open sheet gives an empty string.
    EXPECT_EQ(downloadsui::breadcrumbDetail(DownloadsSheet::schedule(u"A1-B2"_qs)), u"sa1b2"_qs);
    EXPECT_EQ(downloadsui::breadcrumbDetail(DownloadsSheet::playlist()), u"pl"_qs);
    EXPECT_EQ(downloadsui::breadcrumbDetail(std::nullopt), QString());
}

TEST_F(DownloadsWindowLogic, ToolbarFollowsTheSelection)
{
    struct Case {
        std::optional<DownloadState> state;
        QString symbol;
        bool pause;
        bool remove;
    };
    // The symbol shows what a press would do: pause for the three states that are waiting or at
    // work, play for the others. A completed item can only be removed, and with nothing selected
    // both buttons are off.
    const Case cases[] = {
        { std::nullopt, u"play.fill"_qs, false, false },
        { DownloadState::queued, u"pause.fill"_qs, true, true },
        { DownloadState::connecting, u"pause.fill"_qs, true, true },
        { DownloadState::running, u"pause.fill"_qs, true, true },
        { DownloadState::paused, u"play.fill"_qs, true, true },
        { DownloadState::failed, u"play.fill"_qs, true, true },
        { DownloadState::completed, u"play.fill"_qs, false, true },
    };
    for (const Case &c : cases) {
        const auto state = DownloadCommands::toolbarState(c.state ? std::optional(item(*c.state, DownloadCategory::general))
                                                                  : std::nullopt);
        EXPECT_EQ(state.pauseSymbol, c.symbol);
        EXPECT_EQ(state.pauseEnabled, c.pause);
        EXPECT_EQ(state.removeEnabled, c.remove);
    }
}

TEST_F(DownloadsWindowLogic, TheThreeMenuShapes)
{
    const QList<DownloadQueue> queues { queue(u"main"_qs, u"Renamed"_qs), queue(u"q2"_qs, u"Night"_qs) };
    // These four entries end each item menu. Only a completed item has one more after them, for
    // deleting the file as well.
    const QStringList tail { u"Copy link"_qs, u"Move to queue"_qs, u"-"_qs, u"Remove from list"_qs };
    EXPECT_EQ(commands(DownloadCommands::itemMenu(item(DownloadState::completed, DownloadCategory::general), queues)),
              QStringList({ u"Open"_qs, u"Show in File Manager"_qs }) + tail + QStringList { u"Remove and delete the file"_qs });
    for (const DownloadState state : { DownloadState::queued, DownloadState::connecting, DownloadState::running }) {
        EXPECT_EQ(commands(DownloadCommands::itemMenu(item(state, DownloadCategory::general), queues)),
                  QStringList { u"Pause"_qs } + tail);
    }
    for (const DownloadState state : { DownloadState::paused, DownloadState::failed }) {
        EXPECT_EQ(commands(DownloadCommands::itemMenu(item(state, DownloadCategory::general), queues)),
                  QStringList({ u"Resume"_qs, u"Start now"_qs }) + tail);
    }
    // "Move to queue" lists every queue, "Main queue" first under its own title.
    const QList<MenuEntry> menu = DownloadCommands::itemMenu(item(DownloadState::paused, DownloadCategory::general), queues);
    // Index 3 in the menu of a paused item: "Resume", "Start now" and "Copy link" come first.
    const MenuEntry &move = menu.at(3);
    ASSERT_EQ(move.submenu.size(), 2);
    // The stored name "Renamed" is not shown for the main queue, while other queues keep their own
    // names.
    EXPECT_EQ(move.submenu.at(0).title, u"Main queue"_qs);
    EXPECT_EQ(move.submenu.at(0).queueID, u"main"_qs);
    EXPECT_EQ(move.submenu.at(1).title, u"Night"_qs);

    // The running flag decides between "Stop queue" and "Start queue". The menu of "main" has no
    // entry for removing it.
    EXPECT_EQ(commands(DownloadCommands::queueMenu(queue(u"main"_qs, u"x"_qs, true))),
              (QStringList { u"Stop queue"_qs, u"Schedule…"_qs }));
    EXPECT_EQ(commands(DownloadCommands::queueMenu(queue(u"q2"_qs, u"x"_qs, false))),
              (QStringList { u"Start queue"_qs, u"Schedule…"_qs, u"Remove queue"_qs }));
}

TEST_F(DownloadsWindowLogic, StateSpeedTimeAndSizeTexts)
{
    // The hours appear from 3600 seconds on, and the minutes then get two digits. Hours are not
    // turned into days: 90061 s is 25 hours, 1 minute and 1 second.
    EXPECT_EQ(DownloadTexts::remainingTimeText(59), u"0:59"_qs);
    EXPECT_EQ(DownloadTexts::remainingTimeText(75), u"1:15"_qs);
    EXPECT_EQ(DownloadTexts::remainingTimeText(3599), u"59:59"_qs);
    EXPECT_EQ(DownloadTexts::remainingTimeText(3600), u"1:00:00"_qs);
    EXPECT_EQ(DownloadTexts::remainingTimeText(90061), u"25:01:01"_qs);

    DownloadItem running = item(DownloadState::running, DownloadCategory::video);
    // 12.5 of 40.2 million bytes is 31.09 %, shown as 31 %. The 27.7 million bytes left, at 2.5
    // million a second, take about 11 s. Divided by 1048576, the sizes are 11.92 and 38.34 MiB and
    // the speed is 2.38 MiB/s.
    running.totalBytes = 40'200'000;
    running.receivedBytes = 12'500'000;
    running.bytesPerSecond = 2'500'000.7;
    EXPECT_EQ(DownloadTexts::stateText(running), u"31%"_qs);
    // Sizes and speeds in the units of the speed limit, powers of 1024.
    EXPECT_EQ(DownloadTexts::speedText(running), u"2.4 MiB/s"_qs);
    EXPECT_EQ(DownloadTexts::timeLeftText(running), u"0:11"_qs);
    EXPECT_EQ(DownloadTexts::sizesText(running), u"11.9 MiB / 38.3 MiB"_qs);

    // At 1 B/s a speed, no time left; unknown size: the bytes alone.
    DownloadItem slow = running;
    slow.bytesPerSecond = 1;
    EXPECT_EQ(DownloadTexts::speedText(slow), u"1 B/s"_qs);
    EXPECT_EQ(DownloadTexts::timeLeftText(slow), std::nullopt);
    slow.totalBytes = -1;
    // The speed is raised again so that the missing time can only come from the unknown size and
    // not from the slow speed tested before.
    slow.bytesPerSecond = 500;
    EXPECT_EQ(DownloadTexts::timeLeftText(slow), std::nullopt);
    EXPECT_EQ(DownloadTexts::sizesText(slow), u"11.9 MiB"_qs);

    // Paused: no speed even with a last value; a speed past 64 bits: none.
    DownloadItem paused = running;
    // The copy keeps its 2.5 million bytes a second, so the state alone has to suppress the speed.
    paused.state = DownloadState::paused;
    EXPECT_EQ(DownloadTexts::speedText(paused), std::nullopt);
    EXPECT_EQ(DownloadTexts::stateText(paused), u"Paused"_qs);
    DownloadItem wild = running;
    // Converting a double outside the range of an integer type is undefined in C++, so such a
    // value has to be caught before any conversion.
    wild.bytesPerSecond = std::numeric_limits<double>::infinity();
    EXPECT_EQ(DownloadTexts::speedText(wild), std::nullopt);

    DownloadItem failed = item(DownloadState::failed, DownloadCategory::video);
    EXPECT_EQ(DownloadTexts::stateText(failed), u"Failed"_qs);
    // An error message takes the place of the plain "Failed" and comes through as it is, with its
    // markup neither removed nor escaped.
    failed.errorMessage = u"<b>Server</b> said no"_qs;
    EXPECT_EQ(DownloadTexts::stateText(failed), u"<b>Server</b> said no"_qs);
    EXPECT_EQ(DownloadTexts::stateText(item(DownloadState::queued, DownloadCategory::video)), u"Waiting"_qs);
}

TEST_F(DownloadsWindowLogic, SizesAndSpeedsInTheUnitsOfTheSpeedLimit)
{
    // A negative size counts as 0. The unit is chosen from the bytes before rounding, so one byte
    // less than 1 MiB reads 1024 KiB and not 1.0 MiB. Small values keep one decimal, as in 20.0,
    // while 128 and 977 (from 976.56) are whole. TiB is the largest unit, so the last case reads
    // 3072 TiB. The LL suffix keeps the large products from overflowing an int.
    const struct {
        qint64 bytes;
        const char16_t *text;
    } cases[] = {
        { -5, u"0 B" },
        { 1023, u"1023 B" },
        { 1024, u"1.0 KiB" },
        { 1000 * 1000, u"977 KiB" },
        { 128 * 1024, u"128 KiB" },
        { 1024 * 1024 - 1, u"1024 KiB" },
        { 1024 * 1024, u"1.0 MiB" },
        { 20480LL * 1024, u"20.0 MiB" },
        { 5LL * 1024 * 1024 * 1024, u"5.0 GiB" },
        { 3LL * 1024 * 1024 * 1024 * 1024 * 1024, u"3072 TiB" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DownloadTexts::sizeText(c.bytes), QString::fromUtf16(c.text)) << c.bytes;
        // A rate is the text of the size with "/s" after it, so both follow the same rounding.
        EXPECT_EQ(DownloadTexts::rateText(c.bytes), QString::fromUtf16(c.text) + u"/s") << c.bytes;
    }
}

TEST_F(DownloadsWindowLogic, SegmentBarRectangles)
{
    // The bar starts at 10 and not at 0, so that a result that forgets the offset shows up. With
    // 200 units for 1000 bytes, each byte takes 0.2.
    const QRectF bar(10, 0, 200, 6);
    DownloadItem segmented = item(DownloadState::running, DownloadCategory::video);
    segmented.totalBytes = 1000;
    // A segment gives its first and last byte, both included, and how many bytes of it have
    // arrived. The first one fills 250 × 0.2 = 50 units from the bar's start. The second starts at
    // 500 × 0.2 = 100 and fills 20.
    segmented.segments = { DownloadSegment { 0, 499, 250 }, DownloadSegment { 500, 999, 100 } };
    DownloadItem single = segmented;
    single.segments.resize(1);
    // Differs from the 250 bytes of the remaining segment, so the test can tell which of the two
    // is drawn: 300 bytes give 60 units, 250 would give 50.
    single.receivedBytes = 300;
    single.state = DownloadState::failed;
    // The file starts at the bar's leading edge: the right in Arabic.
    const struct {
        Qt::LayoutDirection direction;
        // From right to left the places are measured back from the right edge at 210: the first
        // segment starts at 210 - 50 = 160, the second at 210 - 100 - 20 = 90, and the single fill
        // at 210 - 60 = 150.
        QList<QRectF> segments;
        QRectF progress;
    } cases[] = {
        { Qt::LeftToRight, { QRectF(10, 0, 50, 6), QRectF(110, 0, 20, 6) }, QRectF(10, 0, 60, 6) },
        { Qt::RightToLeft, { QRectF(160, 0, 50, 6), QRectF(90, 0, 20, 6) }, QRectF(150, 0, 60, 6) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.direction == Qt::RightToLeft ? "right to left" : "left to right");
        DownloadTexts::BarFill fill = DownloadTexts::barFill(segmented, bar, c.direction);
        EXPECT_TRUE(fill.segmented);
        EXPECT_EQ(fill.rects, c.segments);

        // One segment: one fill of the progress; a failed one is gold.
        fill = DownloadTexts::barFill(single, bar, c.direction);
        EXPECT_FALSE(fill.segmented);
        EXPECT_EQ(fill.rects, QList<QRectF> { c.progress });
        EXPECT_EQ(fill.color, ui::Palette::gold());

        // Unknown size: empty while running, full once completed.
        DownloadItem unknown = item(DownloadState::running, DownloadCategory::video);
        // Even an empty bar has one rectangle, of width 0, so first() has something to return.
        EXPECT_EQ(DownloadTexts::barFill(unknown, bar, c.direction).rects.first().width(), 0);
        unknown.state = DownloadState::completed;
        // A completed item fills the bar by its state alone, as there is no size to work out a
        // share from.
        EXPECT_EQ(DownloadTexts::barFill(unknown, bar, c.direction).rects.first(), bar);
    }
}
