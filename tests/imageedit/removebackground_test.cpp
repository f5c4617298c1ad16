// Background removal: the petal without a whole model, and the cut-out,
// naming and writing with a segmenter that marks known subjects. The real
// network's answers are tested in cutout_test.cpp.

#include "catalogue/builtinactions.h"
#include "imageedit/removebackgroundaction.h"
#include "imageedit/onnxsegmenter.h"
#include "localisation/l10n.h"

#include "image/imagetests.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <mutex>

using namespace ostrel;
using namespace ostrel::test;
using actions::ActionError;
using imageedit::RemoveBackgroundAction;

namespace {

// Finds one subject in the middle half of every picture, or in all of it,
// and none in pictures of the widths it is told are plain textures. It looks
// at pictures scaled to `side` (0: their own size) and keeps the widths of
// the views it was handed.
class MarkingSegmenter final : public imageedit::ForegroundSegmenter {
public:
    // These three settings are read without the lock, so a test sets them before it runs an
    // action; the mutex covers just the list of widths.
    bool whole = false;
    int side = 0;
    // Compared with the width of the mask that is asked for, not with that of the proxy, which may
    // have been scaled down.
    QList<int> textureWidths;

    // Stands in for an installed model, so what an action accepts with this segmenter turns on its
    // input alone.
    bool isAvailable() const override { return true; }
    int workingSide() const override { return side; }

    // Notes the proxy's width, then paints a mask of the requested `size`, whatever the proxy
    // measures. For 300 × 200 the white part starts at (75, 50) and is 150 × 100, so (150, 100)
    // lies in the subject and (10, 10) in the background.
    std::optional<image::Image>
    subjectMask(const image::Image &proxy, QSize size, const foundation::CancellationToken &) const override
    {
        {
            // The lock ends with this block, before the mask is painted, so parallel calls would
            // wait for each other just for the append.
            const std::lock_guard lock(m_mutex);
            m_seen.append(proxy.width());
        }
        // Checked after the width was recorded, so a picture without a subject still shows up in
        // seen().
        if (textureWidths.contains(size.width())) {
            return std::nullopt;
        }
        // One byte a pixel: 255 marks the subject and 0 the background.
        QImage mask(size, QImage::Format_Grayscale8);
        mask.fill(whole ? 255 : 0);
        if (!whole) {
            QPainter painter(&mask);
            painter.fillRect(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2),
                             QColor(255, 255, 255));
        }
        return image::Image::fromQImage(mask);
    }

    // Returns a copy made under the lock, so the caller can compare it without holding anything.
    QList<int> seen() const
    {
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    // subjectMask() and seen() are const, so the mutex and the list they use have to be mutable.
    mutable std::mutex m_mutex;
    mutable QList<int> m_seen;
};

// The actions in these tests all share this declaration, so a difference in outcome comes from the
// segmenter or the input.
actions::ActionDeclaration declaration()
{
    return { QStringLiteral("tools.image.removeBackground"),
             actions::ActionMode::tools,
             QStringLiteral("tool.removeBackground"),
             QStringLiteral("person.crop.circle.badge.minus"),
             35 };
}

// Plain files sorted by name; folders and dot-files are left out. Expected lists must follow that
// order: "first-cutout.png" comes before "first.png" because '-' sorts before '.'.
QStringList filesIn(const TempDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

} // namespace

// A model folder as scripts/install-model leaves it: "isnet.onnx" and the
// manifest recording its size and digest.
void writeModelFolder(const TempDir &dir, const QByteArray &model, qint64 bytes, const QByteArray &digestOf)
{
    // The recorded size and digest are passed apart from the file's bytes, so a caller can make
    // them disagree: a file of 1000 bytes recorded as 4096, or a digest taken from other bytes.
    dir.write(QStringLiteral("models/isnet.onnx"), model);
    const QByteArray sha256 = QCryptographicHash::hash(digestOf, QCryptographicHash::Sha256).toHex();
    // The JSON is joined by hand; a decimal number and a hex digest hold nothing that would need
    // escaping.
    dir.write(QStringLiteral("models/isnet.json"),
              "{\"model\": \"isnet.onnx\", \"bytes\": " + QByteArray::number(bytes) + ", \"sha256\": \"" + sha256
                  + "\"}");
}

// The real segmenter, given just the "models" folder inside `dir` to look in.
std::shared_ptr<const imageedit::ForegroundSegmenter> segmenterIn(const TempDir &dir)
{
    return std::make_shared<imageedit::OnnxSegmenter>(QStringList { dir.filePath(QStringLiteral("models")) });
}

// Covers three states of the model folder: empty, holding a file of the wrong size, and holding
// one of the right size with the wrong digest. The first two are refused up front, the third when
// the action runs.
TEST(RemoveBackground, IsNeitherOfferedNorRunWithoutAWholeModel)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("portrait.png"));
    makePlainPicture(photo, QSize(40, 30), Qt::red);
    const actions::ActionInput input({ QUrl::fromLocalFile(photo) });
    const QByteArray model(4096, 'm');
    const struct {
        const char *name;
        QByteArray file;
    } cases[] = {
        { "no model", {} },
        { "a truncated model", model.left(1000) },
    };
    for (const auto &c : cases) {
        TempDir models;
        models.mkdir(QStringLiteral("models"));
        // An empty `file` stands for no model: the folder exists, but neither the model nor its
        // manifest is written.
        if (!c.file.isEmpty()) {
            writeModelFolder(models, c.file, model.size(), model);
        }
        const RemoveBackgroundAction action(declaration(), segmenterIn(models));
        EXPECT_FALSE(action.accepts(input)) << c.name;
        // Run in spite of the refusal above: the action has to turn the input down itself and not
        // rely on accepts() having been asked first.
        const RunRecord run = runAction(action, input.urls());
        EXPECT_EQ(run.actionError(), ActionError::unsupportedInput()) << c.name;
    }
    // A model of the recorded size whose bytes are not the recorded ones is
    // offered, refused before it is parsed, and not offered again.
    TempDir models;
    // 4096 bytes of 'm' are stored with the digest of 4096 bytes of 'x', so the size agrees and
    // the digest alone gives the file away.
    writeModelFolder(models, model, model.size(), QByteArray(4096, 'x'));
    const RemoveBackgroundAction action(declaration(), segmenterIn(models));
    EXPECT_TRUE(action.accepts(input));
    const RunRecord run = runAction(action, input.urls());
    EXPECT_EQ(run.actionError(), ActionError::failed(localisation::L10n::text(u"tool.removeBackground.model")));
    // Has to follow the run, on the same action: the files have not changed since accepts() said
    // yes, so the new answer comes from what the run found out.
    EXPECT_FALSE(action.accepts(input));
    EXPECT_EQ(filesIn(dir), QStringList { QStringLiteral("portrait.png") });
}

// One unsuitable file turns the whole selection down, as does an empty selection.
TEST(RemoveBackground, TakesOnlyPicturesThisProgramReads)
{
    TempDir dir;
    makePlainPicture(dir.filePath(QStringLiteral("a.png")), QSize(8, 8), Qt::red);
    makePlainPicture(dir.filePath(QStringLiteral("b.webp")), QSize(8, 8), Qt::red);
    makePdf(dir.filePath(QStringLiteral("c.pdf")), { QStringLiteral("page") });
    dir.write(QStringLiteral("d.txt"), "text");
    const RemoveBackgroundAction action(declaration(), std::make_shared<MarkingSegmenter>());
    const struct {
        QStringList names;
        bool accepted;
    } cases[] = {
        { { QStringLiteral("a.png") }, true },
        { { QStringLiteral("a.png"), QStringLiteral("b.webp") }, true },
        { { QStringLiteral("c.pdf") }, false },
        { { QStringLiteral("a.png"), QStringLiteral("d.txt") }, false },
        { {}, false },
    };
    for (const auto &c : cases) {
        QList<QUrl> urls;
        for (const QString &name : c.names) {
            urls.append(dir.url(name));
        }
        EXPECT_EQ(action.accepts(actions::ActionInput(urls)), c.accepted) << c.names.join(u' ').toStdString();
    }
}

// Follows one opaque JPEG through the run: a scaled view for the segmenter, a full-size mask back,
// and a PNG out, since JPEG cannot store transparency.
TEST(RemoveBackground, WritesAFullSizePngWithATransparentBackground)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("portrait.jpg"));
    makePlainPicture(photo, QSize(300, 200), QColor(20, 160, 60));
    auto segmenter = std::make_shared<MarkingSegmenter>();
    // Less than the picture's longer side, so the 300 × 200 source has to be scaled to 120 × 80
    // for the segmenter.
    segmenter->side = 120;
    const RemoveBackgroundAction action(declaration(), segmenter);
    const RunRecord run = runAction(action, { QUrl::fromLocalFile(photo) });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    // The segmenter saw a view no larger than it asked for; the cut-out has
    // the source's size.
    EXPECT_EQ(segmenter->seen(), QList<int> { 120 });
    EXPECT_EQ(run.outputNames(), QStringList { QStringLiteral("portrait-cutout.png") });
    EXPECT_EQ(run.progress, QList<double> { 1.0 });
    const QImage out = readPicture(run.result->outputs.first().toLocalFile());
    ASSERT_EQ(out.size(), QSize(300, 200));
    // Both corners lie outside the marked part, which spans x 75 to 224 and y 50 to 149; the
    // centre lies inside it.
    EXPECT_EQ(qAlpha(out.pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(out.pixel(290, 190)), 0);
    EXPECT_EQ(qAlpha(out.pixel(150, 100)), 255);
    // The source went through lossy JPEG, so its colour is compared with some tolerance.
    EXPECT_TRUE(near(out.pixelColor(150, 100), QColor(20, 160, 60), 12));
}

TEST(RemoveBackground, TurnsStoredOrientationUprightAndKeepsTransparency)
{
    TempDir dir;
    const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
    JpegExtras extras;
    // Orientation 6 tells a reader to turn the stored pixels a quarter clockwise for display.
    extras.orientation = 6;
    makeMarkerJpeg(turned, QSize(120, 80), extras);
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    makeAlphaPng(logo, QSize(80, 80));
    auto segmenter = std::make_shared<MarkingSegmenter>();
    // The mask keeps every pixel, so the marker stays whole and any transparency in the logo's
    // cut-out comes from the logo itself.
    segmenter->whole = true;
    const RemoveBackgroundAction action(declaration(), segmenter);
    const RunRecord run = runAction(action, { QUrl::fromLocalFile(turned), QUrl::fromLocalFile(logo) });
    ASSERT_TRUE(run.result) << actions::describeError(run.error).toStdString();
    // Outputs come in input order, not by name: "turned" precedes "logo".
    ASSERT_EQ(run.outputNames(),
              (QStringList { QStringLiteral("turned-cutout.png"), QStringLiteral("logo-cutout.png") }));
    const QImage upright = readPicture(run.result->outputs[0].toLocalFile());
    EXPECT_EQ(upright.size(), QSize(120, 80));
    EXPECT_TRUE(showsUprightMarker(upright));
    const QImage cut = readPicture(run.result->outputs[1].toLocalFile());
    EXPECT_TRUE(showsUprightAlphaPicture(cut, true));
    EXPECT_EQ(run.progress, (QList<double> { 0.5, 1.0 }));
}

// Three pictures of different widths go in and the second has no subject: the first cut-out stays,
// the second gets none, and the third is not started.
TEST(RemoveBackground, APictureWithoutSubjectEndsTheRunAndLeavesNoFile)
{
    TempDir dir;
    const QString first = dir.filePath(QStringLiteral("first.png"));
    const QString texture = dir.filePath(QStringLiteral("texture.png"));
    const QString third = dir.filePath(QStringLiteral("third.png"));
    makePlainPicture(first, QSize(40, 40), Qt::red);
    makePlainPicture(texture, QSize(30, 30), Qt::gray);
    makePlainPicture(third, QSize(50, 50), Qt::blue);
    auto segmenter = std::make_shared<MarkingSegmenter>();
    segmenter->textureWidths = { 30 };
    const RemoveBackgroundAction action(declaration(), segmenter);
    // The message is localised, so the error is compared with the text of the language in force,
    // once for each language.
    for (const auto language : { localisation::L10n::Language::en, localisation::L10n::Language::ar }) {
        localisation::L10n::setLanguage(language);
        // Clears the previous round's cut-out, so that the file found after this run must have
        // been written by it.
        for (const QString &name : filesIn(dir)) {
            if (name.contains(u"cutout")) {
                QFile::remove(dir.filePath(name));
            }
        }
        const RunRecord run = runAction(action, urlsOf({ first, texture, third }));
        ASSERT_TRUE(run.actionError());
        EXPECT_EQ(*run.actionError(), ActionError::failed(localisation::L10n::text(u"tool.removeBackground.none")));
        EXPECT_EQ(filesIn(dir),
                  (QStringList { QStringLiteral("first-cutout.png"),
                                 QStringLiteral("first.png"),
                                 QStringLiteral("texture.png"),
                                 QStringLiteral("third.png") }));
    }
    // The language set above outlives this test, so it is put back for those that follow.
    localisation::L10n::setLanguage(localisation::L10n::Language::system);
    // The third picture was never looked at.
    EXPECT_EQ(segmenter->seen(), (QList<int> { 40, 30, 40, 30 }));
}

// Each case puts a good picture before a bad one, so it shows both that the error names the bad
// file and that the earlier cut-out survives.
TEST(RemoveBackground, AnUnreadablePictureFailsNamingItAndLeavesNoFile)
{
    TempDir dir;
    const QString first = dir.filePath(QStringLiteral("first.png"));
    makePlainPicture(first, QSize(40, 40), Qt::red);
    const QString whole = dir.filePath(QStringLiteral("whole.png"));
    makePlainPicture(whole, QSize(40, 40), Qt::green);
    QFile wholeFile(whole);
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    // A PNG begins with an 8-byte signature and a 25-byte header chunk, so its first 30 bytes end
    // inside that chunk.
    const QByteArray png = wholeFile.readAll();
    wholeFile.close();
    QFile::remove(whole);
    const struct {
        QString name;
        QByteArray bytes;
    } cases[] = {
        // Damaged: cut off inside its header, and empty.
        { QStringLiteral("cut.png"), png.left(30) },
        { QStringLiteral("empty.jpg"), QByteArray() },
        // Past the pixel cap, refused before a pixel is decoded.
        { QStringLiteral("bomb.png"), pngHeaderOnly(100000, 100000) },
        // Not a picture, and a format outside the loaders this program uses.
        { QStringLiteral("words.jpg"), QByteArray("not a picture") },
        { QStringLiteral("drawing.png"),
          QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80\" height=\"60\">"
                     "<rect width=\"80\" height=\"60\" fill=\"red\"/></svg>") },
    };
    auto segmenter = std::make_shared<MarkingSegmenter>();
    segmenter->side = 64;
    const RemoveBackgroundAction action(declaration(), segmenter);
    for (const auto &c : cases) {
        // Without this, a cut-out left by the previous case could pass for one written by this
        // run.
        QFile::remove(dir.filePath(QStringLiteral("first-cutout.png")));
        const QString path = dir.write(c.name, c.bytes);
        const RunRecord run = runAction(action, urlsOf({ first, path }));
        EXPECT_EQ(run.actionError(), ActionError::cannotRead(c.name)) << c.name.toStdString();
        EXPECT_EQ(filesIn(dir).filter(QStringLiteral("cutout")), QStringList { QStringLiteral("first-cutout.png") })
            << c.name.toStdString();
        QFile::remove(path);
    }
}

// The token is cancelled before the run begins, so not even the first picture may leave a cut-out.
TEST(RemoveBackground, ACancelledRunWritesNothing)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    makePlainPicture(photo, QSize(20, 20), Qt::red);
    foundation::CancellationSource cancel;
    cancel.cancel();
    const RemoveBackgroundAction action(declaration(), std::make_shared<MarkingSegmenter>());
    const RunRecord run = runAction(action, { QUrl::fromLocalFile(photo) }, std::nullopt, cancel.token());
    EXPECT_TRUE(run.error && actions::isCancellation(run.error));
    EXPECT_EQ(filesIn(dir), QStringList { QStringLiteral("photo.png") });
}
