// Real drags under an X server: the test drag source drags, xdotool drives
// the pointer and the keys, the monitor watches without any grab.

#include "x11harness.h"

#include "wheel/linkreading.h"
#include "x11/dragmonitor.h"
#include "x11/promisereceiver.h"
#include "x11/x11dragsensor.h"

#include "support/testsupport.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ostrel::x11;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

struct Report {
    QString kind; // began, modifiers, ended
    DraggedItems items;
    Qt::KeyboardModifiers modifiers;
};

class X11Drag : public ::testing::Test {
protected:
    X11Drag()
    {
        monitor = std::make_unique<DragMonitor>(std::make_unique<X11DragSensor>(), ostrel::wheelui::linkReading());
        QObject::connect(monitor.get(), &DragMonitor::dragBegan, monitor.get(), [this](const DraggedItems &items) {
            reports.append({ u"began"_qs, items, {} });
        });
        QObject::connect(
            monitor.get(), &DragMonitor::modifiersChanged, monitor.get(), [this](Qt::KeyboardModifiers mask) {
                reports.append({ u"modifiers"_qs, {}, mask });
            });
        QObject::connect(monitor.get(), &DragMonitor::dragEnded, monitor.get(), [this] {
            reports.append({ u"ended"_qs, {}, {} });
        });
    }

    ~X11Drag() override
    {
        xdotool({ u"keyup"_qs, u"shift"_qs, u"alt"_qs, u"ctrl"_qs, u"super"_qs });
        xdotool({ u"mouseup"_qs, u"1"_qs });
    }

    void SetUp() override { ASSERT_TRUE(monitor->start()) << "no X server to watch"; }

    // Presses the left button over the source and moves until the monitor
    // recognises the drag (or gives up).
    bool startDrag(DragSourceProcess &source)
    {
        if (!source.waitForLine(u"ready"_qs)) {
            ADD_FAILURE() << "the drag source did not start";
            return false;
        }
        xdotool({ u"mousemove"_qs, u"100"_qs, u"100"_qs });
        xdotool({ u"mousedown"_qs, u"1"_qs });
        if (!waitUntil([&] { return monitor->isPolling(); }, 5s)) {
            ADD_FAILURE() << "the press was not seen";
            return false;
        }
        for (int step = 0; step < 40 && !monitor->isDragging(); ++step) {
            xdotool({ u"mousemove_relative"_qs, u"--"_qs, u"4"_qs, u"3"_qs });
            waitUntil([&] { return monitor->isDragging(); }, 150ms);
        }
        if (!monitor->isDragging()) {
            ADD_FAILURE() << "no drag recognised; the source said: " << source.lines().join(u' ').toStdString();
        }
        return monitor->isDragging();
    }

    bool waitForReports(qsizetype count) { return waitUntil([&] { return reports.size() >= count; }, 5s); }

    std::unique_ptr<DragMonitor> monitor;
    QList<Report> reports;
};

TEST_F(X11Drag, ShiftDragReportsItsUrlsModifiersAndEnd)
{
    TempDir dir;
    const QUrl a = QUrl::fromLocalFile(dir.write(u"a b.txt"_qs, "a"));
    const QUrl b = QUrl::fromLocalFile(dir.write(u"ملف.pdf"_qs, "b"));
    DragSourceProcess source({ a.toString(QUrl::FullyEncoded), b.toString(QUrl::FullyEncoded) });

    xdotool({ u"keydown"_qs, u"shift"_qs });
    ASSERT_TRUE(startDrag(source));
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(reports[0].kind, u"began"_qs);
    EXPECT_EQ(reports[0].items, (DraggedItems { { a, b }, false }));
    EXPECT_EQ(reports[1].kind, u"modifiers"_qs);
    EXPECT_EQ(reports[1].modifiers, Qt::ShiftModifier);

    xdotool({ u"keydown"_qs, u"alt"_qs });
    ASSERT_TRUE(waitForReports(3));
    EXPECT_EQ(reports[2].modifiers, Qt::ShiftModifier | Qt::AltModifier);
    // Caps Lock and Num Lock never reach the reports.
    xdotool({ u"key"_qs, u"Caps_Lock"_qs });
    xdotool({ u"keyup"_qs, u"alt"_qs, u"keyup"_qs, u"shift"_qs });
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty() && reports.last().modifiers == Qt::NoModifier; }, 5s));
    xdotool({ u"key"_qs, u"Caps_Lock"_qs });
    for (const Report &report : reports.mid(3)) {
        EXPECT_EQ(report.kind, u"modifiers"_qs);
        EXPECT_EQ(report.modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
            Qt::NoModifier);
    }

    xdotool({ u"mouseup"_qs, u"1"_qs });
    ASSERT_TRUE(waitUntil([&] { return reports.last().kind == u"ended"; }, 5s));
    EXPECT_EQ(monitor->detectedDrags(), 1);
    EXPECT_TRUE(source.waitForLine(u"result none"_qs));
    EXPECT_FALSE(monitor->isPolling());
}

TEST_F(X11Drag, AWebLinkAndAShortcutFileAreToldApartFromFiles)
{
    TempDir dir;
    const QString shortcut = dir.write(u"clip.url"_qs, "[InternetShortcut]\r\nURL=https://example.com/from-file\r\n");
    const QString other = dir.write(u"notes.txt"_qs, "n");
    const struct {
        QStringList arguments;
        DraggedItems expected;
    } cases[] = {
        { { u"https://example.com/watch?v=abc"_qs }, { { QUrl(u"https://example.com/watch?v=abc"_qs) }, false } },
        { { QUrl::fromLocalFile(shortcut).toString() }, { { QUrl(u"https://example.com/from-file"_qs) }, false } },
        { { QUrl::fromLocalFile(shortcut).toString(), QUrl::fromLocalFile(other).toString() },
          { { QUrl::fromLocalFile(shortcut), QUrl::fromLocalFile(other) }, false } },
        { { u"--text"_qs, u"watch this: https://example.com/text"_qs }, { { QUrl(u"https://example.com/text"_qs) }, false } },
    };
    for (const auto &c : cases) {
        reports.clear();
        DragSourceProcess source(c.arguments);
        ASSERT_TRUE(startDrag(source)) << c.arguments.join(u' ').toStdString();
        ASSERT_TRUE(waitForReports(1));
        EXPECT_EQ(reports[0].items, c.expected) << c.arguments.join(u' ').toStdString();
        xdotool({ u"mouseup"_qs, u"1"_qs });
        ASSERT_TRUE(waitUntil([&] { return !monitor->isPolling(); }, 5s));
        ASSERT_TRUE(source.waitForLine(u"result none"_qs));
    }
}

// A drop target that receives promised files the way the wheel does.
class PromiseTarget final : public QWidget {
public:
    PromiseTarget()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAcceptDrops(true);
        setGeometry(400, 100, 200, 200);
    }
    QList<QUrl> received;
    bool hovered = false;
    bool dropped = false;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        hovered = true;
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent *event) override
    {
        received = PromiseReceiver::receive(*event->mimeData());
        dropped = true;
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
};

TEST_F(X11Drag, APromisedFileArrivesInAPrivateFolderUnderItsOwnName)
{
    PromiseTarget target;
    target.show();
    ASSERT_TRUE(waitUntil([&] { return target.isVisible(); }));
    DragSourceProcess source({ u"--promise"_qs, u"../../escape.txt"_qs, u"promised content"_qs });
    ASSERT_TRUE(startDrag(source));
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(reports[0].items, (DraggedItems { {}, true }));

    // The source drops only on a target that has answered its position.
    xdotool({ u"mousemove"_qs, u"480"_qs, u"180"_qs });
    for (int step = 0; step < 20 && !target.hovered; ++step) {
        xdotool({ u"mousemove_relative"_qs, u"--"_qs, u"2"_qs, u"2"_qs });
        waitUntil([&] { return target.hovered; }, 150ms);
    }
    ASSERT_TRUE(target.hovered);
    xdotool({ u"mouseup"_qs, u"1"_qs });
    ASSERT_TRUE(waitUntil([&] { return target.dropped; }, 10s)) << source.lines().join(u' ').toStdString();
    ASSERT_EQ(target.received.size(), 1) << source.lines().join(u' ').toStdString();
    const QFileInfo file(target.received.first().toLocalFile());
    EXPECT_EQ(file.fileName(), u"escape.txt"_qs);
    EXPECT_TRUE(file.absolutePath().startsWith(QDir::tempPath() + u"/ostrel-promised-"_qs));
    EXPECT_EQ(readAll(file.absoluteFilePath()), QByteArray("promised content"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file.absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(source.waitForLine(u"result copy"_qs));
    QDir(file.absolutePath()).removeRecursively();
}

} // namespace
