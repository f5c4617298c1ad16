// Background removal with the real network and the model scripts/setup
// installs, on generated scenes whose subjects are known. A pass takes
// seconds, so each test makes the few passes it needs.

#include "catalogue/toolactions.h"
#include "image/vipsruntime.h"
#include "imageedit/foregroundsegmenter.h"
#include "localisation/l10n.h"

#include "image/imagetests.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>
#include <vips/vips8>

#include <array>
#include <functional>
#include <future>

using namespace ostrel;
using namespace ostrel::test;
using actions::ActionError;
using vips::VImage;

namespace {

// The least overlap (intersection over union) of a cut-out's opaque half
// with the subjects drawn.
constexpr double minimumIoU = 0.85;

struct Scene {
    VImage picture; // 8-bit sRGB, upright
    QImage subjects; // Grayscale8, 255 where a subject was drawn
};

// A copy of a drawing's pixels: one band for a grey drawing, else three.
VImage fromDrawing(const QImage &drawing, QImage::Format format, int bands)
{
    const QImage pixels = drawing.convertToFormat(format);
    QByteArray bytes;
    for (int y = 0; y < pixels.height(); ++y) {
        bytes.append(reinterpret_cast<const char *>(pixels.constScanLine(y)), pixels.width() * bands);
    }
    return VImage(vips_image_new_from_memory_copy(
        bytes.constData(), size_t(bytes.size()), pixels.width(), pixels.height(), bands, VIPS_FORMAT_UCHAR));
}

VImage fromGrey(const QImage &grey)
{
    return fromDrawing(grey, QImage::Format_Grayscale8, 1);
}

VImage fromRgb(const QImage &rgb)
{
    return fromDrawing(rgb, QImage::Format_RGB888, 3);
}

// Smooth random colour: noise with a feature size of `grain` pixels, each
// band `offset + gain × noise` (noise of mean 0 and spread 1).
VImage texture(QSize size, int grain, std::array<double, 3> offset, std::array<double, 3> gain, int seed)
{
    std::vector<VImage> bands;
    for (int band = 0; band < 3; ++band) {
        bands.push_back(VImage::gaussnoise(size.width() / grain + 4,
                                           size.height() / grain + 4,
                                           VImage::option()->set("mean", 0.0)->set("sigma", 1.0)->set(
                                               "seed", seed * 3 + band)));
    }
    return VImage::bandjoin(bands)
        .resize(grain, VImage::option()->set("kernel", VIPS_KERNEL_CUBIC))
        .crop(0, 0, size.width(), size.height())
        .linear({ gain[0], gain[1], gain[2] }, { offset[0], offset[1], offset[2] })
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

Scene compose(const VImage &background, const VImage &subject, const QImage &subjects)
{
    const VImage mask = fromGrey(subjects);
    return { mask.ifthenelse(subject, background, VImage::option()->set("blend", true)).copy_memory(), subjects };
}

// The subjects' mask: what `draw` fills, in white on black, antialiased.
QImage drawSubjects(QSize size, const std::function<void(QPainter &)> &draw)
{
    QImage subjects(size, QImage::Format_Grayscale8);
    subjects.fill(0);
    QPainter painter(&subjects);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    draw(painter);
    painter.end();
    return subjects;
}

// Three textured shapes (a disc, a rounded square, a star) in warm colours on
// a cool, coarser texture.
Scene shapesScene(QSize size)
{
    const QImage subjects = drawSubjects(size, [size](QPainter &painter) {
        const double unit = size.height() / 12.0;
        painter.drawEllipse(QPointF(3.2 * unit, 4.2 * unit), 2.4 * unit, 2.4 * unit);
        painter.drawRoundedRect(QRectF(7.8 * unit, 1.8 * unit, 4.6 * unit, 4.6 * unit), unit, unit);
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            const double angle = M_PI / 2 + i * M_PI / 5;
            const double radius = (i % 2 == 0 ? 3.0 : 1.4) * unit;
            const QPointF point(7.2 * unit + radius * std::cos(angle), 8.6 * unit - radius * std::sin(angle));
            i == 0 ? star.moveTo(point) : star.lineTo(point);
        }
        painter.drawPath(star);
    });
    const VImage background = texture(size, 24, { 70, 110, 150 }, { 18, 18, 22 }, 1);
    const VImage subject = texture(size, 6, { 225, 120, 40 }, { 22, 26, 18 }, 2);
    return compose(background, subject, subjects);
}

// Something like a portrait: a figure (head, neck and a rounded body), lit
// from one side, before a blurred background of coloured lights.
Scene portraitScene(QSize size)
{
    const double w = size.width();
    const double h = size.height();
    const QImage subjects = drawSubjects(size, [w, h](QPainter &painter) {
        painter.drawEllipse(QPointF(0.5 * w, 0.3 * h), 0.15 * w, 0.11 * h);
        painter.drawRect(QRectF(0.45 * w, 0.38 * h, 0.1 * w, 0.1 * h));
        painter.drawEllipse(QPointF(0.5 * w, 0.68 * h), 0.34 * w, 0.22 * h);
    });

    // Lights: soft discs of colour on a dim gradient, blurred.
    QImage lights(size, QImage::Format_RGB32);
    QLinearGradient dusk(0, 0, 0, h);
    dusk.setColorAt(0, QColor(40, 60, 90));
    dusk.setColorAt(1, QColor(20, 30, 40));
    QPainter glow(&lights);
    glow.fillRect(lights.rect(), dusk);
    glow.setPen(Qt::NoPen);
    const QColor colours[] = { QColor(240, 200, 90), QColor(90, 160, 230), QColor(230, 120, 160) };
    for (int i = 0; i < 14; ++i) {
        glow.setBrush(colours[i % 3]);
        glow.drawEllipse(QPointF(std::fmod(i * 0.37, 1.0) * w, std::fmod(i * 0.61, 1.0) * h), 0.05 * w, 0.05 * w);
    }
    glow.end();
    const VImage background = fromRgb(lights)
                                  .gaussblur(0.02 * w)
                                  .cast(VIPS_FORMAT_UCHAR)
                                  .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));

    // Skin above the shoulders, a knitted jumper below, both shaded from
    // left to right.
    const VImage skin = texture(size, 4, { 215, 170, 140 }, { 6, 6, 6 }, 3);
    const VImage jumper = texture(size, 3, { 200, 60, 50 }, { 14, 12, 12 }, 4);
    const VImage position = VImage::xyz(size.width(), size.height());
    const VImage shade = position[0] * (-0.35 / w) + 1.1;
    const VImage figure = ((position[1] > 0.46 * h).ifthenelse(jumper, skin) * shade)
                              .cast(VIPS_FORMAT_UCHAR)
                              .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    return compose(background, figure, subjects);
}

// Intersection over union of the cut-out's alpha above half and the drawn
// subjects.
double overlap(const QImage &cut, const QImage &subjects)
{
    qint64 both = 0;
    qint64 either = 0;
    for (int y = 0; y < cut.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(cut.constScanLine(y));
        const uchar *known = subjects.constScanLine(y);
        for (int x = 0; x < cut.width(); ++x) {
            const bool found = qAlpha(row[x]) > 127;
            const bool drawn = known[x] > 127;
            both += found && drawn ? 1 : 0;
            either += found || drawn ? 1 : 0;
        }
    }
    return either == 0 ? 0.0 : double(both) / double(either);
}

// The catalogue's petal, with the segmenter of this system.
actions::ActionPtr cutOutPetal()
{
    for (const auto &action : catalogue::ToolActions::all()) {
        if (action->id() == u"tools.image.removeBackground") {
            return action;
        }
    }
    return nullptr;
}

void expectCutOut(const QString &path, const Scene &scene, QPoint inside)
{
    const QImage cut = readPicture(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(cut.size(), scene.subjects.size()) << path.toStdString();
    const int w = cut.width() - 1;
    const int h = cut.height() - 1;
    for (const QPoint corner : { QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h) }) {
        EXPECT_EQ(qAlpha(cut.pixel(corner)), 0) << path.toStdString() << " at " << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(qAlpha(cut.pixel(inside)), 255) << path.toStdString();
    EXPECT_GE(overlap(cut, scene.subjects), minimumIoU) << path.toStdString();
}

class CutOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        image::VipsRuntime::ensure();
        ASSERT_TRUE(imageedit::ForegroundSegmenter::system()->isAvailable())
            << "the background removal model is not installed: run scripts/setup";
        m_petal = cutOutPetal();
        ASSERT_TRUE(m_petal);
    }

    actions::ActionPtr m_petal;
};

} // namespace

// Shapes stored as WebP, then a plain texture: the first cut-out is written,
// the texture has no subject, and the third file is never read.
TEST_F(CutOut, CutsShapesThenStopsAtAPlainTexture)
{
    TempDir dir;
    const Scene shapes = shapesScene(QSize(1600, 1200));
    shapes.picture.write_to_file(QFile::encodeName(dir.filePath(QStringLiteral("shapes.webp"))).constData(),
                                 VImage::option()->set("lossless", true));
    texture(QSize(1400, 1000), 3, { 128, 120, 110 }, { 40, 40, 40 }, 5)
        .write_to_file(QFile::encodeName(dir.filePath(QStringLiteral("texture.jpg"))).constData());
    makePlainPicture(dir.filePath(QStringLiteral("third.png")), QSize(64, 64), Qt::blue);

    const auto input = urlsOf({ dir.filePath(QStringLiteral("shapes.webp")),
                                dir.filePath(QStringLiteral("texture.jpg")),
                                dir.filePath(QStringLiteral("third.png")) });
    EXPECT_TRUE(m_petal->accepts(actions::ActionInput(input)));
    const RunRecord run = runAction(*m_petal, input);
    ASSERT_TRUE(run.actionError());
    EXPECT_EQ(*run.actionError(), ActionError::failed(localisation::L10n::text(u"tool.removeBackground.none")));
    EXPECT_EQ(run.progress, QList<double> { 1.0 / 3.0 });
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList { QStringLiteral("shapes-cutout.png"),
                             QStringLiteral("shapes.webp"),
                             QStringLiteral("texture.jpg"),
                             QStringLiteral("third.png") }));
    expectCutOut(dir.filePath(QStringLiteral("shapes-cutout.png")), shapes, QPoint(400, 420));
}

// A portrait stored turned (Exif orientation 6) and the shapes as HEIC, in
// two runs at once on the one network: both come out upright, full size.
TEST_F(CutOut, CutsAPortraitStoredTurnedAlongsideAnotherRun)
{
    TempDir dir;
    const Scene portrait = portraitScene(QSize(1200, 1600));
    VImage stored = portrait.picture.rot(VIPS_ANGLE_D270).copy();
    stored.set("orientation", 6);
    stored.jpegsave(QFile::encodeName(dir.filePath(QStringLiteral("portrait.jpg"))).constData(),
                    VImage::option()->set("Q", 92));
    const Scene shapes = shapesScene(QSize(1200, 900));
    shapes.picture.write_to_file(QFile::encodeName(dir.filePath(QStringLiteral("shapes.heic"))).constData(),
                                 VImage::option()->set("Q", 90));

    auto other = std::async(std::launch::async, [&] {
        return runAction(*m_petal, urlsOf({ dir.filePath(QStringLiteral("shapes.heic")) }));
    });
    const RunRecord run = runAction(*m_petal, urlsOf({ dir.filePath(QStringLiteral("portrait.jpg")) }));
    const RunRecord shapesRun = other.get();
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    ASSERT_TRUE(shapesRun.result) << actions::describeError(shapesRun.error).toStdString();
    EXPECT_EQ(run.outputNames(), QStringList { QStringLiteral("portrait-cutout.png") });
    expectCutOut(dir.filePath(QStringLiteral("portrait-cutout.png")), portrait, QPoint(600, 480));
    expectCutOut(dir.filePath(QStringLiteral("shapes-cutout.png")), shapes, QPoint(300, 315));
}
