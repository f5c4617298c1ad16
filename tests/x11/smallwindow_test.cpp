// The small windows (sheets, the signature pad) moved on a real X server,
// once without a window manager and once under openbox: a drag on the
// background moves the window (the window manager's own move under openbox,
// by hand without one), a move made by the window manager alone (here
// through xdotool, as the keyboard or snapping would) is kept, and a window
// that grows afterwards stays where it was taken.

#include "x11harness.h"

#include "support/testsupport.h"
#include "ui/smallwindow.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

enum class WindowManager { none, openbox };

// Counts the presses that reach a window.
class PressCounter final : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            ++presses;
        }
        return false;
    }
};

class SmallWindowMoves : public ::testing::TestWithParam<WindowManager> {
protected:
    void SetUp() override
    {
        if (GetParam() == WindowManager::openbox) {
            windowManager = std::make_unique<OpenboxProcess>();
            ASSERT_TRUE(windowManager->start()) << "openbox did not take the screen";
        }
        parent = std::make_unique<QWidget>();
        parent->resize(900, 600);
        parent->move(100, 100);
        ASSERT_TRUE(showManaged(*parent)) << "the window manager takes no window";
        sheet = new QDialog(parent.get());
        ostrel::ui::makeSmallWindow(*sheet, ostrel::ui::SmallWindowKind::sheet);
        sheet->setFixedWidth(300);
        auto *column = new QVBoxLayout(sheet);
        column->setContentsMargins(20, 20, 20, 20);
        text = new QLabel(QStringLiteral("Schedule"), sheet);
        column->addWidget(text);
        sheet->show();
        ASSERT_TRUE(waitUntil([&] { return placed().has_value(); }, 10s)) << "the sheet is not on the screen";
        // The window manager's own first placement, over.
        ASSERT_TRUE(waitUntil([&] { return placed() && placed()->topLeft() == sheet->pos(); }, 10s));
    }

    void TearDown() override
    {
        input.button(false);
        parent.reset();
        windowManager.reset();
    }

    // Shows `window` and waits until it is on the screen, in the window
    // manager's hands when one runs. A window mapped while openbox is still
    // starting may be left unmapped by it: it is shown again then.
    bool showManaged(QWidget &window) const
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            window.show();
            if (waitUntil([&] { return isMapped(window) && (!windowManager || managedByWindowManager(window.winId())); }, 2s)) {
                return true;
            }
            window.hide();
        }
        return false;
    }

    static bool isMapped(const QWidget &window)
    {
        const QList<ServerWindow> windows = windowsOf(QCoreApplication::applicationPid());
        return std::any_of(windows.begin(), windows.end(), [&](const ServerWindow &shown) {
            return shown.id == window.winId() && shown.mapped;
        });
    }

    // Where the X server shows the sheet, if it is mapped.
    std::optional<QRect> placed() const
    {
        for (const ServerWindow &window : windowsOf(QCoreApplication::applicationPid())) {
            if (window.id == sheet->winId() && window.mapped) {
                return window.geometry;
            }
        }
        return std::nullopt;
    }

    // The sheet grows with its content, as a sheet with a new row does, and
    // the server shows it where the application now has it.
    void grow()
    {
        const int before = sheet->height();
        text->setText(text->text() + QStringLiteral("\nStart the queue at\nStop the queue at"));
        sheet->adjustSize();
        ASSERT_TRUE(waitUntil([&] { return placed() && placed()->height() > before; }, 10s)) << "it did not grow";
        ASSERT_TRUE(waitUntil([&] { return placed() && placed()->topLeft() == sheet->pos(); }, 10s));
    }

    std::unique_ptr<OpenboxProcess> windowManager;
    std::unique_ptr<QWidget> parent;
    QDialog *sheet = nullptr;
    QLabel *text = nullptr;
    SyntheticInput input;
};

} // namespace

TEST_P(SmallWindowMoves, AMoveByTheWindowManagerIsKeptWhenTheWindowGrows)
{
    ASSERT_TRUE(input.isOpen());
    const QPoint moved(620, 180);
    ASSERT_TRUE(xdotool({ QStringLiteral("windowmove"),
        QString::number(sheet->winId()),
        QString::number(moved.x()),
        QString::number(moved.y()) }));
    ASSERT_TRUE(waitUntil([&] { return placed() && placed()->topLeft() == moved && sheet->pos() == moved; }, 10s))
        << "the window was not moved";
    grow();
    EXPECT_EQ(sheet->pos(), moved);
    EXPECT_EQ(placed()->topLeft(), moved);
}

TEST_P(SmallWindowMoves, ADragOnTheBackgroundMovesTheWindowAndItStays)
{
    ASSERT_TRUE(input.isOpen());
    const QPoint start = placed()->topLeft();
    // Inside the margin, on no control.
    const QPoint grab = start + QPoint(8, 8);
    const QPoint shift(-140, 90);
    PressCounter counter;
    sheet->installEventFilter(&counter);
    input.moveTo(grab);
    input.button(true);
    // The press reaches the window (and starts the window manager's move)
    // before the pointer goes on; until the window manager holds the
    // pointer, a motion moves nothing: the pointer is nudged until the
    // window follows.
    ASSERT_TRUE(waitUntil([&] { return counter.presses == 1; }, 10s));
    int nudge = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            nudge = nudge == 1 ? 2 : 1;
            input.moveTo(grab + QPoint(nudge, 0));
            return placed() && placed()->topLeft() != start;
        },
        10s))
        << "the window does not follow the pointer";
    for (int step = 1; step <= 10; ++step) {
        const QPoint to = grab + shift * step / 10;
        input.moveTo(to);
        ASSERT_TRUE(waitUntil([&] { return placed() && placed()->topLeft() == start + shift * step / 10; }, 10s))
            << "step " << step << ": the window is at " << (placed() ? placed()->x() : -1) << ","
            << (placed() ? placed()->y() : -1);
    }
    input.button(false);
    ASSERT_TRUE(waitUntil([&] { return sheet->pos() == start + shift; }, 10s));
    grow();
    EXPECT_EQ(sheet->pos(), start + shift);
    EXPECT_EQ(placed()->topLeft(), start + shift);
}

// A window the window manager (or anything else) moved partly off the
// screen comes back wholly on it once it rests, and stays there when its
// window changes size and when it grows.
TEST_P(SmallWindowMoves, AWindowMovedOffTheScreenComesBackWhollyOnIt)
{
    ASSERT_TRUE(input.isOpen());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const auto wholly = [&] { return placed() && screen.contains(*placed()) && placed()->topLeft() == sheet->pos(); };
    for (const QPoint off : { QPoint(-150, -300), QPoint(screen.right() - 60, screen.bottom() - 30) }) {
        SCOPED_TRACE(std::to_string(off.x()) + "," + std::to_string(off.y()));
        ASSERT_TRUE(xdotool({ QStringLiteral("windowmove"),
            QString::number(sheet->winId()),
            QString::number(off.x()),
            QString::number(off.y()) }));
        ASSERT_TRUE(waitUntil(wholly, 10s))
            << "the window is at " << (placed() ? placed()->x() : -1) << "," << (placed() ? placed()->y() : -1);
        parent->resize(parent->width() + 120, parent->height() - 80);
        QApplication::processEvents();
        grow();
        EXPECT_TRUE(waitUntil(wholly, 10s));
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers,
    SmallWindowMoves,
    ::testing::Values(WindowManager::none, WindowManager::openbox),
    [](const auto &info) {
        return info.param == WindowManager::openbox ? std::string("openbox") : std::string("noWindowManager");
    });
