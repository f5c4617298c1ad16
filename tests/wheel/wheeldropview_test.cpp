#include "support/petalaction.h"

#include "wheel/wheelgeometry.h"
#include "wheel/wheelmodel.h"
#include "wheel/wheelpanel.h"
#include "wheel/wheelview.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainterPathStroker>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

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
    press(at(0, model.geometry().discRadius() + 12 + 20)); // 20 pt beyond the band around the backdrop disc
    press(at(80, 0)); // between the centre disc and the petals: nothing
    EXPECT_EQ(clicks, (QStringList { u"p0"_qs, u"outside"_qs, u"outside"_qs }));

    model.setPhase({ WheelModel::Phase::running });
    press(at(0, 136));
    EXPECT_EQ(clicks.size(), 3);
}

// In click mode a petal whose face cuts its title short names it whole as
// a tool tip; a petal that shows its whole title, or a wheel not in click
// mode, shows none.
TEST_F(DropViewTest, ACutTitleIsNamedWholeInATooltip)
{
    const QString longTitle = u"Send the pictures to the paired phone"_qs;
    model.setPetals({ std::make_shared<ostrel::test::PetalAction>(u"long"_qs, longTitle, u"photo"_qs),
                      std::make_shared<ostrel::test::PetalAction>(u"short"_qs, u"PNG"_qs, u"photo"_qs) },
                    ActionMode::convert);
    ASSERT_TRUE(WheelView::isTitleCut(longTitle, model.petals().at(0).slot.diameter, model.geometry()));
    ASSERT_FALSE(WheelView::isTitleCut(u"PNG"_qs, model.petals().at(1).slot.diameter, model.geometry()));
    view->show();
    // The tip shown for a pointer resting on a petal; a view that shows none
    // leaves the event to its parents.
    const auto tipAt = [&](int index) {
        const auto &slot = model.petals().at(index).slot;
        const QPoint point = at(slot.center.x(), slot.center.y()).toPoint();
        QHelpEvent help(QEvent::ToolTip, point, view->mapToGlobal(point));
        QApplication::sendEvent(view.get(), &help);
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(0), QString()) << "not in click mode";
    view->setClickMode(true);
    EXPECT_EQ(tipAt(0), longTitle);
    EXPECT_EQ(tipAt(1), QString());
    model.setPhase({ WheelModel::Phase::running });
    EXPECT_EQ(tipAt(0), QString());
    QToolTip::hideText();
}

TEST(WheelPanel, OpensInsideTheScreen)
{
    WheelModel model;
    WheelPanel panel(model, {}, [] { return true; });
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
    EXPECT_EQ(panel.width(), 710);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.dropView().acceptDrops());
    // The panel is never the active window and takes no focus.
    EXPECT_EQ(panel.focusPolicy(), Qt::NoFocus);
}

// A wheel opened before its petals are known (the empty, loading wheel) is
// placed again for its real size when they arrive, from the same point: a
// corner of the screen keeps the whole wheel inside, as does a later change
// to fewer petals (a mode switch) that lets it come back towards the point.
TEST(WheelPanel, PetalsThatArriveLaterPlaceTheWheelForItsSize)
{
    WheelModel model;
    WheelPanel panel(model, {}, [] { return true; });
    const QRectF screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint corner = screen.bottomRight().toPoint();
    const auto expectedCentre = [&](int petals) {
        return ostrel::wheel::WheelGeometry(petals).clampCenter(corner, screen, 8);
    };
    const double largest = 2 * (ostrel::wheel::WheelGeometry(12).reach() + 8);
    ASSERT_GE(std::min(screen.width(), screen.height()), largest) << "a screen that holds the wheel";
    panel.place(corner, model.geometry());
    EXPECT_NEAR(QRectF(panel.geometry()).center().x(), expectedCentre(0).x(), 1.0);

    for (const int petals : { 12, 4 }) {
        model.setPetals(petalActions(petals), ActionMode::convert);
        const QPointF centre = QRectF(panel.geometry()).center();
        EXPECT_NEAR(centre.x(), expectedCentre(petals).x(), 1.0) << petals;
        EXPECT_NEAR(centre.y(), expectedCentre(petals).y(), 1.0) << petals;
        // The drawn wheel stays inside the screen.
        const double reach = model.geometry().reach();
        EXPECT_LE(centre.x() + reach, screen.right() + 1) << petals;
        EXPECT_LE(centre.y() + reach, screen.bottom() + 1) << petals;
    }
    EXPECT_NE(expectedCentre(12), expectedCentre(0)) << "the loaded wheel reaches further than the empty one";
}

TEST(WheelPanel, WithoutACompositorItIsCutToTheWheel)
{
    WheelModel model;
    bool compositor = false;
    WheelPanel panel(model, {}, [&compositor] { return compositor; });
    panel.winId();
    model.setPetals(petalActions(6), ActionMode::convert);
    panel.place(QPoint(400, 300), model.geometry());
    const QPoint c(panel.width() / 2, panel.height() / 2);
    EXPECT_TRUE(panel.mask().contains(c));
    const QPointF petal = model.petals().first().slot.center;
    EXPECT_TRUE(panel.mask().contains(c + QPoint(int(petal.x()), -int(petal.y()))));
    EXPECT_FALSE(panel.mask().contains(QPoint(2, 2)));
    EXPECT_TRUE(panel.view().opaqueBackdrop());
    // A window without alpha, which nobody would see; a compositor that
    // starts later makes the next opening translucent and whole, in a
    // window with alpha.
    EXPECT_FALSE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(panel.windowHandle()->requestedFormat().hasAlpha());
    compositor = true;
    panel.place(QPoint(400, 300), model.geometry());
    EXPECT_TRUE(panel.mask().isEmpty());
    EXPECT_FALSE(panel.view().opaqueBackdrop());
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel.windowHandle()->requestedFormat().hasAlpha());
}

} // namespace

namespace {

// The panel as it shows over a grey desktop: with a compositor its alpha is
// blended over the desktop; without one only its shape counts, and inside it
// the colours stand as they are (an X server ignores alpha there).
QImage onDesktop(WheelPanel &panel, bool compositor, QColor desktop)
{
    const QImage drawn = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage shown(drawn.size(), QImage::Format_RGB32);
    shown.fill(desktop);
    const QRegion shape = panel.mask();
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb p = drawn.pixel(x, y);
            if (compositor) {
                const int a = qAlpha(p);
                const auto mix = [a](int top, int bottom) { return top + bottom * (255 - a) / 255; };
                shown.setPixel(x, y,
                               qRgb(mix(qRed(p), desktop.red()), mix(qGreen(p), desktop.green()),
                                    mix(qBlue(p), desktop.blue())));
            } else if (shape.contains(QPoint(x, y))) {
                shown.setPixel(x, y, qRgb(qRed(p), qGreen(p), qBlue(p)));
            }
        }
    }
    return shown;
}

} // namespace

TEST(WheelPanel, EachModesWheelLeavesTheDesktopAroundItUntouched)
{
    // The wheels a JPEG opens, largest first, so the smaller ones come after
    // a larger layout has been drawn.
    const struct {
        ActionMode mode;
        int petals;
    } wheels[] = { { ActionMode::tools, 17 }, { ActionMode::convert, 10 }, { ActionMode::download, 7 },
                   { ActionMode::share, 5 } };
    const QColor desktop(128, 128, 128);
    for (const bool compositor : { true, false }) {
        WheelModel model;
        WheelPanel panel(model, {}, [compositor] { return compositor; });
        model.setMotion(WheelModel::Level::full);
        for (const auto &wheel : wheels) {
            model.setPetals(petalActions(wheel.petals), wheel.mode);
            model.setPhase({ WheelModel::Phase::open });
            model.setBloomed(true);
            panel.place(QPoint(640, 400), model.geometry());
            panel.view().settle();
            const QImage shown = onDesktop(panel, compositor, desktop);
            QDir().mkpath(QStringLiteral(OSTREL_RENDER_DIR));
            shown.save(QStringLiteral(OSTREL_RENDER_DIR "/panel-%1-%2.png")
                           .arg(wheel.mode.rawValue(), compositor ? u"translucent"_qs : u"opaque"_qs));

            // How far the wheel may draw: its reach, and its shadows.
            const auto &geometry = model.geometry();
            double extent = geometry.discRadius() + 18 + 36 * 1.5 + 2;
            for (const auto &slot : geometry.slots()) {
                extent = std::max(extent, std::hypot(slot.center.x(), slot.center.y()) + slot.diameter + 40);
            }
            // Without a compositor nothing is shown beyond the drawn wheel's
            // outline (its disc and petals, no shadow).
            const QPointF centre(shown.width() / 2.0, shown.height() / 2.0);
            QPainterPathStroker grow;
            grow.setWidth(2);
            const QPainterPath outline = WheelView::opaqueOutline(geometry).translated(centre);
            const QPainterPath reach = outline.united(grow.createStroke(outline));
            int stray = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    const QPointF at(x + 0.5, y + 0.5);
                    const bool beyond = compositor ? std::hypot(at.x() - centre.x(), at.y() - centre.y()) > extent
                                                   : !reach.contains(at);
                    if (beyond && shown.pixel(x, y) != desktop.rgb()) {
                        ++stray;
                    }
                }
            }
            EXPECT_EQ(stray, 0) << wheel.mode.rawValue().toStdString() << (compositor ? " translucent" : " opaque");
        }
    }
}
