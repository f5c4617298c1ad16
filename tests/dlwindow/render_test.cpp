// The window with downloads in every state, and each sheet, in English and
// Arabic: names, bars, addresses and digests stay left to right while the
// rest mirrors. The pictures go to <build>/test-renders for review.

#include "dlwindowworld.h"

#include "downloads/adddownloadssheet.h"
#include "downloads/downloaddetails.h"
#include "downloads/downloadlistmodel.h"
#include "downloads/downloadrowdelegate.h"
#include "downloads/downloadssidebar.h"
#include "downloads/downloadtexts.h"
#include "downloads/playlistsheet.h"
#include "downloads/schedulesheet.h"
#include "downloads/speedsheet.h"
#include "support/languagescope.h"
#include "support/linecontrols.h"
#include "ui/darkstyle.h"
#include "ui/greencheckbox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrel;
using namespace ostrel::test;
using downloads::DownloadItem;
using downloads::DownloadState;
using localisation::L10n;

namespace {

void save(QWidget &widget, const QString &name)
{
    const QString folder = QStringLiteral(OSTREL_RENDER_DIR);
    QDir().mkpath(folder);
    const QImage image = widget.grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(folder + u"/dlwindow-" + name + u".png"));
}

// Every shown button of `sheet` has the width its words need.
void expectWholeButtons(QWidget &sheet)
{
    for (const QAbstractButton *button : sheet.findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(&sheet) && !button->text().isEmpty()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
    }
}

// The lit columns of `area` in `image` (text drawn light on the dark
// panels), from the first lit column to the last: how much light each holds.
QList<int> inkProfile(const QImage &image, const QRect &area)
{
    QList<int> columns;
    for (int x = area.left(); x <= area.right(); ++x) {
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            ink += std::max(0, QColor(image.pixel(x, y)).lightness() - 90);
        }
        columns.append(ink);
    }
    while (!columns.isEmpty() && columns.first() == 0) {
        columns.removeFirst();
    }
    while (!columns.isEmpty() && columns.last() == 0) {
        columns.removeLast();
    }
    return columns;
}

// How far apart two ink profiles are, column by column (a missing column
// counts as dark).
int profileDistance(const QList<int> &a, const QList<int> &b)
{
    int distance = 0;
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        distance += std::abs(a.value(i) - b.value(i));
    }
    return distance;
}

// `text` drawn as a field of `font` draws it: light on dark, left to right.
QList<int> textProfile(const QString &text, const QFont &font)
{
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, text);
    }
    return inkProfile(image, image.rect());
}

class DownloadsRender : public ::testing::TestWithParam<L10n::Language> {
protected:
    QString suffix() const { return GetParam() == L10n::Language::ar ? u"ar"_qs : u"en"_qs; }
    Qt::LayoutDirection direction() const { return GetParam() == L10n::Language::ar ? Qt::RightToLeft : Qt::LeftToRight; }

    // One download in each state, the running one in four segments.
    QUuid fill()
    {
        world.preview(u"holiday-video.mp4"_qs, DownloadState::queued);
        world.preview(u"album.zip"_qs, DownloadState::connecting);
        DownloadItem running = DownloadItem::make(
            downloads::DownloadSource::direct(QUrl(u"https://example.com/very/long/path/to/the/setup-installer.iso"_qs)),
            u"setup-installer.iso"_qs,
            world.world.folder());
        running.state = DownloadState::running;
        running.totalBytes = 4000;
        running.receivedBytes = 1900;
        running.bytesPerSecond = 250;
        running.resumable = true;
        running.segments = { { 0, 999, 900 }, { 1000, 1999, 400 }, { 2000, 2999, 600 }, { 3000, 3999, 0 } };
        world.world.engine().addPreview(running);
        world.preview(u"report.pdf"_qs, DownloadState::paused);
        DownloadItem failed = world.preview(u"photo.png"_qs, DownloadState::failed);
        failed.errorMessage = u"<b>The server refused</b>"_qs;
        world.world.engine().addPreview(failed);
        DownloadItem done = world.preview(u"song.mp3"_qs, DownloadState::completed);
        done.sha256 = u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"_qs;
        world.world.engine().addPreview(done);
        world.settle();
        return running.id;
    }

    DownloadsWindowWorld world;
};

} // namespace

TEST_P(DownloadsRender, TheWindowWithEveryState)
{
    LanguageScope language(GetParam());
    const QUuid running = fill();
    downloadsui::DownloadsWindow window(world.services());
    window.select(running);
    window.show();
    world.settle();
    EXPECT_EQ(window.layoutDirection(), direction());
    EXPECT_EQ(window.visibleItems().rowCount(), 6);
    // The details' address, folder, bars and digest run left to right.
    const downloadsui::DownloadDetails *details = window.details();
    ASSERT_TRUE(details->isVisible());
    EXPECT_EQ(details->sourceLabel()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(details->sourceLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(details->segmentRow()->isVisible());
    // One bar per connection, the first at the leading edge, each filling
    // from it: the second connection has 40 % of its part.
    const QList<QProgressBar *> bars = details->segmentRow()->findChildren<QProgressBar *>();
    ASSERT_EQ(bars.size(), 4);
    const auto leftOf = [&](const QProgressBar *bar) { return bar->mapTo(&window, QPoint()).x(); };
    EXPECT_EQ(leftOf(bars.at(0)) < leftOf(bars.at(1)), direction() == Qt::LeftToRight);
    QRect barArea;
    const QImage shown = renderInWindow(*bars.at(1), &barArea);
    EXPECT_TRUE(startsAtLeadingEdge(shown, barArea, direction(), 2));
    EXPECT_EQ(details->connectionsLabel()->text(), L10n::text(u"dm.connections", u"4"_qs));
    save(window, u"window-"_qs + suffix());

    // The finished row's digest.
    window.select(window.visibleItems().item(window.visibleItems().index(0, 0))->id);
    EXPECT_TRUE(details->digestLabel()->isVisible());
    EXPECT_EQ(details->digestLabel()->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(details->digestLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    save(window, u"window-done-"_qs + suffix());
}

TEST_P(DownloadsRender, ARowFillsItsBarFromTheLeadingEdge)
{
    LanguageScope language(GetParam());
    DownloadItem item = DownloadItem::make(downloads::DownloadSource::direct(QUrl(u"https://example.com/a"_qs)),
                                           u"archive (2).tar.gz"_qs,
                                           u"/tmp"_qs);
    item.state = DownloadState::running;
    item.totalBytes = 100;
    item.segments = { { 0, 49, 50 }, { 50, 99, 0 } };
    item.receivedBytes = 50;
    QImage image(400, downloadsui::DownloadRowDelegate::rowHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        downloadsui::DownloadRowDelegate::paintRow(painter, image.rect(), item, true, direction());
    }
    QDir().mkpath(QStringLiteral(OSTREL_RENDER_DIR));
    image.save(QStringLiteral(OSTREL_RENDER_DIR) + u"/dlwindow-row-" + suffix() + u".png");
    // The first half of the file has arrived: the bar's green lies in the
    // leading half of the text column, the right one in Arabic (the icon,
    // green too, stands outside the column).
    using Delegate = downloadsui::DownloadRowDelegate;
    const int columnWidth = image.width() - 2 * Delegate::padding - Delegate::iconWidth - 12;
    const int columnLeft = direction() == Qt::RightToLeft ? Delegate::padding : Delegate::padding + Delegate::iconWidth + 12;
    const int middle = columnLeft + columnWidth / 2;
    int greenLeft = 0;
    int greenRight = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = columnLeft + 2; x < columnLeft + columnWidth - 2; ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.green() > 180 && colour.red() < 90) {
                ++(x < middle ? greenLeft : greenRight);
            }
        }
    }
    EXPECT_GT(direction() == Qt::RightToLeft ? greenRight : greenLeft, 50);
    EXPECT_EQ(direction() == Qt::RightToLeft ? greenLeft : greenRight, 0);
}

// The state text starts at the row's leading edge (the right in Arabic) and
// the sizes end at the trailing one: the status line is not bunched up on
// one side.
TEST_P(DownloadsRender, TheStatusLineRunsFromTheLeadingEdge)
{
    LanguageScope language(GetParam());
    DownloadItem item = DownloadItem::make(downloads::DownloadSource::direct(QUrl(u"https://example.com/a"_qs)),
                                           u"notes.txt"_qs,
                                           u"/tmp"_qs);
    item.state = DownloadState::paused;
    item.totalBytes = 100;
    item.receivedBytes = 50;
    item.segments = { { 0, 99, 50 } };
    using Delegate = downloadsui::DownloadRowDelegate;
    QImage image(500, Delegate::rowHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        Delegate::paintRow(painter, image.rect(), item, false, direction());
    }
    const QRectF bar = Delegate::barRect(image.rect());
    const int columnLeft = direction() == Qt::RightToLeft ? Delegate::padding : int(bar.left());
    const int columnRight = columnLeft + int(bar.width());
    // The text of the status line, below the bar: its leftmost and rightmost
    // lit pixels.
    int first = image.width();
    int last = -1;
    for (int y = int(bar.bottom()) + 2; y < image.height() - 2; ++y) {
        for (int x = columnLeft; x < columnRight; ++x) {
            if (QColor(image.pixel(x, y)).lightness() > 80) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    ASSERT_LT(first, last);
    EXPECT_LT(first - columnLeft, 12) << "nothing at the left end of the status line";
    EXPECT_LT(columnRight - last, 12) << "nothing at the right end of the status line";
    // Both texts are there, with a gap between them wider than any word's.
    int longestDark = 0;
    int dark = 0;
    for (int x = first; x <= last; ++x) {
        bool lit = false;
        for (int y = int(bar.bottom()) + 2; y < image.height() - 2 && !lit; ++y) {
            lit = QColor(image.pixel(x, y)).lightness() > 80;
        }
        dark = lit ? 0 : dark + 1;
        longestDark = std::max(longestDark, dark);
    }
    EXPECT_GT(longestDark, 100);
}

TEST_P(DownloadsRender, EverySheet)
{
    LanguageScope language(GetParam());
    QWidget parent;
    const auto services = world.services().sheets;
    world.world.clipboard.copy(u"have a look at https://example.com/files/setup.zip today"_qs);
    downloadsui::DownloadsWindow window(world.services());
    EXPECT_EQ(window.pasteboardLink(), u"https://example.com/files/setup.zip"_qs);

    downloadsui::AddDownloadsSheet add(services, world.mirror().queues(), window.pasteboardLink(), &parent);
    EXPECT_EQ(add.textField()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(add.layoutDirection(), direction());
    EXPECT_EQ(add.linkCount(), 1);
    add.show();
    save(add, u"add-"_qs + suffix());
    expectWholeButtons(add);

    downloadsui::PlaylistSheet playlist(services, &parent);
    playlist.setLink(u"https://www.youtube.com/playlist?list=PL1"_qs);
    playlist.show();
    save(playlist, u"playlist-"_qs + suffix());
    expectWholeButtons(playlist);

    world.world.engine().updateQueue(u"main"_qs, [](downloads::DownloadQueue &queue) { queue.startAt = 90; });
    world.settle();
    downloadsui::ScheduleSheet schedule(*world.world.centre, u"main"_qs, &parent);
    EXPECT_EQ(schedule.startTime()->layoutDirection(), Qt::LeftToRight);
    schedule.show();
    save(schedule, u"schedule-"_qs + suffix());
    expectWholeButtons(schedule);

    downloadsui::SpeedSheet speed(*world.world.centre, &parent);
    EXPECT_EQ(speed.layoutDirection(), direction());
    speed.show();
    save(speed, u"speed-"_qs + suffix());
    expectWholeButtons(speed);
    // The limit slider grows from the leading edge, as every slider, in
    // the application's look.
    ui::DarkStyle::install();
    speed.slider()->setValue(speed.slider()->maximum() / 4);
    QRect sliderArea;
    const QImage shown = renderInWindow(*speed.slider(), &sliderArea);
    EXPECT_TRUE(startsAtLeadingEdge(shown, sliderArea, direction()));

    // Cancel stands as tall as the main button beside it.
    for (QWidget *sheet : std::initializer_list<QWidget *> { &add, &playlist, &schedule }) {
        int rows = 0;
        EXPECT_TRUE(buttonRowsShareOneHeight(*sheet, &rows)) << sheet->objectName().toStdString();
        EXPECT_GE(rows, 1) << sheet->objectName().toStdString();
    }
}

// A schedule's times read as times, hours first, in both languages; the
// arrows stand on the side the language's fields keep them, the left in
// Arabic.
TEST_P(DownloadsRender, ScheduleTimesReadHoursFirst)
{
    LanguageScope language(GetParam());
    QWidget parent;
    world.world.engine().updateQueue(u"main"_qs, [](downloads::DownloadQueue &queue) { queue.startAt = 120; });
    world.settle();
    downloadsui::ScheduleSheet schedule(*world.world.centre, u"main"_qs, &parent);
    schedule.stopBox()->setChecked(true);
    schedule.show();
    QCoreApplication::processEvents();
    const struct {
        QTimeEdit *field;
        QString time;
        QString reversed;
    } fields[] = {
        { schedule.startTime(), u"02:00"_qs, u"00:02"_qs },
        { schedule.stopTime(), u"07:00"_qs, u"00:07"_qs },
    };
    for (const auto &[field, time, reversed] : fields) {
        SCOPED_TRACE(time.toStdString());
        EXPECT_EQ(field->text(), time);
        // What is drawn: the glyphs in the order of `time`.
        const QLineEdit *text = field->findChild<QLineEdit *>();
        ASSERT_NE(text, nullptr);
        const QImage image = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QList<int> shown = inkProfile(image, text->geometry());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_LT(profileDistance(shown, textProfile(time, text->font())),
            profileDistance(shown, textProfile(reversed, text->font())));
        // The text stands away from the arrows, at the leading side.
        const bool textRight = text->geometry().center().x() > field->width() / 2;
        EXPECT_EQ(textRight, direction() == Qt::RightToLeft);
    }
}

// A sidebar title stands beside its icon and stays there when a count
// appears.
TEST_P(DownloadsRender, SidebarTitlesStandBesideTheirIcons)
{
    LanguageScope language(GetParam());
    QWidget host;
    host.setLayoutDirection(direction());
    const auto titleColumns = [&](qsizetype count) {
        downloadsui::SidebarEntry entry;
        entry.symbol = u"tray.full"_qs;
        entry.title = L10n::text(u"dm.all");
        entry.count = count;
        downloadsui::SidebarButton button(entry, false, &host);
        button.resize(184, button.sizeHint().height());
        QImage image(button.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The title's white ink, between the icon and the far end (the
        // icon is green, the count grey).
        std::pair<int, int> columns { image.width(), -1 };
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor colour(image.pixel(x, y));
                if (colour.lightness() > 170 && std::abs(colour.red() - colour.green()) < 20) {
                    columns.first = std::min(columns.first, x);
                    columns.second = std::max(columns.second, x);
                }
            }
        }
        return std::pair { columns, image.width() };
    };
    const auto [alone, width] = titleColumns(0);
    const auto [counted, sameWidth] = titleColumns(12);
    ASSERT_LT(alone.first, alone.second);
    // 8 of padding, the 18-wide icon, 8 of space.
    constexpr int fromEdge = 8 + 18 + 8;
    if (direction() == Qt::RightToLeft) {
        EXPECT_NEAR(width - 1 - alone.second, fromEdge, 3);
    } else {
        EXPECT_NEAR(alone.first, fromEdge, 3);
    }
    EXPECT_EQ(counted, alone);
}

TEST_P(DownloadsRender, ALanguageChangeKeepsFilterSelectionAndSheet)
{
    LanguageScope language(L10n::Language::en);
    const QUuid running = fill();
    downloadsui::DownloadsWindow window(world.services());
    window.setFilter(downloadsui::DownloadsFilter::unfinished());
    window.select(running);
    window.presentSheet(downloadsui::DownloadsSheet::speed());
    // Marked rather than remembered by address: a rebuilt content may be
    // given the old one's memory.
    window.content()->setProperty("builtBeforeTheChange", true);
    world.world.app.settings.setLanguage(GetParam() == L10n::Language::ar ? L10n::Language::ar : L10n::Language::en);
    if (GetParam() == L10n::Language::en) {
        world.world.app.settings.setLanguage(L10n::Language::ar);
    }
    world.settle();
    ASSERT_NE(window.content(), nullptr);
    EXPECT_FALSE(window.content()->property("builtBeforeTheChange").toBool()) << "the content was not rebuilt";
    EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(window.filter(), downloadsui::DownloadsFilter::unfinished());
    EXPECT_EQ(window.selection(), running);
    EXPECT_TRUE(window.details()->isVisibleTo(&window));
    EXPECT_EQ(window.sheet(), downloadsui::DownloadsSheet::speed());
    world.world.app.settings.setLanguage(L10n::Language::en);
}

TEST_F(DownloadsRender, AnOpenScheduleSheetFollowsALanguageChangeKeepingWhatWasEntered)
{
    LanguageScope language(L10n::Language::en);
    downloadsui::DownloadsWindow window(world.services());
    window.presentSheet(downloadsui::DownloadsSheet::schedule(u"main"_qs));
    auto *schedule = qobject_cast<downloadsui::ScheduleSheet *>(window.sheetDialog());
    ASSERT_NE(schedule, nullptr);
    schedule->startBox()->setChecked(true);
    schedule->startTime()->setTime(QTime(4, 45));
    schedule->concurrency()->setValue(6);
    schedule->afterDone()->setCurrentIndex(0);

    world.world.app.settings.setLanguage(L10n::Language::ar);
    world.settle();
    ASSERT_EQ(window.sheetDialog(), schedule);
    EXPECT_EQ(schedule->windowTitle(), L10n::text(u"dm.schedule.title"));
    EXPECT_EQ(schedule->startBox()->text(), L10n::text(u"dm.schedule.start"));
    EXPECT_EQ(schedule->stopBox()->text(), L10n::text(u"dm.schedule.stop"));
    EXPECT_EQ(schedule->afterDone()->itemText(0), L10n::text(u"dm.after.nothing"));
    EXPECT_NE(schedule->startBox()->text(), u"Start the queue at"_qs);
    EXPECT_EQ(schedule->layoutDirection(), Qt::RightToLeft);
    const auto labels = schedule->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel *label) {
        return label->text() == L10n::text(u"dm.schedule.concurrent");
    }));
    EXPECT_TRUE(schedule->startBox()->isChecked());
    EXPECT_EQ(schedule->startTime()->time(), QTime(4, 45));
    EXPECT_EQ(schedule->concurrency()->value(), 6);
    EXPECT_EQ(schedule->afterDone()->currentIndex(), 0);
    world.world.app.settings.setLanguage(L10n::Language::en);
}

INSTANTIATE_TEST_SUITE_P(Languages,
                         DownloadsRender,
                         ::testing::Values(L10n::Language::en, L10n::Language::ar),
                         [](const auto &info) { return info.param == L10n::Language::ar ? "Arabic" : "English"; });
