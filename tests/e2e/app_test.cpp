// The application from the outside: the test build (the real program with
// one test-only petal and a probe) runs under the X server with its own
// home folder; the test drag source drags, xdotool moves the pointer and
// holds the keys, the X server tells where the windows are. Downloads come
// from the loopback server.

#include "x11/x11harness.h"

#include "support/fakefilemanager1.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/loopbackserver.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QProcessEnvironment>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/stat.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

const QString stampID = QStringLiteral("tools.test.stamp");
// The wheel panel's side, and where the tests open the drag wheel.
constexpr int panelSide = 710;
constexpr int toastWidth = 380;
const QPoint wheelPoint(640, 400);

struct Wheel {
    QString phase;
    QString mode;
    QPoint centre;
};

QByteArray patternBody(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        body[i] = char((i * 31 + i / 4093) & 0xff);
    }
    return body;
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString schemeLink(const QUrl &link)
{
    return u"ostreltools://download?url="_qs + QString::fromLatin1(QUrl::toPercentEncoding(link.toString()))
        + u"&q=file"_qs;
}

// Serves `body` at `path`; every answer but the size probe stops after
// 256 KiB until the server lets it go.
void serveHeld(LoopbackServer &server, const QByteArray &path, const QByteArray &body)
{
    server.handle(path, [body](const LoopbackServer::Request &request) {
        LoopbackServer::Reply reply(body);
        if (request.header("Range") != QByteArray("bytes=0-0")) {
            reply.holdAfter = 256 * 1024;
        }
        return reply;
    });
}

int probes(const LoopbackServer &server)
{
    int count = 0;
    for (const LoopbackServer::Request &request : server.requests()) {
        count += request.header("Range") == QByteArray("bytes=0-0") ? 1 : 0;
    }
    return count;
}

std::optional<Wheel> parseWheel(const QString &line)
{
    const QStringList parts = line.split(u' ');
    if (parts.size() != 5 || parts[0] != u"wheel") {
        return std::nullopt;
    }
    return Wheel { parts[1], parts[2], QPoint(parts[3].toInt(), parts[4].toInt()) };
}

// A Secret Service that takes every call and answers none, as a keyring
// waiting at its unlock prompt does, on a session bus of its own.
class HeldKeyring final : public QDBusVirtualObject {
public:
    HeldKeyring()
    {
        m_bus.start(u"dbus-daemon"_qs, { u"--session"_qs, u"--nofork"_qs, u"--nopidfile"_qs, u"--print-address=1"_qs });
        waitUntil([this] {
            m_address += QString::fromUtf8(m_bus.readAllStandardOutput());
            return m_address.contains(u'\n') || m_bus.state() == QProcess::NotRunning;
        });
        m_address = m_address.trimmed();
        if (m_address.isEmpty()) {
            return;
        }
        QDBusConnection connection = QDBusConnection::connectToBus(m_address, u"held-keyring"_qs);
        m_ready = connection.isConnected() && connection.registerVirtualObject(u"/"_qs, this, QDBusConnection::SubPath)
            && connection.registerService(u"org.freedesktop.secrets"_qs);
    }
    ~HeldKeyring() override
    {
        QDBusConnection::disconnectFromBus(u"held-keyring"_qs);
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }
    Q_DISABLE_COPY_MOVE(HeldKeyring)

    // The bus's address once the service is on it; empty otherwise.
    QString address() const { return m_ready ? m_address : QString(); }
    int calls() const { return m_calls.load(); }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++m_calls;
        return true;
    }

private:
    QProcess m_bus;
    QString m_address;
    bool m_ready = false;
    std::atomic<int> m_calls { 0 };
};

class Application : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString home = dir.mkdir(u"home"_qs);
        runtime = dir.mkdir(u"runtime"_qs);
        ASSERT_TRUE(QDir(home).mkpath(u"Downloads"_qs));
        downloads = home + u"/Downloads"_qs;
        store = home + u"/.local/share/OstrelTools/downloads.json"_qs;
        environment = applicationEnvironment(home, runtime);
        configPath = home + u"/.config/OstrelTools/OstrelTools.conf";

        photo = dir.filePath(u"photo.jpg"_qs);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        ASSERT_TRUE(picture.save(photo, "JPEG"));
        photoBytes = readAll(photo);

        launch();
    }

    void launch()
    {
        app = std::make_unique<LineProcess>(QStringLiteral(OSTREL_TESTBUILD), QStringList(), environment);
        ASSERT_TRUE(app->waitForLine(u"launched"_qs, 30s)) << "the application did not start";
        // The wheel is prepared before the first drag.
        ASSERT_TRUE(app->waitForLine(u"panel ready"_qs, 30s));
    }

    // Starts the program again with `arguments`, as a desktop would, and
    // waits for it to end.
    int secondStart(const QStringList &arguments)
    {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(OSTREL_TESTBUILD), arguments);
        if (!second.waitForFinished(30000)) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    // Ends the application with `signal` and waits for it.
    bool endWith(int signal)
    {
        ::kill(pid_t(app->processId()), signal);
        return app->process().waitForFinished(30000);
    }

    // Whether the Downloads folder holds `name` with the bytes whose
    // SHA-256 is `digest`, and nothing else.
    bool arrived(const QString &name, const QByteArray &digest) const
    {
        const QString path = downloads + u'/' + name;
        return QDir(downloads).entryList(QDir::Files | QDir::Hidden) == QStringList { name }
            && QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256) == digest;
    }

    // The first stored download, as the store holds it now.
    QJsonObject storedDownload() const
    {
        return QJsonDocument::fromJson(readAll(store)).object().value(u"items").toArray().first().toObject();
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

    // Copies `file` (the test process owns the clipboard while the
    // application reads it) and triggers the menu's clipboard entry once the
    // application has seen the clipboard change, which on a busy machine may
    // come after the write; gives the line count before the trigger.
    qsizetype useClipboard(const QString &file)
    {
        auto *data = new QMimeData;
        data->setUrls({ QUrl::fromLocalFile(file) });
        QGuiApplication::clipboard()->setMimeData(data);
        qsizetype mark = app->lines().size();
        // Each request is answered once, and the next is made only after
        // that answer: a late answer to an earlier one would be taken for
        // this one's, and a second wheel open after it.
        EXPECT_TRUE(waitUntil(
            [&] {
                mark = app->lines().size();
                app->write("menu useClipboard");
                return app->waitForLineStartingWith(u"menu useClipboard"_qs, mark, 60s).endsWith(u"triggered"_qs);
            },
            60s))
            << app->lines().join(u'\n').toStdString();
        return mark;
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

    // Drags `files` with Shift+Alt held onto the tools petal `id` and lets go.
    bool dropOnToolPetal(const QStringList &files, const QString &id)
    {
        QStringList links;
        for (const QString &file : files) {
            links.append(QUrl::fromLocalFile(file).toString());
        }
        LineProcess source(QStringLiteral(OSTREL_DRAGSOURCE), links, QProcessEnvironment::systemEnvironment());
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
    QProcessEnvironment environment;
    QString downloads;
    QString store;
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
    qsizetype mark = useClipboard(photo);
    const auto wheel = waitForWheel([](const Wheel &w) { return w.phase == u"open"; }, mark);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->mode, u"tools"_qs);
    const auto petal = petalCentre(stampID, mark);
    ASSERT_TRUE(petal);
    ASSERT_TRUE(waitUntil([&] { return mappedWindow(panelSide).has_value(); }, 5s));

    // As a hand does: onto the petal, and the click once the wheel shows it
    // under the pointer (before that, the wheel may not yet take the press).
    ASSERT_TRUE(hover(*petal, stampID)) << app->lines().join(u'\n').toStdString();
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

TEST_F(Application, ASchemeLinkFromASecondStartIsDownloaded)
{
    LoopbackServer server;
    const QByteArray body = patternBody(3 * 1024 * 1024 + 333);
    server.serve("/report.pdf", LoopbackServer::Reply(body));
    const qsizetype mark = app->lines().size();
    ASSERT_EQ(secondStart({ schemeLink(server.url(u"/report.pdf"_qs)) }), 0);
    // No question: the window is asked for and the file comes.
    EXPECT_FALSE(app->waitForLineStartingWith(u"downloads window"_qs, mark, 30s).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return arrived(u"report.pdf"_qs, sha256(body)); }, 60s))
        << app->lines().join(u'\n').toStdString();
    EXPECT_FALSE(app->waitForLineStartingWith(u"download completed"_qs, mark).isEmpty());
    // Readable by all, written by the owner only, never executable.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(downloads + u"/report.pdf"_qs).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0133, 0u);
}

TEST_F(Application, ALinkDroppedOnAddToListIsDownloaded)
{
    LoopbackServer server;
    const QByteArray body = patternBody(1024 * 1024 + 7);
    server.serve("/notes.zip", LoopbackServer::Reply(body));
    LineProcess source(QStringLiteral(OSTREL_DRAGSOURCE), { server.url(u"/notes.zip"_qs).toString() },
                       QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(startDrag(source));
    xdotool({ u"mousemove"_qs, QString::number(wheelPoint.x()), QString::number(wheelPoint.y()) });

    // A single link opens the download wheel under the held keys.
    qsizetype mark = app->lines().size();
    xdotool({ u"keydown"_qs, u"shift"_qs });
    const auto wheel = waitForWheel([](const Wheel &w) { return w.phase == u"open"; }, mark);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->mode, u"download"_qs);
    const auto petal = petalCentre(u"download.queue"_qs, mark);
    ASSERT_TRUE(petal) << app->lines().join(u'\n').toStdString();
    ASSERT_TRUE(hover(*petal, u"download.queue"_qs));
    mark = app->lines().size();
    xdotool({ u"mouseup"_qs, u"1"_qs });
    ASSERT_TRUE(waitUntil([&] { return arrived(u"notes.zip"_qs, sha256(body)); }, 60s))
        << app->lines().join(u'\n').toStdString();
    EXPECT_FALSE(app->waitForLineStartingWith(u"toast done shown"_qs, mark).isEmpty());
    EXPECT_TRUE(source.waitForLine(u"result copy"_qs));
    // The wheel closes as after any success.
    EXPECT_TRUE(waitForWheel([](const Wheel &w) { return w.phase == u"hidden"; }, mark));
}

TEST_F(Application, ADownloadKilledMidwayCompletesAfterARestart)
{
    LoopbackServer server;
    const QByteArray body = patternBody(4 * 1024 * 1024);
    serveHeld(server, "/big.bin", body);
    ASSERT_EQ(secondStart({ schemeLink(server.url(u"/big.bin"_qs)) }), 0);
    // Mid-transfer, and in the store.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() >= 1 && readAll(store).contains("big.bin"); }, 30s));
    ASSERT_TRUE(endWith(SIGKILL));

    server.releaseHeld();
    launch();
    ASSERT_TRUE(waitUntil([&] { return arrived(u"big.bin"_qs, sha256(body)); }, 60s))
        << app->lines().join(u'\n').toStdString();
}

TEST_F(Application, ADownloadEndedBySigtermKeepsItsBytes)
{
    LoopbackServer server;
    const QByteArray body = patternBody(4 * 1024 * 1024);
    serveHeld(server, "/big.bin", body);
    ASSERT_EQ(secondStart({ schemeLink(server.url(u"/big.bin"_qs)) }), 0);
    // Every segment has bytes and waits for more.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 8; }, 30s));
    ASSERT_TRUE(endWith(SIGTERM));
    EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process().exitCode(), 0);
    const QJsonObject stored = storedDownload();
    const qint64 kept = qint64(stored.value(u"receivedBytes").toDouble());
    EXPECT_GT(kept, 0);
    qint64 counted = 0;
    for (const QJsonValue &segment : stored.value(u"segments").toArray()) {
        counted += qint64(segment.toObject().value(u"received").toDouble());
    }
    EXPECT_EQ(counted, kept);

    // It comes back with those bytes and fetches only the rest.
    server.releaseHeld();
    const int probed = probes(server);
    launch();
    const QString resumed = app->waitForLineStartingWith(u"download connecting "_qs, 0, 30s);
    EXPECT_EQ(resumed, u"download connecting "_qs + QString::number(kept) + u" big.bin"_qs);
    ASSERT_TRUE(waitUntil([&] { return arrived(u"big.bin"_qs, sha256(body)); }, 60s))
        << app->lines().join(u'\n').toStdString();
    EXPECT_EQ(probes(server), probed);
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

// Escape closes the wheel that the menu's clipboard entry opened, as it
// closes every wheel.
TEST_F(Application, EscapeClosesTheClipboardsWheel)
{
    qsizetype mark = useClipboard(photo);
    ASSERT_TRUE(waitForWheel([](const Wheel &w) { return w.phase == u"open"; }, mark));
    ASSERT_TRUE(waitUntil([&] { return mappedWindow(panelSide).has_value(); }, 5s));
    mark = app->lines().size();
    xdotool({ u"key"_qs, u"Escape"_qs });
    EXPECT_TRUE(waitForWheel([](const Wheel &w) { return w.phase == u"hidden"; }, mark))
        << app->lines().join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return !mappedWindow(panelSide); }, 5s));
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
    ASSERT_TRUE(dropOnToolPetal({ picture }, u"tools.image.crop"_qs));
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
    ASSERT_TRUE(dropOnToolPetal({ picture }, u"tools.image.crop"_qs));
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

// The session ends (SIGTERM) while work is still loading: a signing editor
// waiting for the keyring, an image editor reading a large picture, a
// cut-out at its network. The process ends as after Quit, with nothing
// reported (under the sanitizers, a report ends it otherwise), no crash
// recorded for the next launch, and a setting changed just before kept.
TEST_F(Application, QuittingWhileWorkIsStillLoadingEndsCleanlyAndKeepsTheSettings)
{
    const QString pdf = dir.filePath(u"contract.pdf"_qs);
    makePdf(pdf, { u"one"_qs, u"two"_qs });
    const QString large = dir.filePath(u"large.png"_qs);
    makeLargePng(large, QSize(6000, 4000));
    QStringList portraits;
    for (int i = 1; i <= 3; ++i) {
        QImage scene(1200, 900, QImage::Format_RGB32);
        scene.fill(QColor(235, 235, 225));
        QPainter painter(&scene);
        painter.setBrush(QColor(40, 60, 160));
        painter.drawEllipse(QPoint(600, 450), 260, 320);
        painter.end();
        portraits.append(dir.filePath(u"portrait %1.jpg"_qs.arg(i)));
        ASSERT_TRUE(scene.save(portraits.last(), "JPEG"));
    }
    HeldKeyring keyring;
    ASSERT_FALSE(keyring.address().isEmpty()) << "the test's own bus did not start";
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, keyring.address());
    ASSERT_TRUE(endWith(SIGTERM));
    const QString crashFile = environment.value(u"HOME"_qs) + u"/.local/share/OstrelTools/last-crash.txt"_qs;

    const struct {
        const char *name;
        QStringList files;
        QString petal;
        QString loading; // the line that says the work is under way
    } cases[] = {
        { "signing editor", { pdf }, u"tools.pdf.sign"_qs, u"editor loading"_qs },
        { "image editor", { large }, u"tools.image.crop"_qs, u"editor loading"_qs },
        { "cut-out", portraits, u"tools.image.removeBackground"_qs, u"toast working shown"_qs },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings(configPath, QSettings::IniFormat).setValue(u"wheelEnabled"_qs, true);
        launch();
        const int asked = keyring.calls();
        // On a loaded machine the drop's own data sometimes comes empty from
        // the drag source: the wheel then ends the run as failed and folds
        // with nothing started. The user drops again; so does the test.
        bool underWay = false;
        for (int attempt = 0; attempt < 3 && !underWay; ++attempt) {
            const qsizetype dropped = app->lines().size();
            ASSERT_TRUE(dropOnToolPetal(c.files, c.petal));
            ASSERT_TRUE(waitForWheel([](const Wheel &w) { return w.phase == u"hidden"; }, dropped))
                << app->lines().join(u'\n').toStdString();
            underWay = !app->waitForLineStartingWith(c.loading, dropped, 5s).isEmpty();
        }
        ASSERT_TRUE(underWay) << app->lines().join(u'\n').toStdString();
        if (c.petal == u"tools.pdf.sign") {
            ASSERT_TRUE(waitUntil([&] { return keyring.calls() > asked; }, 10s)) << "the keyring was not asked";
        }
        const qsizetype mark = app->lines().size();
        app->write("menu toggleWheel");
        ASSERT_FALSE(app->waitForLineStartingWith(u"menu toggleWheel triggered"_qs, mark).isEmpty());

        ASSERT_TRUE(endWith(SIGTERM)) << app->lines().join(u'\n').toStdString();
        EXPECT_EQ(app->process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->process().exitCode(), 0);
        EXPECT_TRUE(readAll(crashFile).isEmpty());
        EXPECT_FALSE(QSettings(configPath, QSettings::IniFormat).value(u"wheelEnabled"_qs).toBool());
        // Whatever was written is whole: a cut-out stopped partway leaves nothing.
        for (const QString &name : QDir(dir.path()).entryList({ u"*-cutout*"_qs }, QDir::Files)) {
            EXPECT_FALSE(QImage(dir.filePath(name)).isNull()) << name.toStdString();
        }
    }
}

} // namespace

TEST_F(Application, TheDownloadsWindowAddsPausesRevealsAndDeletes)
{
    FakeFileManager1 fileManager;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerObject(u"/org/freedesktop/FileManager1"_qs, &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(u"org.freedesktop.FileManager1"_qs));

    LoopbackServer server;
    const QByteArray notes = patternBody(1024 * 1024 + 7);
    const QByteArray song = patternBody(700 * 1024 + 3);
    const QByteArray big = patternBody(4 * 1024 * 1024);
    server.serve("/notes.zip", LoopbackServer::Reply(notes));
    server.serve("/song.mp3", LoopbackServer::Reply(song));
    serveHeld(server, "/big.bin", big);

    // The status-bar menu's item opens the window.
    qsizetype mark = app->lines().size();
    app->write("menu openDownloads");
    ASSERT_FALSE(app->waitForLineStartingWith(u"downloads shown"_qs, mark, 30s).isEmpty()) << app->lines().join(u'\n').toStdString();

    // Two links through the add sheet: both come.
    app->write(u"dl add "_qs.toUtf8() + server.url(u"/notes.zip"_qs).toEncoded() + ' ' + server.url(u"/song.mp3"_qs).toEncoded());
    ASSERT_FALSE(app->waitForLineStartingWith(u"dl done add"_qs, mark).isEmpty());
    const auto holds = [this](const QString &name, const QByteArray &body) {
        return QCryptographicHash::hash(readAll(downloads + u'/' + name), QCryptographicHash::Sha256) == sha256(body);
    };
    ASSERT_TRUE(waitUntil([&] { return holds(u"notes.zip"_qs, notes) && holds(u"song.mp3"_qs, song); }, 60s))
        << app->lines().join(u'\n').toStdString();
    for (const QString &name : { u"notes.zip"_qs, u"song.mp3"_qs }) {
        ASSERT_TRUE(waitUntil([&] { return !app->lines().filter(u"download completed"_qs).filter(name).isEmpty(); }, 30s))
            << app->lines().join(u'\n').toStdString();
    }

    // Show in the file manager reaches the one on the session bus.
    app->write("dl menu song.mp3 Show in File Manager");
    ASSERT_TRUE(waitUntil([&] { return !fileManager.shown.isEmpty(); }, 30s)) << app->lines().join(u'\n').toStdString();
    EXPECT_EQ(fileManager.shown.first(), QStringList { QUrl::fromLocalFile(downloads + u"/song.mp3"_qs).toString() });

    // Remove and delete the file.
    app->write("dl menu notes.zip Remove and delete the file");
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(downloads + u"/notes.zip"_qs); }, 30s));
    EXPECT_TRUE(QFile::exists(downloads + u"/song.mp3"_qs));

    // Pause and resume from the toolbar.
    mark = app->lines().size();
    app->write(u"dl add "_qs.toUtf8() + server.url(u"/big.bin"_qs).toEncoded());
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() >= 1; }, 30s));
    app->write("dl select big.bin");
    app->write("dl toolbar Pause");
    ASSERT_FALSE(app->waitForLineStartingWith(u"download paused"_qs, mark, 30s).isEmpty()) << app->lines().join(u'\n').toStdString();
    server.releaseHeld();
    app->write("dl toolbar Pause");
    ASSERT_TRUE(waitUntil([&] { return holds(u"big.bin"_qs, big); }, 60s)) << app->lines().join(u'\n').toStdString();
    bus.unregisterService(u"org.freedesktop.FileManager1"_qs);
}
