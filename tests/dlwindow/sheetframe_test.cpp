// The frame of the downloads window's sheets: a dialog of the window with no
// title bar to minimise or maximise, a visible edge, a title that says what
// it is, and the dark controls, in both languages.

#include "dlwindowworld.h"

#include "support/smallwindowframe.h"

#include "downloads/adddownloadssheet.h"
#include "downloads/playlistsheet.h"
#include "downloads/schedulesheet.h"
#include "downloads/speedsheet.h"
#include "ui/darkstyle.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ostrel;
using localisation::L10n;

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
            QDir().mkpath(QStringLiteral(OSTREL_RENDER_DIR));
            sheet->grab().save(QStringLiteral(OSTREL_RENDER_DIR "/sheet-%1-%2.png")
                                   .arg(QLatin1StringView(entry.name), L10n::rawValue(language)));
            sheet->hide();
        }
    }
    L10n::setLanguage(L10n::Language::en);
}
