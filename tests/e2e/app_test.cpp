// The application from the outside: the test build (the real program with
// one test-only petal and a probe) runs under the X server with its own
// home folder; the test drag source drags, xdotool moves the pointer and
// holds the keys, the X server tells where the windows are.

#include "x11/x11harness.h"

#include "support/testsupport.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

const QString stampID = QStringLiteral("tools.test.stamp");
// The wheel panel's side, and where the tests open the drag wheel.
constexpr int panelSide = 658;
constexpr int toastWidth = 380;
const QPoint wheelPoint(640, 400);

struct Wheel {
    QString phase;
    QString mode;
    QPoint centre;
};

std::optional<Wheel> parseWheel(const QString &line)
{
    const QStringList parts = line.split(u' ');
    if (parts.size() != 5 || parts[0] != u"wheel") {
        return std::nullopt;
    }
    return Wheel { parts[1], parts[2], QPoint(parts[3].toInt(), parts[4].toInt()) };
}

class Application : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString home = dir.mkdir(u"home"_qs);
        runtime = dir.mkdir(u"runtime"_qs);
        const QProcessEnvironment environment = applicationEnvironment(home, runtime);
        configPath = home + u"/.config/OstrelTools/OstrelTools.conf";

        photo = dir.filePath(u"photo.jpg"_qs);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        ASSERT_TRUE(picture.save(photo, "JPEG"));
        photoBytes = readAll(photo);

        app = std::make_unique<LineProcess>(QStringLiteral(OSTREL_TESTBUILD), QStringList(), environment);
        ASSERT_TRUE(app->waitForLine(u"launched"_qs, 30s)) << "the application did not start";
        // The wheel is prepared before the first drag.
        ASSERT_TRUE(app->waitForLine(u"panel ready"_qs, 30s));
    }

    void TearDown() override
    {
        xdotool({ u"keyup"_qs, u"shift"_qs, u"alt"_qs, u"ctrl"_qs, u"super"_qs });
        xdotool({ u"mouseup"_qs, u"1"_qs });
    }

    // The newest "wheel ..." line after line `from` that satisfies `test`.
    std::optional<Wheel> waitForWheel(const std::function<bool(const Wheel &)> &test, qsizetype from = 0)
    {
        std::optional<Wheel> found;
        waitUntil(
            [&] {
                const QStringList lines = app->lines();
                for (qsizetype i = lines.size() - 1; i >= from; --i) {
                    if (const auto wheel = parseWheel(lines.at(i))) {
                        if (test(*wheel)) {
                            found = wheel;
                            return true;
                        }
                        return false;
                    }
                }
                return false;
            },
            10s);
        return found;
    }

    // The newest reported centre of the petal `id` after line `from`.
    std::optional<QPoint> petalCentre(const QString &id, qsizetype from)
    {
        std::optional<QPoint> found;
        waitUntil(
            [&] {
                const QStringList lines = app->lines();
                for (qsizetype i = lines.size() - 1; i >= from; --i) {
                    const QStringList parts = lines.at(i).split(u' ');
                    if (parts.size() == 4 && parts[0] == u"petal" && parts[1] == id) {
                        found = QPoint(parts[2].toInt(), parts[3].toInt());
                        return true;
                    }
                }
                return false;
            },
            10s);
        return found;
    }

    // The application's mapped window of the given width, if any.
    std::optional<ServerWindow> mappedWindow(int width)
    {
        for (const ServerWindow &window : windowsOf(app->processId())) {
            if (window.mapped && window.geometry.width() == width) {
                return window;
            }
        }
        return std::nullopt;
    }

    QString describeWindows()
    {
        QString text;
        for (const ServerWindow &window : windowsOf(app->processId())) {
            text += u"\n"_qs + QString::number(window.id, 16) + u' ' + QString::number(window.geometry.width()) + u'x'
                + QString::number(window.geometry.height()) + (window.mapped ? u" mapped" : u" unmapped");
        }
        return text;
    }

    // Presses over the drag source and moves until the application has
    // recognised the drag.
    bool startDrag(LineProcess &source)
    {
        if (!source.waitForLine(u"ready"_qs)) {
            ADD_FAILURE() << "the drag source did not start";
            return false;
        }
        const qsizetype before = app->lines().size();
        xdotool({ u"mousemove"_qs, u"100"_qs, u"100"_qs });
        xdotool({ u"mousedown"_qs, u"1"_qs });
        for (int step = 0; step < 40; ++step) {
            xdotool({ u"mousemove_relative"_qs, u"--"_qs, u"4"_qs, u"3"_qs });
            if (!app->waitForLineStartingWith(u"drag began"_qs, before, 150ms).isEmpty()) {
                return true;
            }
        }
        ADD_FAILURE() << "no drag recognised; the source said: " << source.lines().join(u' ').toStdString();
        return false;
    }

    // Moves onto `point` and nudges until the wheel reports `id` under the pointer.
    bool hover(QPoint point, const QString &id)
    {
        const qsizetype before = app->lines().size();
        xdotool({ u"mousemove"_qs, QString::number(point.x()), QString::number(point.y()) });
        for (int step = 0; step < 20; ++step) {
            xdotool({ u"mousemove_relative"_qs, u"--"_qs, step % 2 ? u"-1"_qs : u"1"_qs, u"0"_qs });
            if (!app->waitForLineStartingWith(u"hover "_qs + id, before, 150ms).isEmpty()) {
                return true;
            }
        }
        return false;
    }

    // Drags `file` with Shift+Alt held onto the tools petal `id` and lets go.
    bool dropOnToolPetal(const QString &file, const QString &id)
    {
        LineProcess source(QStringLiteral(OSTREL_DRAGSOURCE), { QUrl::fromLocalFile(file).toString() },
                           QProcessEnvironment::systemEnvironment());
        if (!startDrag(source)) {
            return false;
        }
        xdotool({ u"mousemove"_qs, QString::number(wheelPoint.x()), QString::number(wheelPoint.y()) });
        const qsizetype mark = app->lines().size();
        xdotool({ u"keydown"_qs, u"shift"_qs, u"alt"_qs });
        const auto tools = waitForWheel([](const Wheel &w) { return w.phase == u"open" && w.mode == u"tools"; }, mark);
        const auto petal = tools ? petalCentre(id, mark) : std::nullopt;
        if (!petal || !hover(*petal, id)) {
            ADD_FAILURE() << "no petal " << id.toStdString() << ":\n" << app->lines().join(u'\n').toStdString();
            return false;
        }
        xdotool({ u"mouseup"_qs, u"1"_qs });
        xdotool({ u"keyup"_qs, u"shift"_qs, u"alt"_qs });
        return source.waitForLine(u"result copy"_qs);
    }

    // The picture's place on screen in the editor window that shows next.
    std::optional<QRect> editorShown(qsizetype from)
    {
        const QStringList parts = app->waitForLineStartingWith(u"editor shown crop "_qs, from).split(u' ');
        if (parts.size() != 7) {
            return std::nullopt;
        }
        return QRect(parts[3].toInt(), parts[4].toInt(), parts[5].toInt(), parts[6].toInt());
    }

    TempDir dir;
    QString runtime;
    QString configPath;
    QString photo;
    QByteArray photoBytes;
    std::unique_ptr<LineProcess> app;
};

TEST_F(Application, ADragWithShiftOpensConvertThenToolsAndADropOnAPetalRunsIt)
{
    LineProcess source(QStringLiteral(OSTREL_DRAGSOURCE), { QUrl::fromLocalFile(photo).toString() },
                       QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(startDrag(source));
    xdotool({ u"mousemove"_qs, QString::number(wheelPoint.x()), QString::number(wheelPoint.y()) });

    // Shift opens the convert wheel around the pointer.
    qsizetype mark = app->lines().size();
    xdotool({ u"keydown"_qs, u"shift"_qs });
    const auto convert = waitForWheel([](const Wheel &w) { return w.phase == u"open"; }, mark);
    ASSERT_TRUE(convert);
    EXPECT_EQ(convert->mode, u"convert"_qs);
    EXPECT_EQ(convert->centre, wheelPoint);
    std::optional<ServerWindow> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = mappedWindow(panelSide)).has_value(); }, 5s));
    EXPECT_EQ(panel->geometry.center() + QPoint(1, 1), wheelPoint) << "the wheel's window is not around the pointer";

    // Shift+Alt switches it to tools, where the test petal is.
    mark = app->lines().size();
    xdotool({ u"keydown"_qs, u"alt"_qs });
    const auto tools = waitForWheel([](const Wheel &w) { return w.mode == u"tools"; }, mark);
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->phase, u"open"_qs);
    const auto petal = petalCentre(stampID, mark);
    ASSERT_TRUE(petal);

    // Dropped with the keys still held: a move is offered, a copy is taken.
    ASSERT_TRUE(hover(*petal, stampID));
    mark = app->lines().size();
    xdotool({ u"mouseup"_qs, u"1"_qs });
    const QString output = dir.filePath(u"photo-stamped.jpg"_qs);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(output) && readAll(output) == photoBytes; }, 10s))
        << app->lines().join(u'\n').toStdString();
    // The toast tells of it (it stays 6 s).
    EXPECT_FALSE(app->waitForLineStartingWith(u"toast done shown"_qs, mark).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return mappedWindow(toastWidth).has_value(); }, 3s))
        << "no toast on screen" << describeWindows().toStdString();
    EXPECT_TRUE(source.waitForLine(u"result copy"_qs));
    EXPECT_EQ(readAll(photo), photoBytes) << "the source changed";
    // The run is in the recent results, on disk.
    EXPECT_FALSE(app->waitForLineStartingWith(u"recent 1"_qs, mark).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return readAll(configPath).contains("photo-stamped.jpg"); }, 10s));
    // The check mark shows, then the wheel goes.
    EXPECT_TRUE(waitForWheel([](const Wheel &w) { return w.phase == u"hidden"; }, mark));
    EXPECT_TRUE(waitUntil([&] { return !mappedWindow(panelSide); }, 5s));
}

TEST_F(Application, ReleasingAwayFromThePetalsCancels)
{
    LineProcess source(QStringLiteral(OSTREL_DRAGSOURCE), { QUrl::fromLocalFile(photo).toString() },
                       QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(startDrag(source));
    xdotool({ u"mousemove"_qs, QString::number(wheelPoint.x()), QString::number(wheelPoint.y()) });
    qsizetype mark = app->lines().size();
    xdotool({ u"keydown"_qs, u"shift"_qs });
    ASSERT_TRUE(waitForWheel([](const Wheel &w) { return w.phase == u"open"; }, mark));
    // Letting go of the keys keeps the wheel open.
    xdotool({ u"keyup"_qs, u"shift"_qs });

    mark = app->lines().size();
    xdotool({ u"mousemove"_qs, u"1200"_qs, u"760"_qs });
    xdotool({ u"mousemove_relative"_qs, u"--"_qs, u"2"_qs, u"2"_qs });
    xdotool({ u"mouseup"_qs, u"1"_qs });
    ASSERT_TRUE(waitForWheel([](const Wheel &w) { return w.phase == u"hidden"; }, mark));
    EXPECT_TRUE(source.waitForLine(u"result none"_qs));
    EXPECT_TRUE(waitUntil([&] { return !mappedWindow(panelSide); }, 5s));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { u"photo.jpg"_qs });
    EXPECT_TRUE(app->waitForLineStartingWith(u"recent"_qs, 0, 300ms).isEmpty());
}

TEST_F(Application, TheClipboardOpensTheClickWheelAndAClickRunsAPetal)
{
    // The test process owns the clipboard while the application reads it.
    auto *data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(photo) });
    QGuiApplication::clipboard()->setMimeData(data);

    // The menu item is enabled once the application has seen the clipboard change,
    // which may come after the write below on a busy machine.
    qsizetype mark = app->lines().size();
    ASSERT_TRUE(waitUntil(
        [&] {
            mark = app->lines().size();
            app->write("menu useClipboard");
            const QString answer = app->waitForLineStartingWith(u"menu useClipboard"_qs, mark);
            return answer.endsWith(u"triggered"_qs);
        },
        20s))
        << app->lines().join(u'\n').toStdString();
    const auto wheel = waitForWheel([](const Wheel &w) { return w.phase == u"open"; }, mark);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->mode, u"tools"_qs);
    const auto petal = petalCentre(stampID, mark);
    ASSERT_TRUE(petal);
    ASSERT_TRUE(waitUntil([&] { return mappedWindow(panelSide).has_value(); }, 5s));

    xdotool({ u"mousemove"_qs, QString::number(petal->x()), QString::number(petal->y()) });
    xdotool({ u"click"_qs, u"1"_qs });
    const QString output = dir.filePath(u"photo-stamped.jpg"_qs);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(output) && readAll(output) == photoBytes; }, 10s))
        << app->lines().join(u'\n').toStdString();
    EXPECT_TRUE(waitForWheel([](const Wheel &w) { return w.phase == u"hidden"; }, mark));

    // Opened again, a click elsewhere closes it.
    mark = app->lines().size();
    app->write("menu useClipboard");
    ASSERT_TRUE(waitForWheel([](const Wheel &w) { return w.phase == u"open"; }, mark));
    ASSERT_TRUE(waitUntil([&] { return mappedWindow(panelSide).has_value(); }, 5s));
    mark = app->lines().size();
    xdotool({ u"mousemove"_qs, u"5"_qs, u"790"_qs });
    xdotool({ u"click"_qs, u"1"_qs });
    EXPECT_TRUE(waitForWheel([](const Wheel &w) { return w.phase == u"hidden"; }, mark));
    EXPECT_TRUE(waitUntil([&] { return !mappedWindow(panelSide); }, 5s));
}

// Whether another client could take the combination now: the X server
// refuses a grab that someone else holds (BadAccess).
bool canGrab(KeySym key, unsigned int modifiers)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    static bool refused = false;
    refused = false;
    const auto previous = XSetErrorHandler([](Display *, XErrorEvent *error) {
        refused = refused || error->error_code == BadAccess;
        return 0;
    });
    const Window root = DefaultRootWindow(display);
    const KeyCode code = XKeysymToKeycode(display, key);
    XGrabKey(display, code, modifiers, root, True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XUngrabKey(display, code, modifiers, root);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return !refused;
}

TEST_F(Application, TheMenusScreenshotTakesTheDraggedPictureIntoTheWheel)
{
    const qsizetype mark = app->lines().size();
    app->write("menu screenshot");
    ASSERT_FALSE(app->waitForLineStartingWith(u"menu screenshot triggered"_qs, mark).isEmpty())
        << app->lines().join(u'\n').toStdString();
    // The frozen screen covers the whole screen.
    ASSERT_TRUE(waitUntil([&] { return mappedWindow(1280).has_value(); }, 10s)) << describeWindows().toStdString();
    xdotool({ u"mousemove"_qs, u"500"_qs, u"300"_qs, u"mousedown"_qs, u"1"_qs, u"mousemove"_qs, u"560"_qs, u"350"_qs,
              u"mousemove"_qs, u"640"_qs, u"400"_qs, u"mouseup"_qs, u"1"_qs });
    const auto wheel = waitForWheel([](const Wheel &w) { return w.phase == u"open"; }, mark);
    ASSERT_TRUE(wheel) << app->lines().join(u'\n').toStdString();
    EXPECT_EQ(wheel->mode, u"tools"_qs);
    EXPECT_EQ(wheel->centre, wheelPoint);
    EXPECT_FALSE(mappedWindow(1280)) << "the frozen screen went";

    // The picture, in a private folder of the user's runtime folder.
    QStringList shots;
    for (QDirIterator it(runtime, { u"Screenshot *.png"_qs }, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        shots << it.next();
    }
    ASSERT_EQ(shots.size(), 1);
    EXPECT_TRUE(QFileInfo(shots[0]).absolutePath().startsWith(runtime + u"/ostrel-promised-"_qs));
    EXPECT_EQ(QImageReader(shots[0]).size(), QSize(140, 100));
}

// The hot key is held from launch, also while the orb is switched off: a
// press then brings the orb and opens its panel.
TEST_F(Application, TheStoredHotKeyIsHeldFromLaunchAndOpensTheOrbsPanel)
{
    EXPECT_FALSE(canGrab(XK_space, ControlMask | Mod1Mask)) << "Ctrl+Alt+Space is registered at launch";
    const qsizetype mark = app->lines().size();
    xdotool({ u"key"_qs, u"ctrl+alt+space"_qs });
    EXPECT_FALSE(app->waitForLineStartingWith(u"orb shown"_qs, mark).isEmpty()) << app->lines().join(u'\n').toStdString();
    EXPECT_FALSE(app->waitForLineStartingWith(u"orb panel shown"_qs, mark).isEmpty());
}

// The crop petal opens the editor on the picture; a rectangle dragged with
// the pointer and Return crop it. A second time, Escape writes nothing.
TEST_F(Application, TheCropPetalOpensTheEditorAndReturnAppliesWhatWasDrawn)
{
    const QString picture = dir.filePath(u"landscape.jpg"_qs);
    QImage pixels(400, 300, QImage::Format_RGB32);
    pixels.fill(QColor(40, 120, 200));
    ASSERT_TRUE(pixels.save(picture, "JPEG"));
    const QByteArray pictureBytes = readAll(picture);

    qsizetype mark = app->lines().size();
    ASSERT_TRUE(dropOnToolPetal(picture, u"tools.image.crop"_qs));
    const auto shown = editorShown(mark);
    ASSERT_TRUE(shown) << app->lines().join(u'\n').toStdString();

    // From a quarter in to three quarters in, each way: the middle half.
    const QPoint from = shown->topLeft() + QPoint(shown->width() / 4, shown->height() / 4);
    const QPoint to = shown->topLeft() + QPoint(shown->width() * 3 / 4, shown->height() * 3 / 4);
    xdotool({ u"mousemove"_qs, QString::number(from.x()), QString::number(from.y()) });
    xdotool({ u"mousedown"_qs, u"1"_qs });
    constexpr int steps = 8;
    for (int step = 0; step < steps; ++step) {
        xdotool({ u"mousemove_relative"_qs, u"--"_qs, QString::number((to.x() - from.x()) / steps),
                  QString::number((to.y() - from.y()) / steps) });
    }
    xdotool({ u"mousemove"_qs, QString::number(to.x()), QString::number(to.y()) });
    xdotool({ u"mouseup"_qs, u"1"_qs });
    mark = app->lines().size();
    xdotool({ u"key"_qs, u"Return"_qs });

    const QString output = dir.filePath(u"landscape-cropped.jpg"_qs);
    ASSERT_TRUE(waitUntil([&] { return !QImage(output).isNull(); }, 15s)) << app->lines().join(u'\n').toStdString();
    const QSize cropped = QImage(output).size();
    EXPECT_NEAR(cropped.width(), 200, 3);
    EXPECT_NEAR(cropped.height(), 150, 3);
    EXPECT_FALSE(app->waitForLineStartingWith(u"editor hidden"_qs, mark).isEmpty());
    EXPECT_EQ(readAll(picture), pictureBytes) << "the source changed";

    // Again, and Escape: the editor closes and nothing is written.
    mark = app->lines().size();
    ASSERT_TRUE(dropOnToolPetal(picture, u"tools.image.crop"_qs));
    const auto again = editorShown(mark);
    ASSERT_TRUE(again);
    const QPoint inside = again->center();
    xdotool({ u"mousemove"_qs, QString::number(inside.x()), QString::number(inside.y()) });
    mark = app->lines().size();
    xdotool({ u"key"_qs, u"Escape"_qs });
    ASSERT_FALSE(app->waitForLineStartingWith(u"editor hidden"_qs, mark).isEmpty());
    EXPECT_TRUE(app->waitForLineStartingWith(u"toast working"_qs, mark, 500ms).isEmpty());
    QStringList files = QDir(dir.path()).entryList({ u"landscape*"_qs }, QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList { u"landscape-cropped.jpg"_qs, u"landscape.jpg"_qs }));
}

} // namespace
