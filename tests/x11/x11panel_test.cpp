// A real drop on the wheel's panel under an X server: the drag is seen by
// the monitor, the panel opens under the pointer, and the drop lands on the
// petal under it, as a copy although Shift is held.

#include "x11harness.h"

#include "wheel/linkreading.h"
#include "support/petalaction.h"

#include "wheel/wheelmodel.h"
#include "wheel/wheelpanel.h"
#include "x11/dragmonitor.h"
#include "x11/pasteboardreaders.h"
#include "x11/x11dragsensor.h"

#include "support/testsupport.h"

#include <QCursor>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace ostrel::wheelui;
using namespace std::chrono_literals;

namespace {

TEST(X11Panel, ADropReachesTheDropViewWithTheHitPetal)
{
    ostrel::x11::DragMonitor monitor(std::make_unique<ostrel::x11::X11DragSensor>(), ostrel::wheelui::linkReading());
    ASSERT_TRUE(monitor.start());

    WheelModel model;
    QString droppedOn;
    QList<QUrl> droppedURLs;
    WheelDropView::Handler handler;
    handler.drop = [&](const QString &id, const QMimeData &data, QPoint) {
        droppedOn = id;
        droppedURLs = ostrel::x11::pasteboardFileURLs(data, ostrel::wheelui::linkReading());
        return true;
    };
    handler.hoverChanged = [&](const std::optional<QString> &id) { model.setHoveredID(id); };
    WheelPanel panel(model, handler);
    QObject::connect(&monitor, &ostrel::x11::DragMonitor::dragBegan, &panel, [&] {
        model.setPetals(petalActions(6), ostrel::actions::ActionMode::convert);
        model.setPhase({ WheelModel::Phase::open });
        model.setBloomed(true);
        panel.place(QCursor::pos(), model.geometry());
        panel.show();
    });

    TempDir dir;
    const QUrl file = QUrl::fromLocalFile(dir.write(u"photo.png"_qs, "png"));
    DragSourceProcess source({ file.toString(QUrl::FullyEncoded) });
    ASSERT_TRUE(source.waitForLine(u"ready"_qs));
    xdotool({ u"keydown"_qs, u"shift"_qs });
    xdotool({ u"mousemove"_qs, u"100"_qs, u"100"_qs });
    xdotool({ u"mousedown"_qs, u"1"_qs });
    for (int step = 0; step < 40 && !panel.isVisible(); ++step) {
        xdotool({ u"mousemove_relative"_qs, u"--"_qs, u"4"_qs, u"3"_qs });
        waitUntil([&] { return panel.isVisible(); }, 150ms);
    }
    ASSERT_TRUE(panel.isVisible()) << source.lines().join(u' ').toStdString();

    // Onto petal 2 (lower right), a few moves so the source re-targets.
    const auto &slot = model.petals().at(2).slot;
    const QPoint target = panel.geometry().center() + QPoint(int(slot.center.x()), int(-slot.center.y()));
    xdotool({ u"mousemove"_qs, QString::number(target.x() - 6), QString::number(target.y() - 6) });
    for (int step = 0; step < 20 && model.hoveredID() != u"p2"_qs; ++step) {
        xdotool({ u"mousemove_relative"_qs, u"--"_qs, u"1"_qs, u"1"_qs });
        waitUntil([&] { return model.hoveredID() == u"p2"_qs; }, 150ms);
    }
    ASSERT_EQ(model.hoveredID(), std::optional<QString>(u"p2"_qs));
    xdotool({ u"mouseup"_qs, u"1"_qs });
    xdotool({ u"keyup"_qs, u"shift"_qs });

    ASSERT_TRUE(waitUntil([&] { return !droppedOn.isEmpty(); }, 10s));
    EXPECT_EQ(droppedOn, u"p2"_qs);
    EXPECT_EQ(droppedURLs, QList<QUrl> { file });
    // Shift proposes a move; the source is told copy, and keeps its file.
    EXPECT_TRUE(source.waitForLine(u"result copy"_qs)) << source.lines().join(u' ').toStdString();
    EXPECT_TRUE(QFile::exists(file.toLocalFile()));
    ASSERT_TRUE(waitUntil([&] { return !monitor.isPolling(); }, 5s));
}

} // namespace
