// Documents built to attack the conversion: link addresses that would write
// PDF objects of their own, pictures that would carry the user's other files
// into the output, and names that are not UTF-8.

#include "actions/actionerror.h"
#include "documentfixtures.h"
#include "documents/documentconvertaction.h"
#include "documents/documentformat.h"
#include "documents/officeconversion.h"
#include "foundation/localpath.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

using namespace ostrel;
using actions::ActionInput;
using documents::DocumentConvertAction;
using documents::DocumentFormat;
using foundation::LocalPath;

namespace
{

// Runs the real conversion action on one local file and returns its first output. value(0) yields
// an empty URL when there is no output, so a failed conversion shows up in the caller's checks and
// not as an out-of-range access.
QUrl convert(const DocumentFormat &target, const QString &source)
{
    const DocumentConvertAction action(target, documents::OfficeConversion::isInstalled());
    const actions::ActionContext context {
        actions::OutputPlanner(std::nullopt, QUrl::fromLocalFile(QDir::tempPath())), {}, {}
    };
    const auto result = action.run(ActionInput({ LocalPath::url(source) }), {}, context);
    return result.outputs.value(0);
}

// What a PDF holds that can act: its link addresses, and whether anything
// would run a script or start a program.
struct PdfActions {
    // Addresses are kept in the order the objects are visited, repeats included, so a test sorts
    // them before comparing.
    QStringList uris;
    bool scripts = false;
    // Counts image streams, not places where a picture is shown. One picture drawn twice from the
    // same stream counts once, and a separate transparency mask would count as well.
    int pictures = 0;
};

// Searches one object and the values nested directly in it. Indirect values are passed over
// because actionsOf hands in each of those separately: following them here would count things
// twice and could loop forever, as PDF objects may refer back to their parents.
void inspect(QPDFObjectHandle object, PdfActions &found)
{
    if (object.isArray()) {
        for (int i = 0; i < object.getArrayNItems(); ++i) {
            QPDFObjectHandle item = object.getArrayItem(i);
            if (!item.isIndirect()) {
                inspect(item, found);
            }
        }
        return;
    }
    // Streams are handled before dictionaries because qpdf does not report a stream as a
    // dictionary; its entries have to be reached through getDict().
    if (object.isStream()) {
        QPDFObjectHandle dict = object.getDict();
        if (dict.getKey("/Subtype").isNameAndEquals("/Image")) {
            ++found.pictures;
        }
        inspect(dict, found);
        return;
    }
    if (!object.isDictionary()) {
        return;
    }
    // The /S entry names the kind of action. For a web link it holds the name /URI, and the
    // address is in a key also called /URI, which is read only if it is a string.
    QPDFObjectHandle type = object.getKey("/S");
    if (type.isNameAndEquals("/URI") && object.getKey("/URI").isString()) {
        found.uris.append(QString::fromStdString(object.getKey("/URI").getStringValue()));
    }
    // A /JS key is enough by itself, so a script is noticed even when the action's type says
    // something else.
    if (type.isNameAndEquals("/JavaScript") || type.isNameAndEquals("/Launch") || object.hasKey("/JS")) {
        found.scripts = true;
    }
    for (const std::string &key : object.getKeys()) {
        QPDFObjectHandle value = object.getKey(key);
        if (!value.isIndirect()) {
            inspect(value, found);
        }
    }
}

// Goes through the parsed objects and not the raw bytes, since a PDF can keep its dictionaries in
// compressed object streams where a text search would miss them.
PdfActions actionsOf(const QString &path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    const QByteArray name = LocalPath::bytes(path);
    pdf.processFile(name.constData());
    PdfActions found;
    for (QPDFObjectHandle &object : pdf.getAllObjects()) {
        inspect(object, found);
    }
    return found;
}

// A failed ASSERT leaves this function only, not the test that called it; the failure is still
// recorded.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

// Checks both the addresses that reach the PDF and the page text. Script, local file, anchor and
// FTP links are missing from the expected lists, so one of them turning up fails the comparison
// just as a lost web link would.
TEST(HostileDocuments, LinkAddressesCannotWritePdfObjects)
{
    test::TempDir dir;
    const QString html = dir.filePath(QStringLiteral("links.html"));
    // A PDF string is enclosed in parentheses. Written as it is, the first ")" of this address
    // would end the string, and the rest would be read as further dictionary entries with an
    // action of their own. The expected form has ")" as %29 and "(" as %28, which keeps it one
    // string.
    writeFile(html,
        "<html><body>"
        "<p><a href=\"http://e.com/x)/S/JavaScript/JS(app.alert(7))/Foo(\">injected</a></p>"
        "<p><a href=\"javascript:app.alert(1)\">script</a> <a href=\"file:///etc/passwd\">file</a> "
        "<a href=\"#top\">anchor</a></p>"
        "</body></html>");
    const QString markdown = dir.filePath(QStringLiteral("links.md"));
    // The opening parenthesis has no partner, so the address is a case of its own: it must arrive
    // as "a%28b".
    writeFile(markdown, "See [the site](https://e.com/a(b) and [mail](mailto:someone@e.com) and [x](ftp://e.com/x).\n");

    const struct {
        QString source;
        QStringList uris;
    } cases[] = {
        { html, { QStringLiteral("http://e.com/x%29/S/JavaScript/JS%28app.alert%287%29%29/Foo%28") } },
        { markdown, { QStringLiteral("https://e.com/a%28b"), QStringLiteral("mailto:someone@e.com") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const QString pdf = LocalPath::ofUrl(convert(DocumentFormat::pdf(), c.source));
        const PdfActions found = actionsOf(pdf); // a corrupt file throws here
        EXPECT_FALSE(found.scripts);
        QStringList uris = found.uris;
        // The order of objects in a PDF need not follow the order of links on the page, so both
        // lists are sorted first.
        uris.sort();
        QStringList expected = c.uris;
        expected.sort();
        EXPECT_EQ(uris, expected);
        // The visible words of the link have to remain even where its address was changed.
        EXPECT_TRUE(
            test::pdfText(pdf).contains(c.source == html ? QStringLiteral("injected") : QStringLiteral("the site")));
    }
}

// Refers to the same outside picture in several ways and counts how many pictures arrive in each
// output format. The count is enough, because the permitted pictures are known for each source.
TEST(HostileDocuments, OnlyPicturesBesideTheSourceComeAlong)
{
    test::TempDir dir;
    // The user's own files elsewhere, and one reached through a link inside
    // the source's folder.
    const QString secret = dir.filePath(QStringLiteral("private/secret.png"));
    dir.write(QStringLiteral("private/secret.png"), test::pngBytes(30, 30));
    const QString docs = dir.mkdir(QStringLiteral("docs"));
    dir.write(QStringLiteral("docs/pic.png"), test::pngBytes(20, 10));
    dir.write(QStringLiteral("docs/sub/inner.png"), test::pngBytes(10, 10));
    // The link's own path lies inside the source's folder while its target does not, so looking at
    // the path alone would let it through.
    ASSERT_TRUE(QFile::link(secret, docs + QStringLiteral("/planted.png")));
    const QByteArray secretUrl = QUrl::fromLocalFile(secret).toEncoded();

    const QString html = docs + QStringLiteral("/page.html");
    // Two references may succeed, pic.png and sub/inner.png. The others reach the outside picture
    // by file URL, by absolute path, through the parent folder, through the planted link and as a
    // table background.
    writeFile(html,
        "<html><body><p>Pictures</p>"
        "<img src=\"pic.png\"><img src=\"sub/inner.png\">"
        "<img src=\""
            + secretUrl + "\"><img src=\"" + secret.toUtf8()
            + "\">"
              "<img src=\"../private/secret.png\"><img src=\"planted.png\">"
              "<table background=\""
            + secretUrl
            + "\"><tr><td>cell</td></tr></table>"
              "</body></html>");
    const QString markdown = docs + QStringLiteral("/notes.md");
    writeFile(markdown,
        "Pictures\n\n![ok](pic.png) ![abs](" + secret.toUtf8() + ") ![url](" + secretUrl
            + ") ![up](../private/secret.png)\n");

    // PDF is tested on every machine; the other formats are added only where the office is
    // installed.
    QList<DocumentFormat> targets { DocumentFormat::pdf() };
    if (documents::OfficeConversion::isInstalled()) {
        targets += { DocumentFormat::docx(), DocumentFormat::odt(), DocumentFormat::rtf() };
    }
    for (const QString &source : { html, markdown }) {
        // The page has two permitted pictures and the Markdown file has one, pic.png.
        const int expected = source == html ? 2 : 1;
        for (const DocumentFormat &target : targets) {
            SCOPED_TRACE(QString(source + QStringLiteral(" -> ") + target.id()).toStdString());
            const QString output = LocalPath::ofUrl(convert(target, source));
            int pictures = 0;
            if (target.id() == u"pdf") {
                pictures = actionsOf(output).pictures;
            } else if (target.id() == u"rtf") {
                pictures = int(test::readAll(output).count("\\pngblip")); // each also has a metafile form
            } else {
                // DOCX and ODT are ZIP archives that keep their pictures in a folder of their own.
                // An entry for that folder itself ends in "/" and is left out of the count.
                const auto parts = test::readArchive(output);
                const QByteArray folder = target.id() == u"docx" ? "word/media/" : "Pictures/";
                pictures = int(std::count_if(parts.keyBegin(), parts.keyEnd(), [&](const QByteArray &name) {
                    return name.startsWith(folder) && !name.endsWith('/');
                }));
            }
            EXPECT_EQ(pictures, expected);
            QFile::remove(output);
        }
    }
}

// Script and file addresses are no links in the office formats; web and mail
// addresses stay links. Each format is read back from its file.
TEST(HostileDocuments, OnlyWebAndMailAddressesBecomeLinks)
{
    test::TempDir dir;
    const QString html = dir.filePath(QStringLiteral("links.html"));
    // The second script address has a leading space and mixed case, so a plain comparison with the
    // start of the address would not recognise it.
    writeFile(html,
        "<html><body><p><a href=\"javascript:alert(document.cookie)\">script</a> "
        "<a href=\" JavaScript:alert(2)\">spaced</a> <a href=\"file:///etc/passwd\">file</a> "
        "<a href=\"https://e.com/page\">web</a> <a href=\"mailto:someone@e.com\">mail</a></p></body></html>");

    if (!documents::OfficeConversion::isInstalled()) {
        GTEST_SKIP() << "the office is not installed";
    }
    const struct {
        DocumentFormat target;
        bool zipped;
    } cases[] = {
        { DocumentFormat::docx(), true },
        { DocumentFormat::odt(), true },
        { DocumentFormat::rtf(), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.id().toStdString());
        const QString output = LocalPath::ofUrl(convert(c.target, html));
        // Every part of the file: relationships, content and fields alike.
        QByteArray written;
        // The parts are joined in unpacked form because the text inside a ZIP is normally
        // compressed and would not be found in the raw file.
        if (c.zipped) {
            for (const QByteArray &part : test::readArchive(output)) {
                written += part;
            }
        } else {
            QFile file(output);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            written = file.readAll();
        }
        // The two checks that something is absent would pass on empty data.
        ASSERT_FALSE(written.isEmpty());
        // Lower-casing finds the mixed-case spelling too. The visible words "script" and "file" do
        // not disturb these checks, as neither contains "javascript" or "file:".
        EXPECT_FALSE(written.toLower().contains("javascript")) << written.constData();
        EXPECT_FALSE(written.contains("file:")) << written.constData();
        EXPECT_TRUE(written.contains("https://e.com/page")) << written.constData();
        EXPECT_TRUE(written.contains("mailto:someone@e.com")) << written.constData();
        QFile::remove(output);
    }
}

// A Word document that links a picture on the user's disk by its address
// keeps only the picture it holds itself.
TEST(HostileDocuments, OfficeDocumentsDoNotFetchLinkedLocalPictures)
{
    if (!documents::OfficeConversion::isInstalled()) {
        GTEST_SKIP() << "the office is not installed";
    }
    test::TempDir dir;
    dir.write(QStringLiteral("private/secret.png"), test::pngBytes(30, 30));
    const QString docx = dir.filePath(QStringLiteral("docs/linked.docx"));
    dir.mkdir(QStringLiteral("docs"));
    // With an address given, makeDocx writes two pictures, one embedded and one linked, so a count
    // of 2 below would mean the linked file had been read.
    test::makeDocx(docx, QUrl::fromLocalFile(dir.filePath(QStringLiteral("private/secret.png"))).toString());
    const QString pdf = LocalPath::ofUrl(convert(DocumentFormat::pdf(), docx));
    EXPECT_EQ(actionsOf(pdf).pictures, 1);
    // The ODT result is checked as well, because there a picture would be stored as an entry of
    // its own.
    const auto parts = test::readArchive(LocalPath::ofUrl(convert(DocumentFormat::odt(), docx)));
    EXPECT_EQ(std::count_if(parts.keyBegin(),
                  parts.keyEnd(),
                  [](const QByteArray &name) { return name.startsWith("Pictures/") && !name.endsWith('/'); }),
        1);
}

// Follows a folder and file name in an old 8-bit encoding through the whole conversion: reading
// the source, naming the output and reading the PDF back.
TEST(HostileDocuments, NamesThatAreNotUtf8Convert)
{
    test::TempDir dir;
    // The bytes e9 and e0 stand alone here and so do not form valid UTF-8. The path is joined as
    // bytes before it becomes a QString.
    const QString folder = LocalPath::fromBytes(QFile::encodeName(dir.path()) + "/d\xe9j\xe0");
    const QString source = folder + LocalPath::fromBytes("/caf\xe9.md");
    // Calls the system directly so that exactly these bytes become the folder's name.
    ASSERT_EQ(::mkdir(LocalPath::bytes(folder).constData(), 0755), 0);
    {
        QFile file;
        // The file is opened by its byte name and then handed to QFile, which closes it at the end
        // of the block. The contents are thus complete on disk before the conversion starts.
        ASSERT_TRUE(file.open(
            ::fopen(LocalPath::bytes(source).constData(), "w"), QIODevice::WriteOnly, QFile::AutoCloseHandle));
        file.write("# Caf\xc3\xa9\n\nText of an old disk.\n");
    }
    const QUrl output = convert(DocumentFormat::pdf(), source);
    // Compares bytes, since what matters is that the name is unchanged except for its suffix. A
    // replacement character in place of e9 or e0 would show here.
    EXPECT_EQ(LocalPath::bytes(LocalPath::ofUrl(output)), QFile::encodeName(dir.path()) + "/d\xe9j\xe0/caf\xe9.pdf");
    EXPECT_TRUE(test::pdfText(LocalPath::ofUrl(output)).contains(QStringLiteral("Text of an old disk")));
}
