/*
 * Runs the two metadata actions on pictures and PDFs made in a temporary folder, and checks what
 * they remove, add and leave alone. Each run writes a new file, named with "-clean" or "-tagged",
 * so a test can compare the output with its untouched source. The outputs are read through other
 * libraries, Exiv2, libvips, Poppler and qpdf, and in places as raw bytes, so that data one reader
 * ignores is still noticed. Where a check is that something is gone, several tests first assert
 * that the source had it.
 */
#include "imagetools/compressaction.h"
#include "imagetools/metadataactions.h"
#include "imagetools/metadatatools.h"

#include "catalogue/builtinactions.h"

#include "support/actionrun.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"
#include "toolfixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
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
    // Created on the first call and kept for the whole program, so references and pointers to it,
    // as in the table of actions further down, stay valid.
    static const StripMetadataAction action(toolDeclaration(QStringLiteral("tools.metadata.strip")));
    return action;
}

const EditMetadataAction &edit()
{
    static const EditMetadataAction action(toolDeclaration(QStringLiteral("tools.metadata.edit")));
    return action;
}

// Hidden files are included and the names sorted, so a comparison with a fixed list also catches
// leftover temporary files and does not depend on the order on disk.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Exiv2 keys are dotted paths such as "Exif.GPSInfo.GPSLatitude", so a prefix covers a whole group
// of tags without naming each one.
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
    // The Arabic comma U+060C separates keywords just as the plain comma does. In the first case "
    // travel", " cairo ", "" and " nile " are trimmed and the empty piece is dropped, which leaves
    // three. Only the outer white space goes: the line break inside "a\nb" stays part of one
    // keyword.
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
    // Separators alone give no keyword, so the fields count as empty; the edit action then has
    // nothing to write.
    EXPECT_TRUE(MetadataTools::Fields::parse({ { QStringLiteral("keywords"), QStringLiteral(" , ,") } }).isEmpty());
}

TEST(MetadataTools, DeclaresBothPetals)
{
    EXPECT_EQ(strip().id(), u"tools.metadata.strip");
    EXPECT_EQ(strip().sortOrder(), 50);
    EXPECT_EQ(strip().interaction().kind(), ostrel::actions::ActionInteraction::Kind::immediate);
    const auto fields = edit().interaction().fields();
    // The test must stop here on a wrong count, because fields[3] is read next.
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[3].id(), u"keywords");
    // std::get throws when the field is not a text field, so this line checks the kind of the
    // field as well as its placeholder.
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
        // Formats the edit action refuses to tag; the strip action is not bound by this list.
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
    // Orientation 1 means upright, the same as no tag at all, so nothing needs to stay. 6 means
    // the picture must be turned to be shown, and losing it would leave the photo on its side.
    for (int orientation : { 1, 6 }) {
        const QString photo = dir.filePath(QStringLiteral("IMG_%1.JPG").arg(orientation));
        JpegExtras extras;
        extras.orientation = orientation;
        makeMarkerJpeg(photo, QSize(90, 60), extras);
        // This rewrites the photo in place, so it has to come before the run and before the scans
        // are compared.
        addMakerNote(photo);
        const RunOutcome run = runAction(strip(), { QUrl::fromLocalFile(photo) });
        ASSERT_TRUE(run.result);
        EXPECT_EQ(run.result->noteKey, u"tool.stripMetadata.done");
        const QString out = run.result->outputs[0].toLocalFile();
        // The suffix goes before the extension, and the extension keeps its capitals.
        EXPECT_EQ(QFileInfo(out).fileName(), QStringLiteral("IMG_%1-clean.JPG").arg(orientation));
        // Identical bytes from the scan onwards show that the picture was copied and not
        // compressed a second time.
        EXPECT_EQ(jpegScans(out), jpegScans(photo));
        const auto meta = metadataOf(out);
        EXPECT_FALSE(hasKeyStartingWith(meta, QStringLiteral("Exif.GPSInfo")));
        EXPECT_FALSE(hasKeyStartingWith(meta, QStringLiteral("Xmp.")));
        EXPECT_FALSE(meta.contains(QStringLiteral("Exif.Image.Make")));
        EXPECT_FALSE(meta.contains(QStringLiteral("Exif.Photo.MakerNote")));
        if (orientation == 1) {
            // With nothing worth keeping, no Exif, IPTC or XMP entry at all may be left; the keys
            // are printed on failure to show which one stayed.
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
    // libvips carries the JPEG's Exif data over into the PNG, which gives a PNG with metadata to
    // strip.
    vips::VImage::new_from_file(QFile::encodeName(photo).constData()).pngsave(QFile::encodeName(png).constData());
    // Without this the check for empty metadata below could pass on a PNG that never had any.
    ASSERT_TRUE(metadataOf(png).contains(QStringLiteral("Exif.Image.Make")));
    const RunOutcome run = runAction(strip(), { QUrl::fromLocalFile(png) });
    ASSERT_TRUE(run.result);
    const QString out = dir.filePath(QStringLiteral("photo-clean.png"));
    EXPECT_TRUE(metadataOf(out).isEmpty()) << metadataOf(out).keys().join(u' ').toStdString();
    EXPECT_EQ(readPicture(out), readPicture(png));
}

// After stripping nothing of what a file said about itself is left but its
// orientation: no text chunk, no Photoshop image resources, no maker's note,
// no XMP, no position, whichever the container.
TEST(MetadataTools, StrippingLeavesNothingButTheOrientation)
{
    TempDir dir;
    JpegExtras extras;
    extras.orientation = 6;
    const HiddenPreviewFiles files = makeHiddenPreviewFiles(dir.path(), QStringLiteral("home"), QSize(60, 40), extras);
    const HiddenPreviews &previews = files.previews;
    // Added to the PNG alone, after the previews are in place; the chunk check in the loop applies
    // to this file only.
    addPngTextChunks(files.png,
                     { { "Author", "Ana Haddad" },
                       { "Comment", "12 Nile Street, Cairo" },
                       { "Description", "Our house" },
                       { "Location", "Giza" } });

    // The orientation is optional because it is not checked for the file that is decoded and
    // written again.
    const struct {
        QString path;
        std::optional<int> orientation; // as libvips reads it back
    } cases[] = {
        { files.jpeg, 6 },
        { files.png, 6 },
        { files.tiff, 6 },
        // HEIC metadata cannot be rewritten here: the picture is decoded
        // upright and written again.
        { files.heic, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QFileInfo(c.path).fileName().toStdString());
        const RunOutcome run = runAction(strip(), { QUrl::fromLocalFile(c.path) });
        ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
        const QString out = run.result->outputs[0].toLocalFile();
        const QByteArray bytes = readAll(out);
        // Searches the raw output for the planted previews, so one that is no longer listed by any
        // tag but still lies in the file is found too.
        const QStringList found = previews.foundIn(bytes);
        EXPECT_TRUE(found.isEmpty()) << found.join(u',').toStdString();
        // "8BIM" is the signature that opens each Photoshop resource block, so it betrays such a
        // block even where no reader reports it.
        EXPECT_FALSE(bytes.contains("8BIM"));
        EXPECT_FALSE(bytes.contains("Photoshop"));
        EXPECT_FALSE(bytes.contains("xmpmeta"));
        EXPECT_FALSE(bytes.contains("Nile Street"));
        const auto meta = metadataOf(out);
        EXPECT_FALSE(hasKeyStartingWith(meta, QStringLiteral("Exif.GPSInfo")));
        EXPECT_FALSE(hasKeyStartingWith(meta, QStringLiteral("Iptc.")));
        const vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(out).constData());
        // The list ends with a null pointer and belongs to the caller, hence the loop condition
        // and the g_strfreev() after it.
        gchar **fields = vips_image_get_fields(image.get_image());
        for (gchar **field = fields; *field; ++field) {
            // libvips names Exif fields by directory number: ifd3 holds the GPS data and ifd2 the
            // photo's own tags, among them the maker note.
            EXPECT_FALSE(g_str_has_prefix(*field, "exif-ifd3-")) << *field;
            EXPECT_FALSE(g_str_has_prefix(*field, "png-comment-")) << *field;
            EXPECT_STRNE(*field, "exif-ifd2-MakerNote");
        }
        g_strfreev(fields);
        if (c.path == files.png) {
            // The text in a zTXt chunk, and sometimes in an iTXt chunk, is compressed, so the byte
            // search above could miss it. The chunk types show it either way.
            for (const QByteArray &type : pngChunkTypes(out)) {
                EXPECT_TRUE(type != "tEXt" && type != "zTXt" && type != "iTXt") << type.toStdString();
            }
        }
        if (c.orientation) {
            // Reading a missing field would throw, so its type is asked for first; 0 means absent,
            // and absent counts as upright, 1.
            const bool stored = vips_image_get_typeof(image.get_image(), VIPS_META_ORIENTATION) != 0;
            EXPECT_EQ(stored ? image.get_int(VIPS_META_ORIENTATION) : 1, *c.orientation);
        }
    }
}

// What the picture data needs to be decoded as it was stays when metadata
// goes without decoding: a CMYK photo keeps its colour profile (spread over
// many segments) and the segments its decoder reads, so it shows the same
// colours.
TEST(MetadataTools, RewrittenJpegsKeepWhatTheirColoursNeed)
{
    TempDir dir;
    const QString print = dir.filePath(QStringLiteral("print.jpg"));
    makeCmykJpeg(print, QSize(64, 48));
    addHiddenPreviews(print);
    // The blob belongs to the image, which is gone when the lambda returns, so its bytes are
    // copied. A picture without a profile gives an empty array.
    const auto profileOf = [](const QString &path) {
        const vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(path).constData());
        size_t length = 0;
        const void *data = vips_image_get_typeof(image.get_image(), VIPS_META_ICC_NAME) != 0
            ? image.get_blob(VIPS_META_ICC_NAME, &length)
            : nullptr;
        return QByteArray(static_cast<const char *>(data), qsizetype(length));
    };
    // Two missing profiles would compare as equal, so the source must be known to have one.
    ASSERT_FALSE(profileOf(print).isEmpty());
    const CompressAction compress(false);
    RunSetup lossless;
    lossless.options.insert(QStringLiteral("level"), QStringLiteral("lossless"));
    // The actions are held by their common base so that one table serves both; they outlive the
    // loop, one being static and the other local to this test.
    const struct {
        const ostrel::actions::FileAction *action;
        RunSetup setup;
    } cases[] = { { &strip(), {} }, { &compress, lossless } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action->id().toStdString());
        const RunOutcome run = runAction(*c.action, { QUrl::fromLocalFile(print) }, c.setup);
        ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
        const QString out = run.result->outputs[0].toLocalFile();
        // Equal scans alone do not prove equal colours: the decoder also depends on the profile
        // and on segments before the scan. The profile and the decoded pixels are therefore
        // compared as well.
        EXPECT_EQ(jpegScans(out), jpegScans(print));
        // The scans are the same, so the smaller size can only come from segments that were
        // dropped.
        EXPECT_LT(QFileInfo(out).size(), QFileInfo(print).size());
        EXPECT_EQ(profileOf(out), profileOf(print));
        EXPECT_EQ(readPicture(out), readPicture(print));
    }
}

// A GIF and a BMP go through the same run. Both are decoded and written again in their own format,
// so the checks are on frames and colours and not on bytes.
TEST(MetadataTools, StrippingWhatCannotBeCopiedReencodesTheFirstFrameUpright)
{
    TempDir dir;
    const QString gif = dir.filePath(QStringLiteral("anim.gif"));
    makeAnimatedGif(gif, QSize(20, 10), { 100, 100, 100 }, 0);
    const QString bmp = dir.filePath(QStringLiteral("plain.bmp"));
    // The fixture's PNG is only a step on the way: Qt reads it and saves it as the BMP that is
    // tested.
    makePlainPicture(dir.filePath(QStringLiteral("plain.png")), QSize(12, 8), QColor(10, 200, 30));
    ASSERT_TRUE(QImage(dir.filePath(QStringLiteral("plain.png"))).save(bmp, "BMP"));
    const RunOutcome run = runAction(strip(), { QUrl::fromLocalFile(gif), QUrl::fromLocalFile(bmp) });
    ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
    // Two files, so each one adds half.
    EXPECT_EQ(run.progress, (QList<double> { 0.5, 1.0 }));
    // Three frames went in; only the first is written.
    EXPECT_EQ(readGif(dir.filePath(QStringLiteral("anim-clean.gif"))).frames, 1);
    const QImage cleanBmp(dir.filePath(QStringLiteral("plain-clean.bmp")));
    // Reading a pixel of an image that failed to load would be out of range, so the test stops
    // here if it did.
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
    // The pages must survive while the title and author go.
    EXPECT_EQ(document->numPages(), 2);
    EXPECT_TRUE(document->info(QStringLiteral("Title")).isEmpty());
    EXPECT_TRUE(document->info(QStringLiteral("Author")).isEmpty());
    // The source still has its title, so the removal was done on the copy.
    EXPECT_EQ(Poppler::Document::load(pdf)->info(QStringLiteral("Title")), u"Secret plan");
}

// A clean copy runs nothing when it is opened: document scripts, automatic
// actions and script or program links go; links to addresses stay.
TEST(MetadataTools, StrippingAPdfRemovesScriptsAndAutomaticActions)
{
    TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("active.pdf"));
    makePdf(pdf, { QStringLiteral("one"), QStringLiteral("two") });
    {
        QPDF document;
        const QByteArray name = QFile::encodeName(pdf);
        document.processFile(name.constData());
        // Turns PDF syntax into an object of its own that others point to by reference. Actions
        // stored this way and actions written inline in a dictionary are both planted, so the
        // cleaning has to deal with both.
        const auto action = [&](const char *text) {
            return document.makeIndirectObject(QPDFObjectHandle::parse(text));
        };
        QPDFObjectHandle root = document.getRoot();
        // The document offers three places for a script: the action run on opening, the additional
        // actions (here /WC, before closing) and the tree of named scripts.
        root.replaceKey("/OpenAction", action("<< /S /JavaScript /JS (app.alert(1)) >>"));
        root.replaceKey("/AA", QPDFObjectHandle::parse("<< /WC << /S /JavaScript /JS (app.alert(2)) >> >>"));
        QPDFObjectHandle scripts = QPDFObjectHandle::parse("<< /Names [ (a) << /S /JavaScript /JS (app.alert(3)) >> ] >>");
        root.replaceKey("/Names", QPDFObjectHandle::parse("<< >>"));
        root.getKey("/Names").replaceKey("/JavaScript", scripts);
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
        QPDFObjectHandle page = pages.front().getObjectHandle();
        // A page has additional actions too; /O runs when the page is opened, here to launch a
        // program.
        page.replaceKey("/AA", QPDFObjectHandle::parse("<< /O << /S /Launch /F (calc.exe) >> >>"));
        const auto link = [&](const char *actionText) {
            return action((std::string("<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /A ") + actionText + " >>").c_str());
        };
        QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
        // The address itself may stay, but /Next chains a script to it. Removing the whole link
        // would lose the address, and keeping it as it is would keep the script.
        annotations.appendItem(link("<< /S /URI /URI (https://e.com/) /Next << /S /JavaScript /JS (x) >> >>"));
        annotations.appendItem(link("<< /S /Launch /F (calc.exe) >>"));
        annotations.appendItem(link("<< /S /JavaScript /JS (app.alert(4)) >>"));
        page.replaceKey("/Annots", annotations);
        QPDFWriter writer(document, name.constData());
        writer.write();
    }
    const RunOutcome run = runAction(strip(), { QUrl::fromLocalFile(pdf) });
    ASSERT_TRUE(run.result);
    QPDF cleaned;
    const QByteArray name = QFile::encodeName(run.result->outputs[0].toLocalFile());
    cleaned.processFile(name.constData());
    int uris = 0;
    // Goes through every object of the file and not just those reachable from a page, so an action
    // that was unlinked but still written out is found.
    for (QPDFObjectHandle &object : cleaned.getAllObjects()) {
        // A stream's text is its data, so its dictionary is searched instead.
        QPDFObjectHandle dictionary = object.isStream() ? object.getDict() : object;
        const std::string text = dictionary.unparseResolved();
        EXPECT_EQ(text.find("/JavaScript"), std::string::npos) << text;
        EXPECT_EQ(text.find("/Launch"), std::string::npos) << text;
        EXPECT_EQ(text.find("/OpenAction"), std::string::npos) << text;
        EXPECT_EQ(text.find("/AA"), std::string::npos) << text;
        // The kind is tested before the keys are read, since many objects in the file are numbers,
        // arrays or names.
        if (dictionary.isDictionary() && dictionary.getKey("/Subtype").isNameAndEquals("/Link")
            && dictionary.getKey("/A").isDictionary() && dictionary.getKey("/A").getKey("/S").isNameAndEquals("/URI")) {
            ++uris;
        }
    }
    // Of the three links only the one to an address still has such an action, and exactly one must
    // remain: 0 would mean the cleaning took too much.
    EXPECT_EQ(uris, 1);
    EXPECT_EQ(QPDFPageDocumentHelper(cleaned).getAllPages().size(), 2u);
}

TEST(MetadataTools, TagsWithNothingToWriteWriteNothing)
{
    TempDir dir;
    const QString photo = dir.filePath(QStringLiteral("a.jpg"));
    makeMarkerJpeg(photo, QSize(20, 20));
    RunSetup setup;
    // Both options are given, but trimming and splitting leave nothing of them, so this counts as
    // no tags at all and is reported as an error.
    setup.options.insert(QStringLiteral("keywords"), QStringLiteral(" ,\u060C "));
    setup.options.insert(QStringLiteral("title"), QStringLiteral("  "));
    const RunOutcome run = runAction(edit(), { QUrl::fromLocalFile(photo) }, setup);
    ASSERT_TRUE(run.actionError());
    EXPECT_EQ(*run.actionError(), ActionError::nothingToDo());
    // The folder holds just the source: no tagged copy identical to it and no temporary file.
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
    // Text outside ASCII shows that the name passes through both the IPTC and the Exif writing
    // unharmed.
    setup.options.insert(QStringLiteral("author"), QStringLiteral("سارة"));
    setup.options.insert(QStringLiteral("keywords"), QStringLiteral("travel, cairo"));
    RunOutcome run = runAction(edit(), { QUrl::fromLocalFile(photo) }, setup);
    ASSERT_TRUE(run.result) << ostrel::actions::describeError(run.error).toStdString();
    const QString tagged = dir.filePath(QStringLiteral("photo-tagged.jpg"));
    EXPECT_EQ(run.result->outputs, QList<QUrl> { QUrl::fromLocalFile(tagged) });
    const auto meta = metadataOf(tagged);
    EXPECT_EQ(meta.value(QStringLiteral("Iptc.Application2.Byline")), u"سارة");
    EXPECT_EQ(meta.value(QStringLiteral("Exif.Image.Artist")), u"سارة");
    // metadataOf() joins repeated IPTC entries with "|", so this means two separate keyword
    // entries. A single entry would read "travel, cairo".
    EXPECT_EQ(meta.value(QStringLiteral("Iptc.Application2.Keywords")), u"travel|cairo");
    // Tagging adds to what is there: the position the photo already had stays, unlike after
    // stripping.
    EXPECT_TRUE(meta.contains(QStringLiteral("Exif.GPSInfo.GPSLatitude")));
    EXPECT_EQ(jpegScans(tagged), jpegScans(photo));

    RunSetup copyright;
    copyright.options.insert(QStringLiteral("copyright"), QStringLiteral("© 2026 Ana"));
    run = runAction(edit(), { QUrl::fromLocalFile(pdf) }, copyright);
    ASSERT_TRUE(run.result);
    const auto document = Poppler::Document::load(run.result->outputs[0].toLocalFile());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->info(QStringLiteral("Subject")), u"© 2026 Ana");
    // Fields the user left out are not cleared; the old title and author are kept.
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
    // The offer is made by accepts(), which refuses a GIF, but runAction() is called directly
    // here, so the run itself has to fail in an orderly way.
    const RunOutcome run = runAction(edit(), { QUrl::fromLocalFile(gif) }, setup);
    ASSERT_TRUE(run.actionError());
    // The error names the file that could not be produced, not the source.
    EXPECT_EQ(*run.actionError(), ActionError::cannotWrite(QStringLiteral("anim-tagged.gif")));
    EXPECT_EQ(filesIn(dir.path()), QStringList { QStringLiteral("anim.gif") });
}
