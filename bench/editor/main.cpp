// bench-editor [ROUNDS]
//
// What the editor costs the user, in one run, on the offscreen platform:
//   - from the editor hook's call to the first painted frame of the picture
//     area, for a 6000 × 4000 (24 MP) JPEG, against `vipsthumbnail -s 2400`
//     making the same 2400-pixel picture of the same file (a separate
//     process, so its time includes starting one); the ratio ours / theirs,
//     with 1.3 as the goal;
//   - one repaint of the picture area (940 × 640 window) with 200 marks while
//     a pen stroke is being dragged, against 8 ms, half a 60 Hz frame.
// Medians over ROUNDS (default 7) after one warm-up of each, so both read the
// file from the page cache. Prints the load average too: on a shared machine
// the figures move with it.

#include "editors/editormodel.h"
#include "editors/editorwindow.h"
#include "editors/editorwindowcontroller.h"
#include "editors/imageeditorcanvas.h"
#include "editors/imageeditorview.h"

#include "actions/fileaction.h"
#include "telemetry/telemetry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace ostrel;

namespace {

class CropAction final : public actions::DeclaredAction {
public:
    CropAction()
        : DeclaredAction({ QStringLiteral("tools.image.crop"), actions::ActionMode::tools, QStringLiteral("tool.crop"),
                           QStringLiteral("crop"), 30 })
    {
    }
    bool accepts(const actions::ActionInput &) const override { return true; }
    actions::ActionResult run(const actions::ActionInput &, const actions::ActionOptions &, const actions::ActionContext &) const override
    {
        return {};
    }
};

class NoTelemetry final : public telemetry::Telemetry {
public:
    void recordStep(const QString &) override { }
    QString reportError(const QString &, const QString &) override { return {}; }
    void countToolUse(const QString &) override { }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A photo-like 24-MP JPEG: smooth gradients with grain, so that it neither
// compresses to nothing nor is pure noise.
void makePhoto(const QString &path)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(24));
            line[x] = qRgb((x / 24 + grain) % 256, (y / 16 + grain) % 256, (x / 40 + y / 30 + grain) % 256);
        }
    }
    image.save(path, "JPEG", 90);
}

// From the hook's call until the picture area has painted once.
double presentToFirstFrame(const QString &photo, const actions::ActionPtr &action, telemetry::Telemetry &telemetry)
{
    struct PaintSpy final : QObject {
        bool painted = false;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && watched->objectName() == u"editorCanvas") {
                painted = true;
            }
            return false;
        }
    } spy;
    qApp->installEventFilter(&spy);
    QElapsedTimer timer;
    timer.start();
    editors::EditorWindowController::present({ .telemetry = &telemetry, .eventTime = {} },
                                             actions::EditorKind::crop,
                                             action,
                                             actions::ActionInput({ QUrl::fromLocalFile(photo) }),
                                             [](std::optional<actions::ActionOptions>) { });
    // Each turn handles what is pending, paints included, to its end: once
    // the canvas has seen its paint event, that frame is done.
    while (!spy.painted && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    qApp->removeEventFilter(&spy);
    if (const auto open = editors::EditorWindowController::current()) {
        open->finish(std::nullopt);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return spy.painted ? elapsed : -1;
}

double vipsThumbnail(const QString &vips, const QString &photo, const QString &out)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(vips, { photo, QStringLiteral("-s"), QStringLiteral("2400"), QStringLiteral("-o"), out });
    const bool ok = process.waitForFinished(120000) && process.exitCode() == 0;
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    return ok ? elapsed : -1;
}

// 200 marks of every kind spread over the picture.
void addMarks(editors::EditorModel &model)
{
    using Tool = editors::EditorModel::Tool;
    QRandomGenerator random(5);
    const auto point = [&random] { return QPointF(random.generateDouble(), random.generateDouble()); };
    const QList<Tool> tools = editors::EditorModel::allTools();
    for (int i = 0; i < 200; ++i) {
        const Tool tool = tools.at(i % tools.size());
        model.setTool(tool);
        model.setColor(editors::EditorWindowController::swatches.at(i % 6));
        const QPointF start = point();
        model.setDragStart(start);
        if (tool == Tool::pen) {
            for (int step = 0; step < 40; ++step) {
                const QPointF at(start.x() + 0.004 * step, start.y() + 0.03 * std::sin(step / 4.0));
                model.setDragNow(at);
                model.appendPenPoint(at);
            }
        } else {
            model.setDragNow(start + QPointF(0.05 + 0.1 * random.generateDouble(), 0.05 + 0.1 * random.generateDouble()));
        }
        model.commitDrag();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        std::fprintf(stderr, "needs vipsthumbnail (libvips-tools)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    makePhoto(photo);
    const QString out = dir.filePath(QStringLiteral("thumb.jpg"));

    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly)) {
        std::printf("load average: %s", load.readAll().constData());
    }

    NoTelemetry telemetry;
    const auto action = std::make_shared<CropAction>();
    presentToFirstFrame(photo, action, telemetry);
    vipsThumbnail(vips, photo, out);
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(presentToFirstFrame(photo, action, telemetry));
        theirs.push_back(vipsThumbnail(vips, photo, out));
    }
    const double a = median(ours);
    const double b = median(theirs);
    std::printf("24-MP JPEG, request to first frame: ours %8.1f ms   vipsthumbnail -s 2400 %8.1f ms   ours/theirs %.2f "
                "(goal <= 1.3)\n",
                a,
                b,
                a / b);

    // One repaint with 200 marks while a pen stroke is dragged.
    auto *model = new editors::EditorModel(actions::EditorKind::annotate,
                                           QImage(2400, 1600, QImage::Format_RGB32),
                                           1,
                                           QStringLiteral("Annotate"),
                                           QStringLiteral("pencil.and.scribble"));
    addMarks(*model);
    auto *view = new editors::ImageEditorView(model, {}, {}, editors::EditorWindowController::swatches);
    editors::EditorWindow window(QStringLiteral("Annotate"), view);
    window.show();
    QCoreApplication::processEvents();
    editors::ImageEditorCanvas *canvas = view->canvas();
    QImage frame(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    {
        // The picture is scaled to the area once, at its first paint.
        QPainter painter(&frame);
        canvas->paint(painter);
    }
    model->setTool(editors::EditorModel::Tool::pen);
    model->setDragStart(QPointF(0.1, 0.5));
    std::vector<double> repaints;
    for (int i = 0; i < 400; ++i) {
        const QPointF at(0.1 + 0.002 * i, 0.5 + 0.2 * std::sin(i / 20.0));
        model->setDragNow(at);
        model->appendPenPoint(at);
        QElapsedTimer timer;
        timer.start();
        {
            QPainter painter(&frame);
            canvas->paint(painter);
        }
        repaints.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double worst = *std::max_element(repaints.begin(), repaints.end());
    std::printf("repaint, 200 marks + a pen drag (%dx%d): median %6.2f ms   worst %6.2f ms   median/8 ms %.2f\n",
                canvas->width(),
                canvas->height(),
                median(repaints),
                worst,
                median(repaints) / 8.0);
    return 0;
}
