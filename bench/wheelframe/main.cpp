// bench-wheelframe [FRAMES]
//
// What one frame of the wheel costs on the UI thread: the layout of 26
// petals (geometry and petal list) and one full paint of the 26-petal wheel
// into its 710 x 710 canvas, with the pulse running and the hover moving to
// the next petal every 10 frames (springs animating); then the frames of a
// bloom, where every petal flies out scaled. Prints the median and worst
// frame of each next to the 4 ms that leaves room in a 60 Hz frame, and the
// ratio of the median to it. Runs on the offscreen platform.

#include "wheel/wheelmodel.h"
#include "wheel/wheelview.h"

#include "actions/fileaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class Petal final : public ostrel::actions::DeclaredAction {
public:
    Petal(int i, const char *symbol)
        : DeclaredAction({ QStringLiteral("p%1").arg(i),
                           ostrel::actions::ActionMode::tools,
                           QStringLiteral("tool.resize"),
                           QString::fromLatin1(symbol),
                           i })
    {
    }
    bool accepts(const ostrel::actions::ActionInput &) const override { return true; }
    ostrel::actions::ActionResult run(const ostrel::actions::ActionInput &,
                                      const ostrel::actions::ActionOptions &,
                                      const ostrel::actions::ActionContext &) const override
    {
        return {};
    }
};

void report(const char *what, std::vector<double> times)
{
    constexpr double budget = 4.0;
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("  %-34s median %6.3f ms   worst %7.3f ms   median/budget %.2f\n",
                what,
                median,
                times.back(),
                median / budget);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;

    const char *symbols[] = { "photo", "film", "waveform", "doc.text", "crop", "rotate.right", "scissors", "tag" };
    QList<ostrel::actions::ActionPtr> actions;
    for (int i = 0; i < 26; ++i) {
        actions << std::make_shared<Petal>(i, symbols[i % 8]);
    }

    ostrel::wheelui::WheelModel model;
    ostrel::wheelui::WheelView view(model);
    view.resize(int(model.canvasSize()), int(model.canvasSize()));
    model.setSummary(QStringLiteral("3 files"));
    model.setSizeText(QStringLiteral("12.4 MB"));
    model.setPetals(actions, ostrel::actions::ActionMode::tools);
    model.setPhase({ ostrel::wheelui::WheelModel::Phase::open });

    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    const auto frame = [&] {
        QElapsedTimer timer;
        timer.start();
        model.setPetals(actions, ostrel::actions::ActionMode::tools);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        view.paintWheel(painter);
        return timer.nsecsElapsed() / 1e6;
    };

    // A bloom from folded to spread, first with empty caches.
    model.setBloomed(true);
    const double first = frame();
    std::vector<double> bloom;
    QElapsedTimer clock;
    clock.start();
    while (view.isAnimating() && clock.elapsed() < 3000) {
        bloom.push_back(frame());
    }
    view.settle();

    std::vector<double> open;
    for (int i = 0; i < frames; ++i) {
        if (i % 10 == 0) {
            model.setHoveredID(QStringLiteral("p%1").arg((i / 10) % 26));
        }
        open.push_back(frame());
    }

    std::printf("wheel frame: layout of 26 petals + one full paint (710 x 710), budget 4 ms\n");
    std::printf("  first frame (empty caches): %.1f ms\n", first);
    if (!bloom.empty()) {
        report("blooming (every petal scaled):", bloom);
    }
    report("open (pulse, hover moving):", open);
    return 0;
}
