/*
 * Runs the PDF signing action on documents made in a temporary directory and reads the result back
 * two ways: through Poppler for what a reader shows, and through qpdf for the objects beneath. The
 * helpers turn a marker picture into base64 text, join it with a placements string in an option
 * map and hand both to the action; the output path it returns then goes to the helpers that
 * render, count and check. The first two tests stay below the action and check the placement text
 * and the signature text on their own. Page numbers in placements count from zero. Tests that
 * write files make their own directory, so they share none, and the one test that changes the
 * process locale puts it back.
 */
#include "pdf/pdfsigner.h"
#include "pdf/signatureplacement.h"
#include "pdf/signpdfaction.h"

#include "actions/actionerror.h"
#include "catalogue/toolactions.h"

#include "support/actionrun.h"
#include "support/fixtures.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <poppler-form.h>
#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <gtest/gtest.h>

#include <clocale>

using namespace ostrel::pdf;
using ostrel::actions::ActionDeclaration;
using ostrel::actions::ActionError;
using ostrel::actions::ActionInput;
using ostrel::actions::ActionMode;
using ostrel::actions::ActionOptions;
using ostrel::imageedit::NormalizedRect;
using ostrel::test::runAction;
using ostrel::test::TempDir;

namespace {

// Takes the declaration from the catalogue by its id, so the tests run the action with the
// settings the catalogue gives it rather than with a copy kept here.
SignPDFAction signAction()
{
    for (const auto &row : ostrel::catalogue::ToolActions::rows()) {
        if (row.declaration.id == u"tools.pdf.sign") {
            return SignPDFAction(row.declaration);
        }
    }
    // Reached when no row has the id: the action then carries an empty declaration, and the tests
    // go on with that instead of stopping here.
    return SignPDFAction(ActionDeclaration {});
}

// The signature the tests stamp: the marker picture, so a rendering shows
// whether it landed upright.
QImage signaturePicture()
{
    return ostrel::test::markerPicture(QSize(300, 100));
}

// A picture that cannot be encoded gives an empty text, which the signature reader refuses, so
// such a failure shows up in the tests that expect a signed file.
QString signatureText(const QImage &picture = signaturePicture())
{
    return PDFSigner::signaturePNGBase64(picture).value_or(QString());
}

// The two keys are the names the action reads its options by. Cases that need one of them absent
// or spoilt build their own map instead.
ActionOptions signOptions(const QString &placements)
{
    return { { QStringLiteral("signature"), signatureText() }, { QStringLiteral("placements"), placements } };
}

// Sets the options alone and leaves the rest of the run setup at its defaults.
ostrel::test::RunSetup withOptions(ActionOptions options)
{
    ostrel::test::RunSetup setup;
    setup.options = std::move(options);
    return setup;
}

// A PNG of exactly `size` bytes: a small picture padded after its end
// (readers stop at the end chunk).
QByteArray pngOfSize(qsizetype size)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    signaturePicture().save(&buffer, "PNG");
    // The padding makes up the difference, so `size` must be at least the length of the picture's
    // own PNG; with less, nothing is added and the result is longer than asked. The buffer writes
    // straight into `png`, so the picture's bytes are already there to be measured.
    png.append(QByteArray(size - png.size(), '\0'));
    return png;
}

// A one-bit PNG of `width` × `height`: a few kilobytes of file for any
// number of pixels.
QByteArray blankPng(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    // A new QImage holds uninitialised pixels. One even value makes the content predictable and
    // lets it compress to almost nothing.
    image.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The signature picture in another file format.
QByteArray encoded(const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // RGB32 has no alpha channel, which JPEG could not store anyway, so both formats asked for
    // here get the same opaque pixels.
    signaturePicture().convertToFormat(QImage::Format_RGB32).save(&buffer, format);
    return bytes;
}

// An SVG drawing that pulls in a picture from the disk by its path.
QByteArray svgPulling(const QString &picturePath)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"300\" height=\"100\"><rect width=\"300\" height=\"100\" fill=\"#2B5BD7\"/>"
                          "<image x=\"0\" y=\"0\" width=\"300\" height=\"100\" xlink:href=\"%1\"/></svg>")
        .arg(picturePath)
        .toUtf8();
}

// Page `index` as a viewer shows it, at 2 pixels per point.
QImage rendered(const QString &path, int index)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A null image stands for a file that cannot be opened or still wants a password; callers
    // check for it before they look at pixels.
    if (!document || document->isLocked()) {
        return {};
    }
    // A point is 1/72 inch, so 144 dots per inch give two pixels per point: a shown page 512
    // points wide comes out 1024 pixels wide.
    return document->page(index)->renderToImage(144, 144);
}

QString qpdfCheck(const QString &path)
{
    QProcess check;
    check.start(QStringLiteral("qpdf"), { QStringLiteral("--check"), path });
    // The exit code must be zero, which makes warnings count as well as errors: qpdf ends with 3
    // when it has warnings alone.
    if (!check.waitForFinished(60000) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0) {
        return QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    }
    return {};
}

// What one page holds after signing. The image stays empty on a page whose resources name no
// signature picture, which is how untouched pages are told apart.
struct PageFacts {
    int contentStreams = 0;
    int stampDraws = 0;
    QString imageObject; // "objid gen" of the signature picture it draws
};

QList<PageFacts> pageFacts(const QString &path)
{
    QList<PageFacts> facts;
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        PageFacts fact;
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        // /Contents may be one stream or an array of them; whatever is not an array counts as one.
        fact.contentStreams = contents.isArray() ? contents.getArrayNItems() : 1;
        std::string all;
        // The streams are decoded and joined before the search, because the drawing operators may
        // sit in any of them and compressed data would not show their names.
        for (QPDFObjectHandle &stream : page.getPageContents()) {
            std::shared_ptr<Buffer> data = stream.getStreamData();
            all.append(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
        }
        // "Do" paints an XObject, whichever one it names. The count equals the stamps only while
        // the source pages draw no images or forms of their own and their text does not contain "
        // Do".
        for (size_t at = all.find(" Do"); at != std::string::npos; at = all.find(" Do", at + 1)) {
            ++fact.stampDraws;
        }
        // Looks the resources up through the page tree, since a page may inherit them. The false
        // asks qpdf not to copy a shared dictionary, as nothing is changed here.
        QPDFObjectHandle xobjects = page.getAttribute("/Resources", false).getKey("/XObject");
        if (xobjects.isDictionary()) {
            for (const std::string &key : xobjects.getKeys()) {
                if (key.rfind("/Sig", 0) == 0) {
                    // Keeps the object's number and generation, not the key: two pages that refer
                    // to one stored picture give the same text even if they name it differently.
                    // With several such keys on a page the last one read stays.
                    fact.imageObject = QString::fromStdString(xobjects.getKey(key).getObjGen().unparse(' '));
                }
            }
        }
        facts.append(fact);
    }
    return facts;
}

} // namespace

// Bad entries are dropped one by one and the good ones keep their order. Where a rectangle reaches
// past the page, its corner stays and its size is cut: left 0.5 with width 0.9 would end at 1.4,
// so the width becomes 0.5.
TEST(SignPDF, PlacementsTextReadsWhatItCanAndWritesPosixNumbers)
{
    // Five entries, one good. The others are empty, have a page that is no number, have a negative
    // page, and give two of the four numbers a rectangle needs.
    const auto decoded
        = SignaturePlacement::decode(u"0:0.1,0.1,0.2,0.1;;x:0.1,0.1,0.2,0.1;-1:0.1,0.1,0.2,0.1;3:0.1,0.1");
    ASSERT_EQ(decoded.size(), 1);
    EXPECT_EQ(decoded.first(), (SignaturePlacement { 0, { 0.1, 0.1, 0.2, 0.1 } }));
    // Leading colons belong to the page text, "+2" and "-0" are numbers, and
    // the rectangle is clamped into the page.
    EXPECT_EQ(SignaturePlacement::decode(u":1:0.1,0.1,0.2,0.1;1:;+2:0.5,0.5,0.9,0.1;-0:0.1,0.1,0.2,0.1"),
              (QList<SignaturePlacement> { { 2, { 0.5, 0.5, 0.5, 0.1 } }, { 0, { 0.1, 0.1, 0.2, 0.1 } } }));
    // The page is more than a 32-bit integer holds. The entry must be dropped, not wrapped round
    // to some other page.
    EXPECT_TRUE(SignaturePlacement::decode(u"99999999999:0.1,0.1,0.2,0.1").isEmpty());

    // Copied into a string at once, because a later setlocale call may overwrite the text the
    // returned pointer leads to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const QLocale savedLocale;
    // If the system lacks this locale the call fails and changes nothing; the Qt default set next
    // does not depend on it. Between them they cover number formatting through the C library and
    // through Qt.
    std::setlocale(LC_ALL, "ar_EG.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString text = SignaturePlacement::encode(
        { { 0, { 0.1, 0.75, 0.3, 0.08 } }, { 4, { 0.55, 0.8, 0.3, 0.08 } } });
    // Both locales go back before the comparisons, so that whatever runs later in this process
    // does not inherit Arabic number formatting.
    QLocale::setDefault(savedLocale);
    std::setlocale(LC_ALL, saved.c_str());
    // Five decimals with a point, commas inside a rectangle and semicolons between placements,
    // whatever the locale: 0.75 is written 0.75000.
    EXPECT_EQ(text, u"0:0.10000,0.75000,0.30000,0.08000;4:0.55000,0.80000,0.30000,0.08000");
    EXPECT_EQ(SignaturePlacement::encode({}), QString());
}

TEST(SignPDF, SignatureTextIsReadStrictlyAndWithinItsLimits)
{
    const QImage picture = signaturePicture();
    const auto roundTrip = PDFSigner::signatureImage(QStringView(signatureText(picture)));
    ASSERT_TRUE(roundTrip);
    EXPECT_EQ(roundTrip->size(), picture.size());

    // The limit is on decoded bytes and excludes 8,000,000 itself. Both sizes at the border encode
    // to 10,666,668 characters and differ in their padding, so the length of the text alone cannot
    // tell them apart. For pixels, 36,000,000 pass and 49,000,000 do not.
    const struct {
        const char *name;
        QString text;
        bool readable;
    } cases[] = {
        { "7,999,999 bytes", QString::fromLatin1(pngOfSize(7'999'999).toBase64()), true },
        { "8,000,000 bytes", QString::fromLatin1(pngOfSize(8'000'000).toBase64()), false },
        { "a line break", QString::fromLatin1(pngOfSize(2000).toBase64()).insert(76, u'\n'), false },
        { "outside the alphabet", QString::fromLatin1(pngOfSize(2000).toBase64()).replace(0, 1, u'é'), false },
        { "not a picture", QString::fromLatin1(QByteArray("just some text").toBase64()), false },
        { "empty", QString(), false },
        // A small file may hold a huge picture: the pixels are counted first.
        { "7000 × 7000 pixels", QString::fromLatin1(blankPng(7000, 7000).toBase64()), false },
        { "6000 × 6000 pixels", QString::fromLatin1(blankPng(6000, 6000).toBase64()), true },
        // PNG is asked for; a JPEG is taken too, no other format.
        { "a JPEG", QString::fromLatin1(encoded("JPEG").toBase64()), true },
        { "a BMP", QString::fromLatin1(encoded("BMP").toBase64()), false },
        { "an SVG", QString::fromLatin1(svgPulling(QStringLiteral("/nonexistent.png")).toBase64()), false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PDFSigner::signatureImage(QStringView(c.text)).has_value(), c.readable) << c.name;
    }
}

TEST(SignPDF, StampsUprightOnEveryRotationAndCropBox)
{
    TempDir dir;
    // Off centre and with unequal sides, so a stamp that is turned, mirrored or measured along the
    // wrong side misses the area examined below.
    const NormalizedRect place { 0.1, 0.2, 0.4, 0.15 };
    // -90 and 450 are the same turns as 270 and 90, written outside the usual range; both must be
    // brought into it before the stamp is placed.
    for (int rotate : { 0, 90, 180, 270, -90, 450 }) {
        const QString source = dir.filePath(QStringLiteral("turned%1.pdf").arg(rotate));
        // The crop box starts at 50, 60 instead of the origin, so a stamp placed by the media box
        // would land in the wrong spot. It shows 512 by 700 points, which is 1024 by 1400 pixels
        // here.
        ostrel::test::makeRawPdf(source,
                                 { { QStringLiteral("0 0 612 792"), QStringLiteral("50 60 562 760"), rotate, {} } });
        const auto outcome = runAction(signAction(),
                                       { QUrl::fromLocalFile(source) },
                                       withOptions(signOptions(QStringLiteral("0:") + place.string())));
        ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
        const QImage page = rendered(outcome.result->outputs.first().toLocalFile(), 0);
        ASSERT_FALSE(page.isNull());
        // In C++ the remainder of a negative number is negative: -90 % 180 is -90. Adding 180 and
        // taking the remainder again gives 90, so -90 counts as a quarter turn as 90, 270 and 450
        // do.
        const bool quarter = ((rotate % 180) + 180) % 180 == 90;
        EXPECT_EQ(page.size(), quarter ? QSize(1400, 1024) : QSize(1024, 1400)) << rotate;
        // The fractions are of the page as shown, so the width 0.4 is about 410 pixels upright and
        // 560 on a quarter turn. Three pixels come off each side to leave out edges blurred by
        // rounding and smoothing.
        const QRect stamp = place.pixelRect(page.width(), page.height()).adjusted(3, 3, -3, -3);
        EXPECT_TRUE(ostrel::test::showsUprightMarker(page.copy(stamp))) << rotate;
        // Nothing anywhere else.
        EXPECT_EQ(page.pixelColor(page.width() - 20, page.height() - 20), QColor(Qt::white)) << rotate;
    }

    // The placement lands on the unrotated page where the shown page has it:
    // the shown top-left of a quarter-turned page is its bottom-left.
    EXPECT_EQ(PDFSigner::pageRect(90, { 0, 0, 0.3, 0.1 }, QRectF(0, 0, 612, 792)), QRectF(0, 0, 61.2, 237.6));
    // Placements count down from the top, PDF coordinates up from the bottom. A quarter of 800 is
    // 200 high, so the lower edge is 20 + 800 - 200 = 620; the left edge is the box's own 10.
    EXPECT_EQ(PDFSigner::pageRect(0, { 0, 0, 0.5, 0.25 }, QRectF(10, 20, 600, 800)), QRectF(10, 620, 300, 200));
}

TEST(SignPDF, EachPageOnceWithOnePictureForTheDocument)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("five.pdf"));
    ostrel::test::makePdf(source,
                          { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four"),
                            QStringLiteral("five") });
    // The pages are out of order, page 1 comes twice and page 9 does not exist. The missing page
    // is passed over and the others are still stamped; a request with nothing but missing pages is
    // refused, as a later test shows.
    const auto outcome = runAction(signAction(),
                                   { QUrl::fromLocalFile(source) },
                                   withOptions(signOptions(QStringLiteral("4:0.1,0.1,0.3,0.1;1:0.1,0.1,0.3,0.1;"
                                                                          "1:0.5,0.8,0.3,0.1;9:0.1,0.1,0.3,0.1"))));
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    const QString output = outcome.result->outputs.first().toLocalFile();
    EXPECT_EQ(QFileInfo(output).fileName(), u"five-signed.pdf");
    EXPECT_EQ(qpdfCheck(output), QString());
    // Compared as a whole list, so one more progress report, or one fewer, fails as surely as a
    // wrong value.
    EXPECT_EQ(outcome.progress, (QList<double> { 0.1, 1.0 }));

    const QList<PageFacts> facts = pageFacts(output);
    ASSERT_EQ(facts.size(), 5);
    // Pages without a placement must not get the picture in their resources either, not just leave
    // it undrawn.
    for (int i : { 0, 2, 3 }) {
        EXPECT_EQ(facts[i].stampDraws, 0) << i;
        EXPECT_TRUE(facts[i].imageObject.isEmpty()) << i;
    }
    // Page 2 (index 1): two stamps in one pass, its contents wrapped once.
    EXPECT_EQ(facts[1].contentStreams, 3);
    EXPECT_EQ(facts[1].stampDraws, 2);
    // Three streams here with one stamp and three on the page with two: the number of streams does
    // not grow with the stamps.
    EXPECT_EQ(facts[4].contentStreams, 3);
    EXPECT_EQ(facts[4].stampDraws, 1);
    // Checked first because two empty names would also be equal, and the next comparison would
    // then pass with no picture at all.
    EXPECT_FALSE(facts[1].imageObject.isEmpty());
    // The same object on both pages means the picture is stored once, however many pages show it.
    EXPECT_EQ(facts[1].imageObject, facts[4].imageObject);

    // The text of every page is still there.
    const std::unique_ptr<Poppler::Document> signedDocument = Poppler::Document::load(output);
    ASSERT_TRUE(signedDocument);
    EXPECT_EQ(signedDocument->page(3)->text(QRectF()).trimmed(), u"four");
}

TEST(SignPDF, KeepsLinksFieldsAnnotationsAndBoxes)
{
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("contract.pdf"));
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (Contract) Tj ET";
    // The objects are referred to by their place in this list, counted from 1: the page is 3, its
    // content 5 and the three annotations 6 to 8. Inserting one in the middle means renumbering
    // the references.
    ostrel::test::writePdfObjects(
        source,
        {
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /DR << /Font << /F1 4 0 R >> >> >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [10 20 600 780] /TrimBox [30 40 580 760]"
            " /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R /Annots [6 0 R 7 0 R 8 0 R] >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Samira) /DA (/F1 10 Tf 0 g) /Rect [72 600 272 620] /P 3 0 R /F 4 >>",
            "<< /Type /Annot /Subtype /Link /Rect [72 500 200 520] /Border [0 0 0]"
            " /A << /S /URI /URI (https://example.com/terms) >> >>",
            "<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /Contents (Check this) >>",
        });
    // On the shown 590 by 760 points this stamp runs from about 149 to 210 points up the page,
    // clear of the annotations, which begin at 300.
    const auto outcome
        = runAction(signAction(), { QUrl::fromLocalFile(source) }, withOptions(signOptions(QStringLiteral("0:0.1,0.75,0.3,0.08"))));
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    const QString output = outcome.result->outputs.first().toLocalFile();
    EXPECT_EQ(qpdfCheck(output), QString());

    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(output);
    ASSERT_TRUE(document);
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    QStringList kinds;
    for (const auto &annotation : page->annotations()) {
        kinds.append(QString::number(annotation->subType()));
    }
    // The form field, the link and the note. A signature added as an annotation instead of page
    // content would make it four.
    EXPECT_EQ(kinds.size(), 3);
    bool linkKept = false;
    for (const auto &link : page->links()) {
        // Links of other kinds give null here and are passed over. The result is that of the last
        // web link, which is enough as the page has one.
        if (const auto *browse = dynamic_cast<const Poppler::LinkBrowse *>(link.get())) {
            linkKept = browse->url() == u"https://example.com/terms";
        }
    }
    EXPECT_TRUE(linkKept);
    const auto fields = page->formFields();
    // Stops the test when the number is wrong, since taking the front of an empty list is
    // undefined.
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields.front()->fullyQualifiedName(), u"name");
    EXPECT_TRUE(page->text(QRectF()).startsWith(u"Contract"));

    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    QPDFPageObjectHelper signedPage = QPDFPageDocumentHelper(pdf).getAllPages().front();
    // unparse writes arrays in qpdf's own spacing, so the expected text has blanks inside the
    // brackets that the source above does not.
    EXPECT_EQ(signedPage.getObjectHandle().getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
    EXPECT_EQ(signedPage.getObjectHandle().getKey("/CropBox").unparse(), "[ 10 20 600 780 ]");
    EXPECT_EQ(signedPage.getObjectHandle().getKey("/TrimBox").unparse(), "[ 30 40 580 760 ]");
    EXPECT_TRUE(pdf.getRoot().getKey("/AcroForm").getKey("/Fields").isArray());
}

TEST(SignPDF, RefusalsWriteNothing)
{
    TempDir dir;
    const QString plain = dir.filePath(QStringLiteral("report.pdf"));
    ostrel::test::makePdf(plain, { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") });
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ostrel::test::encryptPdf(plain, locked, { QStringLiteral("secret"), QStringLiteral("owner"), true });
    const QString noCopy = dir.filePath(QStringLiteral("nocopy.pdf"));
    ostrel::test::encryptPdf(plain, noCopy, { QString(), QStringLiteral("owner"), false });
    const QString garbage = dir.write(QStringLiteral("garbage.pdf"), "%PDF-1.4 nothing else");
    // A picture of the user's that an SVG signature would carry into the
    // signed copy.
    QImage secret(300, 100, QImage::Format_RGB32);
    secret.fill(Qt::red);
    const QString secretPath = dir.filePath(QStringLiteral("private/secret.png"));
    // QImage does not create missing directories, so the folder has to exist before the picture is
    // saved.
    QDir(dir.path()).mkpath(QStringLiteral("private"));
    ASSERT_TRUE(secret.save(secretPath));
    // Taken after the inputs are written, so that they do not count as new. Hidden files are
    // included to catch a temporary file left behind; the listing does not go into subfolders.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    // Options that would sign a readable file, so the cases that use them can be refused for their
    // file alone.
    const ActionOptions good = signOptions(QStringLiteral("0:0.1,0.1,0.3,0.1"));
    // Trouble in the options ends as nothing to do, trouble with the file as locked or unreadable
    // with the file's name in the error. A file that forbids copying is reported the same way as a
    // locked one.
    const struct {
        const char *name;
        QString file;
        ActionOptions options;
        ActionError error;
    } cases[] = {
        { "page 9 of 3", plain, signOptions(QStringLiteral("9:0.1,0.1,0.3,0.1")), ActionError::nothingToDo() },
        { "no placements", plain, signOptions(QString()), ActionError::nothingToDo() },
        { "no signature", plain, { { QStringLiteral("placements"), QStringLiteral("0:0.1,0.1,0.3,0.1") } },
          ActionError::nothingToDo() },
        { "a signature that is not a picture",
          plain,
          { { QStringLiteral("signature"), QStringLiteral("aGVsbG8=") },
            { QStringLiteral("placements"), QStringLiteral("0:0.1,0.1,0.3,0.1") } },
          ActionError::nothingToDo() },
        { "an SVG signature",
          plain,
          { { QStringLiteral("signature"), QString::fromLatin1(svgPulling(secretPath).toBase64()) },
            { QStringLiteral("placements"), QStringLiteral("0:0.1,0.1,0.3,0.1") } },
          ActionError::nothingToDo() },
        { "locked", locked, good, ActionError::locked(QStringLiteral("locked.pdf")) },
        { "copying forbidden", noCopy, good, ActionError::locked(QStringLiteral("nocopy.pdf")) },
        { "damaged", garbage, good, ActionError::cannotRead(QStringLiteral("garbage.pdf")) },
    };
    for (const auto &c : cases) {
        const auto outcome = runAction(signAction(), { QUrl::fromLocalFile(c.file) }, withOptions(c.options));
        ASSERT_FALSE(outcome.result) << c.name;
        EXPECT_EQ(outcome.actionError(), c.error) << c.name;
    }
    // Compared once after all cases: neither a signed copy nor a partial file may remain from any
    // of them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    // With no file at all the valid options do not matter: the input itself is refused.
    EXPECT_TRUE(ostrel::actions::actionErrorOf(runAction(signAction(), {}, withOptions(good)).error)
                == ActionError::unsupportedInput());
}

TEST(SignPDF, OneDroppedPDFOnlyAndTheNextFreeName)
{
    TempDir dir;
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    ostrel::test::makePdf(report, { QStringLiteral("one") });
    const QString other = dir.filePath(QStringLiteral("other.pdf"));
    ostrel::test::makePdf(other, { QStringLiteral("one") });
    // One action object serves both runs below, so it must not carry anything over from the first
    // to the second.
    const SignPDFAction action = signAction();
    EXPECT_EQ(action.interaction(), ostrel::actions::ActionInteraction::editor(ostrel::actions::EditorKind::sign));
    EXPECT_TRUE(action.accepts(ActionInput({ QUrl::fromLocalFile(report) })));
    // Two PDFs are refused although each would be accepted alone, because the editor works on a
    // single document.
    EXPECT_FALSE(action.accepts(ActionInput({ QUrl::fromLocalFile(report), QUrl::fromLocalFile(other) })));
    EXPECT_FALSE(action.accepts(ActionInput({ dir.url(QStringLiteral("photo.png")) })));

    const ActionOptions options = signOptions(QStringLiteral("0:0.1,0.1,0.3,0.1"));
    const auto first = runAction(action, { QUrl::fromLocalFile(report) }, withOptions(options));
    // Has to follow the first run, whose output now holds the plain name. The source is unchanged
    // and still called report.pdf, so the name is built from the same base again.
    const auto second = runAction(action, { QUrl::fromLocalFile(report) }, withOptions(options));
    ASSERT_TRUE(first.result && second.result);
    EXPECT_EQ(QFileInfo(first.result->outputs.first().toLocalFile()).fileName(), u"report-signed.pdf");
    // The first copy has no number, so counting starts at 2, after a space and before the
    // extension.
    EXPECT_EQ(QFileInfo(second.result->outputs.first().toLocalFile()).fileName(), u"report-signed 2.pdf");
}
