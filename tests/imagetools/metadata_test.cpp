#include "imagetools/metadataactions.h"
#include "imagetools/metadatatools.h"

#include "catalogue/builtinactions.h"

#include "support/actionrun.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"
#include "toolfixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <poppler-qt6.h>
#include <vips/vips8>

using namespace ostrel::imagetools;
using namespace ostrel::test;
using ostrel::actions::ActionError;
using ostrel::actions::ActionInput;
using ostrel::actions::ActionMode;
using ostrel::actions::ActionOptions;

namespace {

const StripMetadataAction &strip()
{
    static const StripMetadataAction action(toolDeclaration(QStringLiteral("tools.metadata.strip")));
    return action;
}

const EditMetadataAction &edit()
{
    static const EditMetadataAction action(toolDeclaration(QStringLiteral("tools.metadata.edit")));
    return action;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

bool hasKeyStartingWith(const QMap<QString, QString> &meta, const QString &prefix)
{
    for (auto it = meta.cbegin(); it != meta.cend(); ++it) {
        if (it.key().startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(MetadataTools, ParsesTheTagOptions)
{
    struct Case {
        ActionOptions options;
        MetadataTools::Fields fields;
    };
    const QList<Case> cases {
        { { { QStringLiteral("keywords"), QStringLiteral(" travel\u060C cairo ,, nile ") } },
          { {}, {}, {}, { QStringLiteral("travel"), QStringLiteral("cairo"), QStringLiteral("nile") } } },
        { { { QStringLiteral("title"), QStringLiteral("\n  Sunset \t") }, { QStringLiteral("author"), QStringLiteral("Ana") } },
          { QStringLiteral("Sunset"), QStringLiteral("Ana"), {}, {} } },
        { { { QStringLiteral("keywords"), QStringLiteral(" , \u060C\t, ") } }, {} },
        { { { QStringLiteral("keywords"), QStringLiteral("a\nb, c") } }, { {}, {}, {}, { QStringLiteral("a\nb"), QStringLiteral("c") } } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MetadataTools::Fields::parse(c.options), c.fields);
    }
    EXPECT_TRUE(MetadataTools::Fields::parse({ { QStringLiteral("keywords"), QStringLiteral(" , ,") } }).isEmpty());
}

TEST(MetadataTools, DeclaresBothPetals)
{
    EXPECT_EQ(strip().id(), u"tools.metadata.strip");
    EXPECT_EQ(strip().sortOrder(), 50);
    EXPECT_EQ(strip().interaction().kind(), ostrel::actions::ActionInteraction::Kind::immediate);
    const auto fields = edit().interaction().fields();
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[3].id(), u"keywords");
    EXPECT_EQ(std::get<ostrel::actions::OptionField::Text>(fields[3].kind()).placeholder, u"meta.keywords.placeholder");
}

TEST(MetadataTools, TagsAreOfferedOnlyWhereTheyCanBeWritten)
{
    // Named files need not exist: their kind follows the extension.
    const auto offered = [](std::initializer_list<const char *> names) {
        QList<QUrl> urls;
        for (const char *name : names) {
            urls.append(QUrl::fromLocalFile(QStringLiteral("/nowhere/") + QString::fromLatin1(name)));
        }
        return edit().accepts(ActionInput(urls));
    };
    for (const char *name : { "a.jpg", "a.png", "a.tiff", "a.webp", "a.pdf" }) {
        EXPECT_TRUE(offered({ name })) << name;
    }
    for (const char *name : { "a.heic", "a.avif", "a.gif", "a.bmp", "a.ico" }) {
        EXPECT_FALSE(offered({ name })) << name;
        // One such file among good ones is enough to leave the petal out.
        EXPECT_FALSE(offered({ "a.jpg", name })) << name;
    }
    // Stripping still takes them all.
    EXPECT_TRUE(strip().accepts(ActionInput({ QUrl::fromLocalFile(QStringLiteral("/nowhere/a.gif")) })));
}

TEST(MetadataTools, StrippingAJpegKeepsItsPictureDataAndOrientationOnly)
{
    TempDir dir;
    for (int orientation : { 1, 6 }) {
        const QString photo = dir.filePath(QStringLiteral("IMG_%1.JPG").arg(orientation));
        JpegExtras extras;
        extras.orientation = orientation;
        makeMarkerJpeg(photo, QSize(90, 60), extras);
        addMakerNote(photo);
        const RunOutcome run = runAction(strip(), { QUrl::fromLocalFile(photo) });
        ASSERT_TRUE(run.result);
        EXPECT_EQ(run.result->noteKey, u"tool.stripMetadata.done");
        const QString out = run.result->outputs[0].toLocalFile();
        EXPECT_EQ(QFileInfo(out).fileName(), QStringLiteral("IMG_%1-clean.JPG").arg(orientation));
        EXPECT_EQ(jpegScans(out), jpegScans(photo));
        const auto meta = metadataOf(out);
        EXPECT_FALSE(hasKeyStartingWith(meta, QStringLiteral("Exif.GPSInfo")));
        EXPECT_FALSE(hasKeyStartingWith(meta, QStringLiteral("Xmp.")));
        EXPECT_FALSE(meta.contains(QStringLiteral("Exif.Image.Make")));
        EXPECT_FALSE(meta.contains(QStringLiteral("Exif.Photo.MakerNote")));
        if (orientation == 1) {
            EXPECT_TRUE(meta.isEmpty()) << meta.keys().join(u' ').toStdString();
        } else {
            EXPECT_EQ(meta.value(QStringLiteral("Exif.Image.Orientation")), u"6");
        }
    }
}

TEST(MetadataTools, StrippingAPngKeepsItsPixels)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    makeMarkerJpeg(photo, QSize(60, 40));
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    vips::VImage::new_from_file(QFile::encodeName(photo).constData()).pngsave(QFile::encodeName(png).constData());
    ASSERT_TRUE(metadataOf(png).contains(QStringLiteral("Exif.Image.Make")));
    const RunOutcome run = runAction(strip(), { QUrl::fromLocalFile(png) });
    ASSERT_TRUE(run.result);
    const QString out = dir.filePath(QStringLiteral("photo-clean.png"));
    EXPECT_TRUE(metadataOf(out).isEmpty()) << metadataOf(out).keys().join(u' ').toStdString();
    EXPECT_EQ(readPicture(out), readPicture(png));
}

TEST(MetadataTools, StrippingWhatCannotBeCopiedReencodesTheFirstFrameUpright)
{
    TempDir dir;
    const QString gif = dir.filePath(QStringLiteral("anim.gif"));
    makeAnimatedGif(gif, QSize(20, 10), { 100, 100, 100 }, 0);
    const QString bmp = dir.filePath(QStringLiteral("plain.bmp"));
    makePlainPicture(dir.filePath(QStringLiteral("plain.png")), QSize(12, 8), QColor(10, 200, 30));
    ASSERT_TRUE(QImage(dir.filePath(QStringLiteral("plain.png"))).save(bmp, "BMP"));
    const RunOutcome run = runAction(strip(), { QUrl::fromLocalFile(gif), QUrl::fromLocalFile(bmp) });
    ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
    EXPECT_EQ(run.progress, (QList<double> { 0.5, 1.0 }));
    EXPECT_EQ(readGif(dir.filePath(QStringLiteral("anim-clean.gif"))).frames, 1);
    const QImage cleanBmp(dir.filePath(QStringLiteral("plain-clean.bmp")));
    ASSERT_FALSE(cleanBmp.isNull());
    EXPECT_TRUE(near(cleanBmp.pixelColor(3, 3), QColor(10, 200, 30), 2));
}

TEST(MetadataTools, StrippingAPdfRemovesItsDocumentInformation)
{
    TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    makePdf(pdf, { QStringLiteral("one"), QStringLiteral("two") });
    setPdfInfo(pdf, QStringLiteral("Secret plan"), QStringLiteral("Ana"));
    const RunOutcome run = runAction(strip(), { QUrl::fromLocalFile(pdf) });
    ASSERT_TRUE(run.result);
    const auto document = Poppler::Document::load(run.result->outputs[0].toLocalFile());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->numPages(), 2);
    EXPECT_TRUE(document->info(QStringLiteral("Title")).isEmpty());
    EXPECT_TRUE(document->info(QStringLiteral("Author")).isEmpty());
    EXPECT_EQ(Poppler::Document::load(pdf)->info(QStringLiteral("Title")), u"Secret plan");
}

TEST(MetadataTools, TagsWithNothingToWriteWriteNothing)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("a.jpg"));
    makeMarkerJpeg(photo, QSize(20, 20));
    RunSetup setup;
    setup.options.insert(QStringLiteral("keywords"), QStringLiteral(" ,\u060C "));
    setup.options.insert(QStringLiteral("title"), QStringLiteral("  "));
    const RunOutcome run = runAction(edit(), { QUrl::fromLocalFile(photo) }, setup);
    ASSERT_TRUE(run.actionError());
    EXPECT_EQ(*run.actionError(), ActionError::nothingToDo());
    EXPECT_EQ(filesIn(dir.path()), QStringList { QStringLiteral("a.jpg") });
}

TEST(MetadataTools, TagsAreAddedToPicturesAndPdfs)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    makeMarkerJpeg(photo, QSize(40, 30));
    const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
    makePdf(pdf, { QStringLiteral("page") });
    setPdfInfo(pdf, QStringLiteral("Old title"), QStringLiteral("Old author"));

    RunSetup setup;
    setup.options.insert(QStringLiteral("author"), QStringLiteral("سارة"));
    setup.options.insert(QStringLiteral("keywords"), QStringLiteral("travel, cairo"));
    RunOutcome run = runAction(edit(), { QUrl::fromLocalFile(photo) }, setup);
    ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
    const QString tagged = dir.filePath(QStringLiteral("photo-tagged.jpg"));
    EXPECT_EQ(run.result->outputs, QList<QUrl> { QUrl::fromLocalFile(tagged) });
    const auto meta = metadataOf(tagged);
    EXPECT_EQ(meta.value(QStringLiteral("Iptc.Application2.Byline")), u"سارة");
    EXPECT_EQ(meta.value(QStringLiteral("Exif.Image.Artist")), u"سارة");
    EXPECT_EQ(meta.value(QStringLiteral("Iptc.Application2.Keywords")), u"travel|cairo");
    EXPECT_TRUE(meta.contains(QStringLiteral("Exif.GPSInfo.GPSLatitude")));
    EXPECT_EQ(jpegScans(tagged), jpegScans(photo));

    RunSetup copyright;
    copyright.options.insert(QStringLiteral("copyright"), QStringLiteral("© 2026 Ana"));
    run = runAction(edit(), { QUrl::fromLocalFile(pdf) }, copyright);
    ASSERT_TRUE(run.result);
    const auto document = Poppler::Document::load(run.result->outputs[0].toLocalFile());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->info(QStringLiteral("Subject")), u"© 2026 Ana");
    EXPECT_EQ(document->info(QStringLiteral("Title")), u"Old title");
    EXPECT_EQ(document->info(QStringLiteral("Author")), u"Old author");
}

TEST(MetadataTools, TaggingAFormatWithoutWritableMetadataFailsCleanly)
{
    TempDir dir;
    const QString gif = dir.filePath(QStringLiteral("anim.gif"));
    makeAnimatedGif(gif, QSize(10, 10), { 100, 100 }, 0);
    RunSetup setup;
    setup.options.insert(QStringLiteral("title"), QStringLiteral("Loop"));
    const RunOutcome run = runAction(edit(), { QUrl::fromLocalFile(gif) }, setup);
    ASSERT_TRUE(run.actionError());
    EXPECT_EQ(*run.actionError(), ActionError::cannotWrite(QStringLiteral("anim-tagged.gif")));
    EXPECT_EQ(filesIn(dir.path()), QStringList { QStringLiteral("anim.gif") });
}
