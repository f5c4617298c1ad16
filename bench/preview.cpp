// The toast's quick preview and the runner's own cost, each against the
// standard tool for the same work, in one run:
//   - a picture of a 12 MP JPEG fitted to 1200 × 900: PreviewContent against
//     `vips thumbnail`;
//   - the first page of a 40-page PDF: PreviewContent against `pdftoppm`;
//   - a frame a tenth into a 20 s 720p video: PreviewContent against
//     `ffmpeg -ss … -frames:v 1`;
//   - 500 runs of an action that does nothing, through the runner (options
//     resolved, working toast, report) against the bare execution path.
// The tools are separate processes, so their times include starting one; ours
// run in this process. Usage: ostrel-bench-preview [ROUNDS]

#include "runner/previewcontent.h"

#include "run/headlessrunner.h"

#include "actions/actionexecution.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace ostrel;

namespace {

// The action for the last row: it accepts any input, the empty one included, and returns an empty
// result at once, so the time measured is that of the machinery around it.
class NothingAction final : public actions::DeclaredAction {
public:
    NothingAction()
        : DeclaredAction({ QStringLiteral("tools.bench.nothing"), actions::ActionMode::tools, QStringLiteral("tool.zip"),
                           QStringLiteral("doc"), 1 })
    {
    }
    bool accepts(const actions::ActionInput &) const override { return true; }
    actions::ActionResult run(const actions::ActionInput &, const actions::ActionOptions &, const actions::ActionContext &) const override
    {
        return {};
    }
};

// Mean wall-clock time of one round, with no warm-up: what the first round pays extra is spread
// over them all. Five rounds that take 250 ms together give 50. The division needs rounds above
// zero.
double millisecondsPer(int rounds, const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        work();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / rounds;
}

// Blocks until the program ends, so a timed call covers its whole life from start to exit. False
// when it cannot be started, takes over two minutes, crashes or exits with a code other than 0.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void report(const char *what, double ours, double theirs, const char *tool)
{
    // The ratio is theirs over ours, so above 1 means ours is faster: 50 ms against 100 ms prints
    // 2.00. The editor and folder-size benchmarks print theirs the other way round.
    std::printf("%-26s ours %9.2f ms   %-16s %9.2f ms   ratio %.2f\n", what, ours, tool, theirs, theirs / ours);
}

void makePhoto(const QString &path)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    // A fixed seed gives the same picture in every run.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Red and green are slow gradients that reach 249 at the far edges, so the remainder
            // never wraps at this size. Blue is full-range noise, which keeps the JPEG from
            // shrinking to almost nothing.
            line[x] = qRgb((x / 16) % 256, (y / 12) % 256, static_cast<int>(random.bounded(256)));
        }
    }
    image.save(path, "JPEG", 90);
}

void makePdf(const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Declared after the writer and so destroyed before it: the painter ends, and the document is
    // completed, while the writer still exists.
    QPainter painter(&writer);
    for (int page = 0; page < 40; ++page) {
        // The writer starts with a page already open; asking for one on the first pass would leave
        // a blank page in front.
        if (page > 0) {
            writer.newPage();
        }
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
        for (int line = 0; line < 60; ++line) {
            painter.drawText(200, 300 + line * 200, QStringLiteral("Page %1, line %2: the quick brown fox.").arg(page).arg(line));
        }
        // Drawn after the text, so it covers part of the lines whose baselines lie between 9100
        // and 11900.
        painter.fillRect(QRect(600, 9000, 6000, 3000), QColor(20, 120, 200));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, as are negative counts, which keeps
    // the division in millisecondsPer valid.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    const QString out = dir.filePath(QStringLiteral("out"));
    std::printf("making fixtures in %s ...\n", qPrintable(dir.path()));
    makePhoto(photo);
    makePdf(pdf);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // Without ffmpeg the second half is not run; if encoding fails the result is false too, and
    // either way the video row is left out.
    const bool haveVideo = !ffmpeg.isEmpty()
        && runTool(ffmpeg, { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                             QStringLiteral("-i"), QStringLiteral("testsrc=size=1280x720:rate=30:duration=20"),
                             QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("5"),
                             QStringLiteral("-y"), video });
    const QSize bounds(1200, 900);
    const auto load = [&](const QString &path) {
        return runner::PreviewContent::load(QUrl::fromLocalFile(path), bounds, {});
    };
    std::printf("%d rounds each\n", rounds);

    const double ourPhoto = millisecondsPer(rounds, [&] { load(photo); });
    // The tool's time includes writing its PNG, while ours ends with the content in memory.
    const double vipsPhoto = millisecondsPer(rounds, [&] {
        runTool(QStringLiteral("vips"), { QStringLiteral("thumbnail"), photo, out + QStringLiteral(".png"),
                                          QStringLiteral("1200"), QStringLiteral("--height"), QStringLiteral("900") });
    });
    report("JPEG 12 MP to 1200x900", ourPhoto, vipsPhoto, "vips thumbnail");

    const double ourPage = millisecondsPer(rounds, [&] { load(pdf); });
    // Pages 1 to 1 only; the width of -1 follows from the height of 900, about 636 pixels for A4.
    const double popplerPage = millisecondsPer(rounds, [&] {
        runTool(QStringLiteral("pdftoppm"), { QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                              QStringLiteral("1"), QStringLiteral("-scale-to-x"), QStringLiteral("-1"),
                                              QStringLiteral("-scale-to-y"), QStringLiteral("900"), QStringLiteral("-png"),
                                              pdf, out });
    });
    report("PDF first page", ourPage, popplerPage, "pdftoppm");

    if (haveVideo) {
        const double ourFrame = millisecondsPer(rounds, [&] { load(video); });
        // Placed before the input, -ss seeks there instead of decoding up to it; 2 s is a tenth of
        // the 20 s clip. The 1280x720 frame comes out as 1200x675, inside the same bounds.
        const double ffmpegFrame = millisecondsPer(rounds, [&] {
            runTool(ffmpeg, { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QStringLiteral("2"),
                              QStringLiteral("-i"), video, QStringLiteral("-frames:v"), QStringLiteral("1"),
                              QStringLiteral("-vf"), QStringLiteral("scale=1200:-1"), QStringLiteral("-y"),
                              out + QStringLiteral(".png") });
        });
        report("video frame at 10%", ourFrame, ffmpegFrame, "ffmpeg");
    } else {
        std::printf("video frame: skipped (no ffmpeg)\n");
    }

    // The runner's own cost: one trivial run at a time, start to report.
    const auto action = std::make_shared<NothingAction>();
    const int runs = 500;
    run::HeadlessRunner headless([] { return actions::OutputPlanner(); });
    bool finished = false;
    // With app as the context object the lambda runs in the main thread, the one that reads the
    // flag, so the flag needs no lock.
    QObject::connect(&headless.runner(), &run::ActionRunner::runFinished, &app, [&finished] { finished = true; });
    const double throughRunner = millisecondsPer(runs, [&] {
        // Cleared before the run starts: cleared afterwards, it could wipe out a finish already
        // reported, and the loop below would wait for ever.
        finished = false;
        headless.runner().perform(action, {}, {}, {});
        while (!finished) {
            // Sleeps until an event arrives instead of spinning, so waiting does not compete with
            // the run for the processor.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    });
    // The same action with the same empty input, but without the runner; the callback sets the
    // flag that the signal sets above, so both loops wait alike.
    const double bare = millisecondsPer(runs, [&] {
        finished = false;
        actions::ActionExecution::start(nullptr, { action, {}, {}, {} }, {},
                                        [&finished](foundation::TaskOutcome<actions::ActionResult>) { finished = true; });
        while (!finished) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    });
    // Here the ratio is the share of a run that the bare execution accounts for: 0.050 ms against
    // 0.100 ms through the runner prints 0.50.
    std::printf("%-26s ours %9.3f ms   %-16s %9.3f ms   ratio %.2f\n", "run, start to report", throughRunner,
                "bare execution", bare, bare / throughRunner);
    return 0;
}
