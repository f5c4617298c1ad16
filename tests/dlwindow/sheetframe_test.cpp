// The frame of the downloads window's sheets: a dialog of the window with no
// title bar to minimise or maximise, a visible edge, a title that says what
// it is, and the dark controls, in both languages.

#include "dlwindowworld.h"

#include "support/smallwindowframe.h"
#include "support/textrecorder.h"

#include "downloads/adddownloadssheet.h"
#include "downloads/playlistsheet.h"
#include "downloads/schedulesheet.h"
#include "downloads/speedsheet.h"
#include "ui/darkstyle.h"
#include "ui/greencheckbox.h"
#include "ui/textstyle.h"

#include <QApplication>
#include <QDir>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace ostrel;
using localisation::L10n;

namespace {

// The sheet's title is drawn in the one title look of every sheet, and a
// spin box's number is drawn once, in its box: the label beside it names it
// without repeating it.
void expectOneTitleLookAndNumbersOnlyInTheirBoxes(QDialog &sheet, const std::string &what)
{
    QString number;
    if (auto *speed = qobject_cast<downloadsui::SpeedSheet *>(&sheet)) {
        speed->connections()->setValue(13);
        number = u"13"_qs;
    } else if (auto *schedule = qobject_cast<downloadsui::ScheduleSheet *>(&sheet)) {
        schedule->concurrency()->setValue(7);
        number = u"7"_qs;
    }
    QApplication::processEvents();
    test::TextRecorder recorder(sheet.size());
    sheet.render(&recorder);
    const QString title = L10n::withoutDirectionMarks(sheet.windowTitle());
    const auto drawnTitle = std::find_if(recorder.runs.begin(), recorder.runs.end(), [&](const auto &run) {
        return L10n::withoutDirectionMarks(run.given) == title;
    });
    ASSERT_NE(drawnTitle, recorder.runs.end()) << what;
    EXPECT_EQ(drawnTitle->font.pixelSize(), ui::TextStyle::sheetTitle().pixelSize()) << what;
    EXPECT_EQ(drawnTitle->font.weight(), ui::TextStyle::sheetTitle().weight()) << what;
    if (!number.isEmpty()) {
        const QStringList drawn = recorder.texts();
        EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [&](const QString &text) { return text.contains(number); }), 1)
            << what << ": " << drawn.join(u" | ").toStdString();
    }
}

} // namespace

// Each sheet is a dialog of its window, titled, framed, its title in the
// one title look of the sheets, and no label repeats its box's number; in
// both languages.
TEST(SheetFrame, EachSheetIsATitledDialogOfItsWindowWithAVisibleEdge)
{
    ui::DarkStyle::install();
    test::DownloadsWindowWorld world;
    QWidget window;
    window.resize(900, 600);
    window.show();
    const struct {
        const char *name;
        const char *titleKey;
        std::function<std::unique_ptr<QDialog>()> make;
    } sheets[] = {
        { "add",
            "dm.add.title",
            [&] {
                return std::make_unique<downloadsui::AddDownloadsSheet>(
                    world.services().sheets, world.mirror().queues(), u"https://example.com/a.zip"_qs, &window);
            } },
        { "playlist",
            "dm.playlist",
            [&] { return std::make_unique<downloadsui::PlaylistSheet>(world.services().sheets, &window); } },
        { "schedule",
            "dm.schedule.title",
            [&] { return std::make_unique<downloadsui::ScheduleSheet>(*world.world.centre, u"main"_qs, &window); } },
        { "speed",
            "dm.speedLimit",
            [&] { return std::make_unique<downloadsui::SpeedSheet>(*world.world.centre, &window); } },
    };
    for (const auto language : { L10n::Language::en, L10n::Language::ar }) {
        L10n::setLanguage(language);
        for (const auto &entry : sheets) {
            const auto sheet = entry.make();
            const std::string what = std::string(entry.name) + " " + L10n::rawValue(language).toStdString();
            sheet->show();
            QApplication::processEvents();
            EXPECT_TRUE(test::isSmallWindow(*sheet, &window, L10n::text(QString::fromLatin1(entry.titleKey)))) << what;
            expectOneTitleLookAndNumbersOnlyInTheirBoxes(*sheet, what);
            QDir().mkpath(QStringLiteral(OSTREL_RENDER_DIR));
            sheet->grab().save(QStringLiteral(OSTREL_RENDER_DIR "/sheet-%1-%2.png")
                                   .arg(QLatin1StringView(entry.name), L10n::rawValue(language)));
            sheet->hide();
        }
    }
    L10n::setLanguage(L10n::Language::en);
}

// A sheet is as tall as its rows: neither its window's new size nor a
// window manager's resize stretches it or spreads its rows apart, and a row
// shown or hidden makes it grow or shrink.
TEST(SheetFrame, ASheetKeepsItsOwnHeight)
{
    ui::DarkStyle::install();
    test::DownloadsWindowWorld world;
    downloadsui::DownloadsWindow window(world.services());
    window.show();
    window.presentSheet(downloadsui::DownloadsSheet::schedule(u"main"_qs));
    auto *schedule = qobject_cast<downloadsui::ScheduleSheet *>(window.sheetDialog());
    ASSERT_NE(schedule, nullptr);
    QApplication::processEvents();
    const int height = schedule->height();
    const QPoint concurrency = schedule->concurrency()->mapTo(schedule, QPoint());

    window.resize(window.width() + 200, window.height() + 300);
    QApplication::processEvents();
    EXPECT_EQ(schedule->height(), height);
    schedule->resize(schedule->width(), height + 80); // as a window manager would
    QApplication::processEvents();
    EXPECT_EQ(schedule->height(), height);
    EXPECT_EQ(schedule->concurrency()->mapTo(schedule, QPoint()), concurrency);

    // The start time's row comes and goes with its box.
    schedule->startBox()->setChecked(!schedule->startBox()->isChecked());
    QApplication::processEvents();
    const int changed = schedule->height();
    EXPECT_NE(changed, height);
    EXPECT_EQ(changed, schedule->sizeHint().height());
    schedule->startBox()->setChecked(!schedule->startBox()->isChecked());
    QApplication::processEvents();
    EXPECT_EQ(schedule->height(), height);
}
