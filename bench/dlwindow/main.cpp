// bench-dlwindow [SECONDS]
//
// What the downloads window costs, in one run, on the offscreen platform:
//   - from the show of the window to its list's first painted frame, over a
//     store of 10 000 downloads, against the goal of 150 ms;
//   - the main thread's CPU time over SECONDS (default 5) of wall time while
//     16 downloads run from the throttled loopback server with the window
//     open, as a share of one core, against the goal of 10 %.
// Prints the load average too: on a shared machine the figures move with it.

#include "support/appworld.h"
#include "support/loopbackserver.h"

#include "desktop/fakeclipboard.h"
#include "desktop/fakeclipboardwriter.h"
#include "desktop/fakefilemanager.h"
#include "desktop/fakeurlopener.h"
#include "downloads/downloadengine.h"
#include "downloads/downloadscenter.h"
#include "downloads/downloadswindowcontroller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QEventLoop>
#include <QListView>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

constexpr int storedCount = 10000;
constexpr int runningCount = 16;
// At the pace set in main, 32 KiB every 16 ms or about 2.05 MB/s, a file of 50,331,648 bytes takes
// roughly 24.6 s. That covers the 1.5 s of warm-up and the default 5 s of measurement; a much
// larger SECONDS needs a larger file.
constexpr qint64 fileSize = 48LL * 1024 * 1024;

// Counts CPU time of the calling thread alone, so both readings have to be taken on the main
// thread. Time spent asleep in the event loop adds nothing.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    // Keeps the first three space-separated fields: "0.52 0.58 0.59 1/467 12345" becomes "0.52
    // 0.58 0.59". Where the file cannot be opened the result is empty and the run goes on.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()).section(u' ', 0, 2) : QString();
}

// Marks the first paint of the download list's rows.
class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on the application, the filter sees the events of every object. A list view
        // paints its rows on its viewport, a child widget, so the match is on the viewport whose
        // parent is the list, not on the list itself.
        const auto *list = watched->parent() ? qobject_cast<QListView *>(watched->parent()) : nullptr;
        if (event->type() == QEvent::Paint && !painted && list && list->viewport() == watched) {
            // The flag keeps later repaints from overwriting the first time. The filter runs
            // before the widget handles the event, so the time is taken as the paint begins.
            painted = true;
            elapsedMs = timer.nsecsElapsed() / 1e6;
        }
        // The base class returns false, so the event still reaches its widget and the window
        // behaves as it would without the filter.
        return QObject::eventFilter(watched, event);
    }
    QElapsedTimer timer;
    bool painted = false;
    double elapsedMs = 0;
};

// Runs the event loop for `span`, waiting as the application's does.
void runEvents(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    // Blocks between events rather than polling; a busy loop here would itself be counted in the
    // measured CPU share.
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, as is a negative value, so the
    // measured span is never empty.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    test::AppWorld world;
    const QString folder = world.dir.filePath(QStringLiteral("Downloads"));
    const QString store = world.dir.filePath(QStringLiteral("downloads.json"));
    world.settings.setOutputLocation(shell::OutputLocation::folder);
    world.settings.setOutputFolderPath(folder);

    // The store: 10 000 finished downloads, in the engine's own format.
    {
        QJsonArray items;
        for (int i = 0; i < storedCount; ++i) {
            downloads::DownloadItem item = downloads::DownloadItem::make(
                downloads::DownloadSource::direct(QUrl(QStringLiteral("https://example.com/files/%1.zip").arg(i))),
                QStringLiteral("archive-%1.zip").arg(i),
                folder);
            item.state = downloads::DownloadState::completed;
            item.totalBytes = 1000 + i;
            item.receivedBytes = item.totalBytes;
            item.dateCompleted = item.dateAdded;
            items.append(item.toJson());
        }
        const QJsonObject root {
            { QStringLiteral("items"), items },
            { QStringLiteral("queues"), QJsonArray { downloads::DownloadQueue::make(QStringLiteral("main"), QStringLiteral("Main")).toJson() } },
            { QStringLiteral("settings"), downloads::DownloadSettings().toJson() },
        };
        // The file is closed at the end of this block, which flushes it to disk before the centre
        // is given its path.
        QFile file(store);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0) {
            std::fprintf(stderr, "cannot write the store\n");
            return 1;
        }
    }

    test::LoopbackServer server;
    QByteArray body(fileSize, 'x');
    for (int i = 0; i < runningCount; ++i) {
        test::LoopbackServer::Reply reply(body);
        // About 2 MB/s a connection: the transfers outlast the measurement.
        reply.chunkSize = 32 * 1024;
        reply.chunkDelay = 16ms;
        // The paths have to match the URLs built when the downloads are added, "/file-0.bin" to
        // "/file-15.bin".
        server.serve(QByteArray("/file-") + QByteArray::number(i) + ".bin", reply);
    }

    desktop::FakeClipboard clipboard;
    downloadsui::DownloadsCenter centre({
        .storePath = store,
        .resolver = {},
        .settings = &world.settings,
        .clipboard = &clipboard,
        .toast = &world.toast,
        .telemetry = &world.telemetry,
        .scheduler = &world.clock,
    });
    runEvents(200ms);
    const qsizetype loaded = centre.mirror().items().size();

    desktop::FakeUrlOpener opener;
    desktop::FakeFileManager fileManager;
    desktop::FakeClipboardWriter writer;
    downloadsui::DownloadsWindowController controller({
        .window = { .settings = &world.settings,
                    .clipboard = &clipboard,
                    .commands = { .engine = &centre.engine(), .opener = &opener, .fileManager = &fileManager, .clipboard = &writer },
                    .sheets = { .center = &centre, .toast = &world.toast, .telemetry = &world.telemetry, .listPlaylist = {} } },
        .telemetry = &world.telemetry,
        .eventTime = {},
    });

    FirstPaint first;
    app.installEventFilter(&first);
    // Started after the controller is built, so the figure covers showing the window but not
    // constructing the controller.
    first.timer.start();
    controller.show();
    // If no paint arrives, elapsedMs stays 0, so a printed 0.0 ms means that none was seen.
    while (!first.painted && first.timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Removed before the CPU measurement, which would otherwise include a filter call for each
    // event.
    app.removeEventFilter(&first);

    // Sixteen transfers in a queue of their own that runs them all at once.
    const QString fast = centre.engine().addQueue(QStringLiteral("fast"));
    centre.engine().updateQueue(fast, [](downloads::DownloadQueue &queue) { queue.maxConcurrent = runningCount; });
    centre.start();
    for (int i = 0; i < runningCount; ++i) {
        centre.engine().add(downloads::DownloadSource::direct(server.url(QStringLiteral("/file-%1.bin").arg(i))),
                            QUrl::fromLocalFile(folder),
                            std::nullopt,
                            fast,
                            std::nullopt,
                            true);
    }
    // Leaves the transfers time to get going, so that their start-up stays out of the measured
    // span.
    runEvents(1500ms);
    int running = 0;
    for (const downloads::DownloadItem &item : centre.mirror().items()) {
        running += item.state == downloads::DownloadState::running ? 1 : 0;
    }
    const double cpuBefore = threadSeconds();
    QElapsedTimer wall;
    wall.start();
    runEvents(std::chrono::seconds(seconds));
    // Divides by the wall time that really passed, since the loop can overrun its timer. For
    // example, 0.35 s of CPU over 5 s gives 0.07, printed as 7.0 % with a ratio of 0.70.
    const double share = (threadSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
    // Counted again at the end of the span: a figure below 16 tells the reader that the share was
    // measured under a lighter load.
    running = 0;
    for (const downloads::DownloadItem &item : centre.mirror().items()) {
        running += item.state == downloads::DownloadState::running ? 1 : 0;
    }

    std::printf("load average %s\n", qPrintable(loadAverage()));
    std::printf("stored downloads loaded: %lld; running during the measurement: %d of %d\n",
                static_cast<long long>(loaded),
                running,
                runningCount);
    std::printf("first painted frame: %.1f ms (goal 150 ms, ratio %.2f)\n", first.elapsedMs, first.elapsedMs / 150.0);
    std::printf("main thread: %.1f %% of one core over %d s (goal 10 %%, ratio %.2f)\n",
                share * 100,
                seconds,
                share / 0.10);
    controller.window()->close();
    centre.saveState();
    return 0;
}
