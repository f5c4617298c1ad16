// bench-sign [ROUNDS]
//
// Stamping a signature picture on 50 pages of a 200-page PDF, in one run:
// the "Sign" petal's action (the picture given as its Base64 PNG, one
// placement per page) against `qpdf in.pdf --overlay stamp.pdf --to=1-50
// --repeat=1 -- out.pdf`, where stamp.pdf is one page holding the same
// picture at the same place (--repeat makes qpdf stamp all 50 pages, not
// the first only). qpdf runs as a process of its own, so its time includes
// starting one. Prints the medians over ROUNDS (default 5) after a warm-up,
// the ratio ours / qpdf (the goal is at most 1.0), whether `qpdf --check`
// accepts our output, and the load average: on a shared machine the
// figures move with it.

#include "actions/actioncontext.h"
#include "actions/fileaction.h"
#include "catalogue/builtinactions.h"
#include "pdf/pdfsigner.h"
#include "pdf/signatureplacement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ostrel;

namespace {

constexpr int pageCount = 200;
constexpr int stampedPages = 50;
const imageedit::NormalizedRect place { 0.1, 0.75, 0.3, 0.08 };

// A drawn signature as the pad makes one: ink strokes on transparency, at
// three pixels per point.
QImage signaturePicture()
{
    QImage image(690, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x14, 0x21, 0x3D), 9.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path(QPointF(30, 120));
    for (int i = 0; i < 12; ++i) {
        path.cubicTo(QPointF(60 + i * 52, 10), QPointF(80 + i * 52, 170), QPointF(90 + i * 52, 90 + (i % 3) * 10));
    }
    painter.drawPath(path);
    return image;
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2) : QStringLiteral("?");
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    QTemporaryDir work;
    const QString input = work.filePath(QStringLiteral("in.pdf"));
    const QString blank = work.filePath(QStringLiteral("blank.pdf"));
    const QString stamp = work.filePath(QStringLiteral("stamp.pdf"));
    const QString generator = QStringLiteral(OSTREL_BENCH_DIR "/pdfgen.py");
    if (!run(QStringLiteral("python3"), { generator, input, QString::number(pageCount) })
        || !run(QStringLiteral("python3"), { generator, blank, QStringLiteral("1") })) {
        std::fprintf(stderr, "cannot make the input PDFs (python3 %s)\n", qPrintable(generator));
        return 1;
    }

    actions::ActionPtr sign;
    for (const auto &action : catalogue::BuiltInActions::all()) {
        if (action->id() == u"tools.pdf.sign") {
            sign = action;
        }
    }
    const QImage picture = signaturePicture();
    QList<pdf::SignaturePlacement> placements;
    for (int page = 0; page < stampedPages; ++page) {
        placements.append({ page, place });
    }
    const actions::ActionOptions options {
        { QStringLiteral("signature"), pdf::PDFSigner::signaturePNGBase64(picture).value_or(QString()) },
        { QStringLiteral("placements"), pdf::SignaturePlacement::encode(placements) },
    };

    // qpdf's overlay: the same picture at the same place of a blank page,
    // stamped here by the signer itself (a blank page shows nothing else).
    try {
        pdf::PDFSigner::sign(QUrl::fromLocalFile(blank), stamp, QStringLiteral("stamp.pdf"), picture, { { 0, place } });
    } catch (...) {
        std::fprintf(stderr, "cannot make stamp.pdf\n");
        return 1;
    }

    const QString ours = work.filePath(QStringLiteral("ours"));
    QDir().mkpath(ours);
    const actions::ActionContext context { actions::OutputPlanner(QUrl::fromLocalFile(ours), QUrl::fromLocalFile(ours)),
                                           {},
                                           {} };
    const QString theirs = work.filePath(QStringLiteral("theirs.pdf"));
    const QStringList qpdfArguments { input,
                                      QStringLiteral("--overlay"),
                                      stamp,
                                      QStringLiteral("--to=1-%1").arg(stampedPages),
                                      QStringLiteral("--repeat=1"),
                                      QStringLiteral("--"),
                                      theirs };

    std::vector<double> oursMs;
    std::vector<double> theirsMs;
    QString lastOutput;
    for (int round = 0; round <= rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        try {
            lastOutput = sign->run(actions::ActionInput({ QUrl::fromLocalFile(input) }), options, context)
                             .outputs.first()
                             .toLocalFile();
        } catch (...) {
            std::fprintf(stderr, "the sign action failed\n");
            return 1;
        }
        const double signedMs = double(timer.nsecsElapsed()) / 1e6;
        QFile::remove(lastOutput);
        timer.restart();
        if (!run(QStringLiteral("qpdf"), qpdfArguments)) {
            std::fprintf(stderr, "qpdf --overlay failed\n");
            return 1;
        }
        const double qpdfMs = double(timer.nsecsElapsed()) / 1e6;
        if (round > 0) { // the first round warms the page cache
            oursMs.push_back(signedMs);
            theirsMs.push_back(qpdfMs);
        }
    }
    lastOutput = sign->run(actions::ActionInput({ QUrl::fromLocalFile(input) }), options, context)
                     .outputs.first()
                     .toLocalFile();
    const bool clean = run(QStringLiteral("qpdf"), { QStringLiteral("--check"), lastOutput });

    const double o = median(oursMs);
    const double t = median(theirsMs);
    std::printf("signature on %d of %d pages (median of %d)\n", stampedPages, pageCount, rounds);
    std::printf("  ours (Sign petal's action)   %8.1f ms\n", o);
    std::printf("  qpdf --overlay --repeat=1    %8.1f ms\n", t);
    std::printf("  ratio ours / qpdf            %8.2f (goal <= 1.0)\n", o / t);
    std::printf("  qpdf --check on ours         %s\n", clean ? "clean" : "FAILED");
    std::printf("  load average                 %s\n", qPrintable(loadAverage()));
    return clean ? 0 : 1;
}
