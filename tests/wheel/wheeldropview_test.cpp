#include "support/petalaction.h"

#include "wheel/wheelgeometry.h"
#include "wheel/wheelmodel.h"
#include "wheel/wheelpanel.h"
#include "wheel/wheelview.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

using namespace ostrel::wheelui;
using ostrel::actions::ActionMode;
using ostrel::test::petalActions;

namespace {

class DropViewTest : public ::testing::Test {
protected:
    DropViewTest()
    {
        model.setPetals(petalActions(6), ActionMode::convert);
        model.setPhase({ WheelModel::Phase::open });
        WheelDropView::Handler handler;
        handler.drop = [this](const QString &id, const QMimeData &data, QPoint) {
            drops << id + u':' + QString::fromUtf8(data.data(u"text/uri-list"_qs)).trimmed();
            return dropAnswer;
        };
        handler.hoverChanged = [this](const std::optional<QString> &id) {
            hovers << id.value_or(u"none"_qs);
            model.setHoveredID(id);
        };
        handler.click = [this](const QString &id) { clicks << id; };
        handler.clickOutside = [this] { clicks << u"outside"_qs; };
        view = std::make_unique<WheelDropView>(model, handler);
        view->resize(int(model.canvasSize()), int(model.canvasSize()));
        mime.setData(u"text/uri-list"_qs, "file:///tmp/a.png\r\n");
    }

    // The widget point of a point relative to the wheel's centre (y upward).
    QPointF at(double x, double y) const { return { view->width() / 2.0 + x, view->height() / 2.0 - y }; }

    // Sends an enter and a move at `point`; true when a drop would be taken there.
    bool dragTo(QPointF point, Qt::DropActions actions, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QDragEnterEvent enter(point.toPoint(), actions, &mime, Qt::LeftButton, keys);
        QApplication::sendEvent(view.get(), &enter);
        lastAction = enter.dropAction();
        if (!enter.isAccepted()) {
            return false;
        }
        QDragMoveEvent move(point.toPoint(), actions, &mime, Qt::LeftButton, keys);
        QApplication::sendEvent(view.get(), &move);
        lastAction = move.dropAction();
        return move.isAccepted();
    }

    bool dropAt(QPointF point, Qt::DropActions actions, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QDropEvent drop(point, actions, &mime, Qt::LeftButton, keys);
        QApplication::sendEvent(view.get(), &drop);
        lastAction = drop.dropAction();
        return drop.isAccepted();
    }

    void press(QPointF point)
    {
        QMouseEvent event(QEvent::MouseButtonPress, point, view->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(view.get(), &event);
    }

    void moveMouse(QPointF point)
    {
        QMouseEvent event(QEvent::MouseMove, point, view->mapToGlobal(point), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(view.get(), &event);
    }

    WheelModel model;
    std::unique_ptr<WheelDropView> view;
    QMimeData mime;
    QStringList drops;
    QStringList hovers;
    QStringList clicks;
    bool dropAnswer = true;
    Qt::DropAction lastAction = Qt::IgnoreAction;
};

TEST_F(DropViewTest, APetalTakesADropAsACopy)
{
    EXPECT_TRUE(dragTo(at(0, 136), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction));
    EXPECT_EQ(lastAction, Qt::CopyAction);
    EXPECT_EQ(hovers, QStringList { u"p0"_qs });
    EXPECT_TRUE(dropAt(at(0, 136), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction));
    EXPECT_EQ(lastAction, Qt::CopyAction);
    EXPECT_EQ(drops, QStringList { u"p0:file:///tmp/a.png"_qs });
}

TEST_F(DropViewTest, AnEnterOverTheCentreIsTakenSoThatTheMovesOntoAPetalArrive)
{
    // The wheel opens under the pointer: the drag enters over the centre.
    QDragEnterEvent enter(at(0, 0).toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << "Qt sends no moves to a widget that refused the enter";
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(hovers.isEmpty() || hovers == QStringList { u"none"_qs });
    EXPECT_FALSE(dragTo(at(0, 0), Qt::CopyAction | Qt::MoveAction));
    EXPECT_TRUE(dragTo(at(0, 136), Qt::CopyAction | Qt::MoveAction));
    EXPECT_EQ(hovers.last(), u"p0"_qs);
}

TEST_F(DropViewTest, ShiftAndControlNeverMakeAMoveOrALink)
{
    // With Shift a file manager proposes a move, with Control and Shift a link.
    for (const auto keys : { Qt::KeyboardModifiers(Qt::ShiftModifier),
                             Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier),
                             Qt::KeyboardModifiers(Qt::AltModifier) }) {
        EXPECT_TRUE(dragTo(at(117.779, 68), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, keys));
        EXPECT_EQ(lastAction, Qt::CopyAction);
        EXPECT_TRUE(dropAt(at(117.779, 68), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, keys));
        EXPECT_EQ(lastAction, Qt::CopyAction);
    }
    EXPECT_EQ(drops.size(), 3);
}

TEST_F(DropViewTest, ASourceThatOffersNoCopyIsRefused)
{
    EXPECT_FALSE(dragTo(at(0, 136), Qt::MoveAction));
    EXPECT_FALSE(dropAt(at(0, 136), Qt::MoveAction));
    EXPECT_FALSE(dragTo(at(0, 136), Qt::LinkAction));
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(DropViewTest, TheCentreDiscTakesNothing)
{
    EXPECT_TRUE(dragTo(at(0, 136), Qt::CopyAction));
    EXPECT_FALSE(dragTo(at(0, 10), Qt::CopyAction));
    EXPECT_EQ(hovers, (QStringList { u"p0"_qs, u"none"_qs }));
    EXPECT_FALSE(dropAt(at(0, 10), Qt::CopyAction));
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(DropViewTest, NothingIsTakenUnlessTheWheelIsOpen)
{
    for (const auto kind : { WheelModel::Phase::hidden, WheelModel::Phase::running, WheelModel::Phase::finished }) {
        model.setPhase({ kind, true });
        EXPECT_FALSE(dragTo(at(0, 136), Qt::CopyAction));
        EXPECT_FALSE(dropAt(at(0, 136), Qt::CopyAction));
    }
    EXPECT_TRUE(drops.isEmpty());
    EXPECT_TRUE(hovers.isEmpty());
}

TEST_F(DropViewTest, ARefusedDropIsReportedToTheSource)
{
    dropAnswer = false;
    EXPECT_TRUE(dragTo(at(0, 136), Qt::CopyAction));
    EXPECT_FALSE(dropAt(at(0, 136), Qt::CopyAction));
    EXPECT_EQ(drops.size(), 1);
}

TEST_F(DropViewTest, LeavingClearsTheHover)
{
    dragTo(at(0, 136), Qt::CopyAction);
    QDragLeaveEvent leave;
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_EQ(hovers, (QStringList { u"p0"_qs, u"none"_qs }));
}

TEST_F(DropViewTest, ClickMode)
{
    // Without click mode, moves and presses do nothing.
    moveMouse(at(0, 136));
    press(at(0, 136));
    press(at(0, 0));
    EXPECT_TRUE(hovers.isEmpty());
    EXPECT_TRUE(clicks.isEmpty());

    view->setClickMode(true);
    moveMouse(at(0, 136));
    EXPECT_EQ(hovers, QStringList { u"p0"_qs });
    press(at(0, 136)); // a petal
    press(at(0, 0)); // the centre disc
    press(at(0, 160 + 12 + 20)); // 20 pt beyond the band around the backdrop disc
    press(at(80, 0)); // between the centre disc and the petals: nothing
    EXPECT_EQ(clicks, (QStringList { u"p0"_qs, u"outside"_qs, u"outside"_qs }));

    model.setPhase({ WheelModel::Phase::running });
    press(at(0, 136));
    EXPECT_EQ(clicks.size(), 3);
}

TEST(WheelPanel, OpensInsideTheScreen)
{
    WheelModel model;
    WheelPanel panel(model, {}, true);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const ostrel::wheel::WheelGeometry geometry(6);
    const double m = geometry.reach() + 8;
    panel.place(screen.topLeft(), geometry);
    const QPointF centre = QRectF(panel.geometry()).center();
    if (screen.width() >= 2 * m) {
        EXPECT_NEAR(centre.x(), screen.left() + m, 1.0);
    } else {
        EXPECT_NEAR(centre.x(), QRectF(screen).center().x(), 1.0);
    }
    if (screen.height() >= 2 * m) {
        EXPECT_NEAR(centre.y(), screen.top() + m, 1.0);
    }
    EXPECT_EQ(panel.width(), 658);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.dropView().acceptDrops());
    // The panel is never the active window and takes no focus.
    EXPECT_EQ(panel.focusPolicy(), Qt::NoFocus);
}

TEST(WheelPanel, WithoutACompositorItIsCutToTheWheel)
{
    WheelModel model;
    WheelPanel panel(model, {}, false);
    model.setPetals(petalActions(6), ActionMode::convert);
    panel.place(QPoint(400, 300), model.geometry());
    const QPoint c(panel.width() / 2, panel.height() / 2);
    EXPECT_TRUE(panel.mask().contains(c));
    EXPECT_TRUE(panel.mask().contains(c + QPoint(0, 180)));
    EXPECT_FALSE(panel.mask().contains(QPoint(2, 2)));
    EXPECT_TRUE(panel.view().opaqueBackdrop());
}

} // namespace
