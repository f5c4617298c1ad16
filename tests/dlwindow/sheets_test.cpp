// The sheets of the downloads window: adding links, a playlist from the
// fake media-link service, a queue's schedule and the engine's settings.

#include "dlwindowworld.h"

#include "downloads/adddownloadssheet.h"
#include "downloads/playlistsheet.h"
#include "downloads/schedulesheet.h"
#include "downloads/speedsheet.h"
#include "net/httpsession.h"
#include "support/fakemediaservice.h"
#include "support/languagescope.h"
#include "ui/darkstyle.h"
#include "ui/greencheckbox.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;
using downloads::DownloadItem;
using downloads::DownloadQueue;
using downloadsui::AddDownloadsSheet;
using downloadsui::PlaylistSheet;
using downloadsui::ScheduleSheet;
using downloadsui::SpeedSheet;

namespace {

QString sourceText(const DownloadItem &item)
{
    if (const auto *api = item.source.asApi()) {
        return u"api "_qs + api->kind + u' ' + api->link.toString();
    }
    return u"direct "_qs + item.source.url().toString();
}

class SheetsTest : public ::testing::Test {
protected:
    QStringList added() const
    {
        QStringList sources;
        for (const DownloadItem &item : world.world.engine().snapshot()) {
            sources.append(sourceText(item) + u" @"_qs + item.queueID);
        }
        return sources;
    }

    DownloadsWindowWorld world;
    QWidget parent;
};

} // namespace

TEST_F(SheetsTest, AddLinksCountsEachWebLinkOnce)
{
    AddDownloadsSheet sheet(world.services().sheets, world.mirror().queues(), {}, &parent);
    struct Case {
        QString text;
        int count;
    };
    const Case cases[] = {
        { {}, 0 },
        { u"https://example.com/a.zip"_qs, 1 },
        { u"see https://example.com/a.zip and https://example.com/a.zip\nhttp://example.org/b"_qs, 2 },
        { u"ftp://example.com/a.zip mailto:x@example.com"_qs, 0 },
        { u"https://user:secret@example.com/a.zip https://example.com/c"_qs, 1 },
    };
    for (const Case &c : cases) {
        sheet.setText(c.text);
        EXPECT_EQ(sheet.linkCount(), c.count) << c.text.toStdString();
        EXPECT_EQ(sheet.countLabel()->text(), QString::number(c.count) + u" links found"_qs);
        EXPECT_EQ(sheet.addButton()->isEnabled(), c.count > 0);
    }
}

TEST_F(SheetsTest, AddLinksByTheChosenKindAndQueue)
{
    const QString night = world.world.engine().addQueue(u"Night"_qs);
    world.settle();
    const QString media = u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs;
    const QString file = u"https://example.com/files/setup.zip"_qs;
    struct Case {
        QString kind;
        QString queue;
        QStringList expected;
    };
    const Case cases[] = {
        // "File (direct link)" fetches even a media link as a file.
        { u"file"_qs, night, { u"direct "_qs + media + u" @"_qs + night, u"direct "_qs + file + u" @"_qs + night } },
        // "Video" asks the service even for a link of no media service.
        { u"video"_qs, u"main"_qs, { u"api video "_qs + media + u" @main"_qs, u"api video "_qs + file + u" @main"_qs } },
        { u"auto"_qs, u"main"_qs, { u"api video "_qs + media + u" @main"_qs, u"direct "_qs + file + u" @main"_qs } },
        { u"audioMP3"_qs, u"main"_qs, { u"api audioMP3 "_qs + media + u" @main"_qs, u"api audioMP3 "_qs + file + u" @main"_qs } },
    };
    for (const Case &c : cases) {
        for (const DownloadItem &item : world.world.engine().snapshot()) {
            world.world.engine().remove(item.id, false);
        }
        world.world.app.telemetry.uses.clear();
        AddDownloadsSheet sheet(world.services().sheets, world.mirror().queues(), media + u'\n' + file, &parent);
        sheet.setKind(c.kind);
        sheet.setQueueID(c.queue);
        sheet.add();
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        EXPECT_EQ(added(), c.expected) << c.kind.toStdString();
        EXPECT_EQ(world.world.app.telemetry.uses.size(), 2);
        ASSERT_NE(world.world.done(), nullptr);
        EXPECT_EQ(world.world.done()->detail, file);
    }
}

TEST_F(SheetsTest, ThePlaylistAgainstTheFakeService)
{
    FakeMediaService service;
    downloads::DownloadClient::Timing timing;
    timing.requestTimeout = 10s;
    auto client = std::make_shared<downloads::DownloadClient>(std::make_shared<const net::HttpSession>(),
                                                             QList<QUrl> { service.base() },
                                                             service.server().url(u"/thumbs"_qs).toString(),
                                                             timing);
    auto services = world.services([client](const QUrl &link, const foundation::CancellationToken &cancel) {
                        return client->list(link, cancel);
                    }).sheets;
    PlaylistSheet sheet(services, &parent);
    EXPECT_FALSE(sheet.fetchButton()->isEnabled());
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    service.answer(u"list"_qs,
                   { { u"status"_qs, u"list"_qs },
                     { u"title"_qs, QString() },
                     { u"entries"_qs,
                       QJsonArray { u"https://youtu.be/aaaaaaaaaaa"_qs,
                                    QJsonObject { { u"url"_qs, u"https://youtu.be/bbbbbbbbbbb"_qs },
                                                  { u"title"_qs, u"<i>Two</i>"_qs } },
                                    u"https://youtu.be/aaaaaaaaaaa"_qs } } });
    sheet.setLink(u"look: https://www.youtube.com/playlist?list=PL1"_qs);
    ASSERT_TRUE(sheet.fetchButton()->isEnabled());
    QSignalSpy listed(&sheet, &PlaylistSheet::listingFinished);
    sheet.fetch();
    EXPECT_TRUE(sheet.isBusy());
    EXPECT_FALSE(sheet.fetchButton()->isEnabled());
    ASSERT_TRUE(listed.wait(10000));
    ASSERT_EQ(sheet.entries().size(), 3);
    ASSERT_EQ(sheet.checkboxes().size(), 3);
    for (const ui::GreenCheckbox *box : sheet.checkboxes()) {
        EXPECT_TRUE(box->isChecked());
    }
    EXPECT_EQ(sheet.checkboxes().at(1)->text(), u"2. <i>Two</i>"_qs);
    EXPECT_EQ(sheet.checkboxes().at(0)->text(), u"1. https://youtu.be/aaaaaaaaaaa"_qs);
    // Two links: "Select all" stays although every box is ticked.
    EXPECT_EQ(sheet.picked().size(), 2);
    EXPECT_EQ(sheet.toggleButton()->text(), u"Select all"_qs);

    // The duplicates tick together.
    sheet.checkboxes().at(2)->click();
    EXPECT_FALSE(sheet.checkboxes().at(0)->isChecked());
    sheet.checkboxes().at(0)->click();
    EXPECT_TRUE(sheet.checkboxes().at(2)->isChecked());

    // A failed second fetch keeps the list and its ticks.
    sheet.checkboxes().at(1)->click();
    service.answer(u"list"_qs, FakeMediaService::error(u"error.api.fetch.fail"_qs));
    sheet.fetch();
    ASSERT_TRUE(listed.wait(10000));
    EXPECT_FALSE(sheet.errorText().isEmpty());
    EXPECT_EQ(sheet.entries().size(), 3);
    EXPECT_EQ(sheet.picked(), QSet<QString> { u"https://youtu.be/aaaaaaaaaaa"_qs });

    sheet.setKind(downloads::DownloadKind::audioMP3);
    sheet.add();
    EXPECT_EQ(added(),
              (QStringList { u"api audioMP3 https://youtu.be/aaaaaaaaaaa @main"_qs,
                             u"api audioMP3 https://youtu.be/aaaaaaaaaaa @main"_qs }));
}

TEST_F(SheetsTest, AClosedPlaylistSheetDropsItsListing)
{
    std::atomic<bool> release = false;
    auto services = world.services([&release](const QUrl &link, const foundation::CancellationToken &) {
                        while (!release) {
                            std::this_thread::yield();
                        }
                        return downloads::DownloadClient::Playlist { {}, { { link, {} } } };
                    }).sheets;
    auto *sheet = new PlaylistSheet(services, &parent);
    sheet->setLink(u"https://www.youtube.com/playlist?list=PL1"_qs);
    sheet->fetch();
    delete sheet;
    release = true;
    foundation::jobPool().waitForDone(10000);
    world.settle();
    EXPECT_TRUE(world.world.engine().snapshot().isEmpty());
}

TEST_F(SheetsTest, TheScheduleLoadsAppliesAndCancels)
{
    world.world.engine().updateQueue(u"main"_qs, [](DownloadQueue &queue) {
        queue.startAt = 90;
        queue.maxConcurrent = 5;
    });
    world.settle();
    {
        ScheduleSheet sheet(*world.world.centre, u"main"_qs, &parent);
        EXPECT_TRUE(sheet.startBox()->isChecked());
        EXPECT_EQ(sheet.startTime()->time(), QTime(1, 30));
        EXPECT_FALSE(sheet.stopBox()->isChecked());
        EXPECT_EQ(sheet.stopTime()->time(), QTime(7, 0));
        EXPECT_EQ(sheet.concurrency()->value(), 5);
        // Cancel writes nothing.
        sheet.startBox()->click();
        sheet.concurrency()->setValue(8);
        sheet.reject();
    }
    world.settle();
    EXPECT_EQ(world.mirror().queues().first().startAt, 90);
    EXPECT_EQ(world.mirror().queues().first().maxConcurrent, 5);
    {
        ScheduleSheet sheet(*world.world.centre, u"main"_qs, &parent);
        // A stop time chosen and then switched off is not stored; the start
        // time switched off is removed.
        sheet.stopBox()->click();
        sheet.stopTime()->setTime(QTime(6, 15));
        sheet.stopBox()->click();
        sheet.startBox()->click();
        sheet.concurrency()->setValue(40);
        EXPECT_EQ(sheet.concurrency()->value(), 8);
        sheet.concurrency()->setValue(0);
        EXPECT_EQ(sheet.concurrency()->value(), 1);
        sheet.afterDone()->setCurrentIndex(2);
        sheet.apply();
    }
    world.settle();
    const DownloadQueue stored = world.mirror().queues().first();
    EXPECT_EQ(stored.startAt, std::nullopt);
    EXPECT_EQ(stored.stopAt, std::nullopt);
    EXPECT_EQ(stored.maxConcurrent, 1);
    EXPECT_EQ(stored.afterDone, DownloadQueue::AfterDone::shutDown);
    {
        // Without times: switching the start on shows 02:00. The choice
        // after the queue comes back as stored.
        ScheduleSheet sheet(*world.world.centre, u"main"_qs, &parent);
        EXPECT_FALSE(sheet.startBox()->isChecked());
        EXPECT_EQ(sheet.startTime()->time(), QTime(2, 0));
        EXPECT_EQ(sheet.afterDone()->currentIndex(), 2);
    }
    {
        // A queue that is gone: the built state, and Apply changes nothing.
        ScheduleSheet sheet(*world.world.centre, u"gone"_qs, &parent);
        EXPECT_FALSE(sheet.startBox()->isChecked());
        EXPECT_EQ(sheet.concurrency()->value(), 3);
        sheet.apply();
    }
}

TEST_F(SheetsTest, AMinuteInADaylightSavingGapMovesToTheNextTime)
{
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const QDate spring(2024, 3, 31);
    EXPECT_EQ(ScheduleSheet::dateForMinute(150, spring, berlin).time(), QTime(3, 0));
    EXPECT_EQ(ScheduleSheet::dateForMinute(90, spring, berlin).time(), QTime(1, 30));
    EXPECT_EQ(ScheduleSheet::minuteOfDay(QTime(23, 59)), 1439);
}

TEST_F(SheetsTest, SpeedSettingsReachTheEngineAtOnce)
{
    SpeedSheet sheet(*world.world.centre, &parent);
    EXPECT_EQ(sheet.limitLabel()->text(), u"No speed limit"_qs);
    sheet.slider()->setValue(SpeedSheet::positionOf(128));
    EXPECT_EQ(world.world.engine().settings().speedLimitKBps, 128);
    // The figure is the one stored and enforced: 128 × 1024 bytes a second.
    EXPECT_EQ(sheet.limitLabel()->text(), u"128 KiB/s"_qs);
    sheet.slider()->setValue(0);
    EXPECT_EQ(world.world.engine().settings().speedLimitKBps, 0);
    EXPECT_EQ(sheet.limitLabel()->text(), u"No speed limit"_qs);
    EXPECT_EQ(SpeedSheet::limitText(896), u"896 KiB/s"_qs);
    EXPECT_EQ(SpeedSheet::limitText(1024), u"1.0 MiB/s"_qs);
    EXPECT_EQ(SpeedSheet::limitText(20480), u"20.0 MiB/s"_qs);
    // A limit the slider does not offer (stored by an older version) shows
    // as it is, the slider on the step below it, until the slider moves.
    downloads::DownloadSettings odd = world.world.engine().settings();
    odd.speedLimitKBps = 200;
    world.mirror().setSettings(odd);
    world.settle();
    EXPECT_EQ(sheet.limitLabel()->text(), u"200 KiB/s"_qs);
    EXPECT_EQ(sheet.slider()->value(), SpeedSheet::positionOf(128));
    EXPECT_EQ(world.world.engine().settings().speedLimitKBps, 200);

    sheet.connections()->setValue(40);
    EXPECT_EQ(world.world.engine().settings().connections, 16);
    sheet.connections()->setValue(0);
    EXPECT_EQ(world.world.engine().settings().connections, 1);
    sheet.categoryFolders()->click();
    EXPECT_TRUE(world.world.engine().settings().sortIntoCategoryFolders);
    sheet.resumeOnLaunch()->click();
    EXPECT_FALSE(world.world.engine().settings().resumeOnLaunch);
    // Retries pass through untouched.
    EXPECT_EQ(world.world.engine().settings().maxRetries, downloads::DownloadSettings().maxRetries);
}

// The speed slider steps through the limits it offers: an arrow key one
// step, Page Up and Page Down four, from no limit to the highest and no
// further; a drag reaches every one of them too. In Arabic the slider
// starts at the right, so Left raises the limit there.
TEST_F(SheetsTest, TheSpeedSliderStepsThroughItsLimitsByKeyAndByMouse)
{
    const QList<int> &steps = SpeedSheet::limitSteps();
    ASSERT_EQ(steps.first(), 0);
    ASSERT_EQ(steps.last(), 20480);
    for (const int often : { 64, 128, 256, 512, 1024, 2048, 4096, 8192 }) {
        EXPECT_TRUE(steps.contains(often)) << often;
    }
    ui::DarkStyle::install();
    for (const auto language : { localisation::L10n::Language::en, localisation::L10n::Language::ar }) {
        const bool arabic = language == localisation::L10n::Language::ar;
        SCOPED_TRACE(arabic ? "ar" : "en");
        const LanguageScope scope(language);
        SpeedSheet sheet(*world.world.centre, &parent);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QSlider *slider = sheet.slider();
        slider->setFocus();
        const auto stored = [&] { return world.world.engine().settings().speedLimitKBps; };
        const Qt::Key up = arabic ? Qt::Key_Left : Qt::Key_Right;
        const Qt::Key down = arabic ? Qt::Key_Right : Qt::Key_Left;
        slider->setValue(0);
        ASSERT_EQ(stored(), 0);
        // One press, one step, every step in turn.
        for (qsizetype i = 1; i < steps.size(); ++i) {
            QTest::keyClick(slider, up);
            ASSERT_EQ(stored(), steps.at(i)) << "press " << i;
            EXPECT_EQ(sheet.limitLabel()->text(), SpeedSheet::limitText(steps.at(i)));
        }
        QTest::keyClick(slider, up);
        EXPECT_EQ(stored(), steps.last());
        QTest::keyClick(slider, down);
        EXPECT_EQ(stored(), steps.at(steps.size() - 2));
        QTest::keyClick(slider, Qt::Key_PageDown);
        EXPECT_EQ(stored(), steps.at(steps.size() - 6));
        QTest::keyClick(slider, Qt::Key_PageUp);
        EXPECT_EQ(stored(), steps.at(steps.size() - 2));
        QTest::keyClick(slider, Qt::Key_Home);
        EXPECT_EQ(stored(), 0);
        EXPECT_EQ(sheet.limitLabel()->text(), localisation::L10n::text(u"dm.unlimited"));

        // The knob dragged to each step's place stores that step; the places
        // lie far enough apart to hit (more than a few pixels each).
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->value();
        option.sliderValue = slider->value();
        option.upsideDown = slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft);
        const QRect groove
            = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
        const int knob = slider->style()->pixelMetric(QStyle::PM_SliderLength, &option, slider);
        const int span = groove.width() - knob;
        EXPECT_GE(span / (steps.size() - 1), 8);
        const auto placeOf = [&](int position) {
            const int offset = QStyle::sliderPositionFromValue(
                slider->minimum(), slider->maximum(), position, span, option.upsideDown);
            return QPoint(groove.left() + offset + knob / 2, groove.center().y());
        };
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QPoint from = placeOf(slider->value());
            QTest::mousePress(slider, Qt::LeftButton, {}, from);
            QMouseEvent move(QEvent::MouseMove,
                QPointF(placeOf(int(i))),
                slider->mapToGlobal(QPointF(placeOf(int(i)))),
                Qt::NoButton,
                Qt::LeftButton,
                {});
            QApplication::sendEvent(slider, &move);
            QTest::mouseRelease(slider, Qt::LeftButton, {}, placeOf(int(i)));
            EXPECT_EQ(stored(), steps.at(i)) << "dragged to step " << i;
        }
    }
}

TEST_F(SheetsTest, ReturnInThePlaylistSheetPressesNoFlatButton)
{
    auto services = world.services([](const QUrl &, const foundation::CancellationToken &) {
                        return downloads::DownloadClient::Playlist {
                            {},
                            { { QUrl(u"https://youtu.be/aaaaaaaaaaa"_qs), {} }, { QUrl(u"https://youtu.be/bbbbbbbbbbb"_qs), {} } }
                        };
                    }).sheets;
    PlaylistSheet sheet(services, &parent);
    sheet.show();
    sheet.setLink(u"https://www.youtube.com/playlist?list=PL1"_qs);
    QSignalSpy listed(&sheet, &PlaylistSheet::listingFinished);
    sheet.fetch();
    ASSERT_TRUE(listed.wait(10000));
    ASSERT_EQ(sheet.picked().size(), 2);
    const auto *toggle = qobject_cast<const QPushButton *>(sheet.toggleButton());
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isDefault());
    EXPECT_FALSE(toggle->autoDefault());

    // Return on the sheet and in the link field: the ticks stay, the sheet
    // stays open, nothing is added.
    QWidget *link = sheet.findChild<QWidget *>(u"playlistLink"_qs);
    ASSERT_NE(link, nullptr);
    for (QWidget *target : { static_cast<QWidget *>(&sheet), link }) {
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        EXPECT_EQ(sheet.picked().size(), 2);
        EXPECT_TRUE(sheet.isVisible());
    }
    EXPECT_TRUE(world.world.engine().snapshot().isEmpty());
}

TEST_F(SheetsTest, EveryOpenSheetFollowsALanguageChangeKeepingWhatWasEntered)
{
    LanguageScope language(localisation::L10n::Language::en);
    const QString link = u"https://example.com/a.zip"_qs;
    struct Case {
        const char *name;
        downloadsui::DownloadsSheet sheet;
        // Enters something, and tells whether it is still there.
        std::function<void(downloadsui::SheetDialog &)> enter;
        std::function<bool(downloadsui::SheetDialog &)> kept;
        const char16_t *titleKey;
    };
    const Case cases[] = {
        { "add",
            downloadsui::DownloadsSheet::add(),
            [&](downloadsui::SheetDialog &d) {
                auto &add = static_cast<AddDownloadsSheet &>(d);
                add.setText(link);
                add.setKind(u"file"_qs);
            },
            [&](downloadsui::SheetDialog &d) {
                auto &add = static_cast<AddDownloadsSheet &>(d);
                return add.textField()->toPlainText() == link && add.kind() == u"file"_qs
                    && add.kindPicker()->currentText() == localisation::L10n::text(u"dm.add.file")
                    && add.countLabel()->text() == localisation::L10n::text(u"dm.add.count", u"1"_qs);
            },
            u"dm.add.title" },
        { "playlist",
            downloadsui::DownloadsSheet::playlist(),
            [&](downloadsui::SheetDialog &d) { static_cast<PlaylistSheet &>(d).setLink(link); },
            [&](downloadsui::SheetDialog &d) {
                const auto *field = d.findChild<QLineEdit *>(u"playlistLink"_qs);
                return field && field->text() == link
                    && field->placeholderText() == localisation::L10n::text(u"dm.playlist.placeholder");
            },
            u"dm.playlist" },
        { "speed",
            downloadsui::DownloadsSheet::speed(),
            [](downloadsui::SheetDialog &d) {
                static_cast<SpeedSheet &>(d).slider()->setValue(SpeedSheet::positionOf(256));
            },
            [](downloadsui::SheetDialog &d) {
                auto &speed = static_cast<SpeedSheet &>(d);
                return speed.slider()->value() == SpeedSheet::positionOf(256)
                    && speed.categoryFolders()->text() == localisation::L10n::text(u"dm.categoryFolders");
            },
            u"dm.speedLimit" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        world.world.app.settings.setLanguage(localisation::L10n::Language::en);
        downloadsui::DownloadsWindow window(world.services());
        window.presentSheet(c.sheet);
        downloadsui::SheetDialog *dialog = window.sheetDialog();
        ASSERT_NE(dialog, nullptr);
        c.enter(*dialog);
        const QString english = dialog->windowTitle();
        world.world.app.settings.setLanguage(localisation::L10n::Language::ar);
        world.settle();
        ASSERT_EQ(window.sheetDialog(), dialog);
        EXPECT_EQ(dialog->windowTitle(), localisation::L10n::text(c.titleKey));
        EXPECT_NE(dialog->windowTitle(), english);
        EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
        const auto labels = dialog->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QLabel *label) {
            return label->text() == localisation::L10n::text(c.titleKey);
        }));
        EXPECT_TRUE(c.kept(*dialog));
        window.dismissSheet();
    }
    world.world.app.settings.setLanguage(localisation::L10n::Language::en);
}
