/*
 * Builds small sample documents and archives on disk, and turns files back into text or maps that
 * a test can compare. The makers join the shared sample texts with a format's markup. Single-file
 * formats end in writeFile, while DOCX and ODT hand their parts to writeArchive, which drives
 * libarchive. The readers go the other way and reduce an archive, a PDF, RTF or markup to names,
 * flags or plain text. A failed libarchive step that passes through check throws, as does an
 * output file that cannot be opened, whereas pdfText answers an unreadable PDF with an empty
 * string.
 */
#include "documentfixtures.h"

#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>
#include <poppler-qt6.h>

#include <cctype>
#include <locale.h>
#include <memory>
#include <stdexcept>

namespace ostrel::test {
namespace {

// Turns a libarchive status into an exception. Its failure codes are negative and ARCHIVE_WARN is
// the mildest that counts as a warning, so success and warnings pass while ARCHIVE_FAILED and
// ARCHIVE_FATAL, which lie below it, throw.
void check(int status, archive *a)
{
    if (status < ARCHIVE_WARN) {
        // The error string may be null when libarchive recorded no message, and std::runtime_error
        // must not be built from a null pointer, hence the fixed word.
        throw std::runtime_error(archive_error_string(a) ? archive_error_string(a) : "archive");
    }
}

// Replaces whatever the file held before. The QFile is closed as it leaves scope, so its buffer
// has been flushed when the caller goes on to open the path.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write fixture");
    }
    file.write(data);
}

// Brings text taken from a PDF to a form that can be compared with the sample strings. A PDF may
// give back the shaped form of an Arabic letter; compatibility composition maps it to the plain
// one, for example U+FEE3 to U+0645.
QString normalisedPdfText(QString text)
{
    text = text.normalized(QString::NormalizationForm_KC);
    // The class covers the invisible left-to-right and right-to-left marks, embeddings, overrides
    // and isolates. Left in, they would break a substring search although the text looks the same.
    // The expression is static so that it is compiled once.
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    text.remove(marks);
    return text;
}

} // namespace

// Encodes a plain red picture in memory. The buffer writes straight into the byte array, so no
// temporary file is needed.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage of a given size holds uninitialised pixels; filling it makes the contents
    // predictable.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Names in the fixtures are UTF-8 whatever the test's locale.
class Utf8Names final {
public:
    // Switches the character type category for the calling thread alone, so other threads keep
    // their locale. If the system has no such locale, newlocale returns null and the object
    // changes nothing.
    Utf8Names()
        : m_locale(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))
    {
        if (m_locale) {
            m_previous = ::uselocale(m_locale);
        }
    }
    // The previous locale has to be back in place before this one is freed, because a locale that
    // a thread is still using must not be released.
    ~Utf8Names()
    {
        if (m_locale) {
            ::uselocale(m_previous);
            ::freelocale(m_locale);
        }
    }
    // A copy would restore and free the same locale a second time.
    Utf8Names(const Utf8Names &) = delete;
    Utf8Names &operator=(const Utf8Names &) = delete;

private:
    locale_t m_locale;
    // Holds a meaningful value only when m_locale is set, which is why the destructor tests
    // m_locale and not this field.
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

// Follows the order libarchive demands: format, then filter, then open, then a header and its data
// for each entry, then close. Entries are written in list order, which callers rely on where a
// format cares what comes first. Failures reported through check throw, and the smart pointers
// release the handles on that path too.
void writeArchive(const QString &path, const QString &format, const QList<ArchiveItem> &items, const QString &filter)
{
    // libarchive converts entry names by the thread's locale, so this has to live for the whole
    // write. Declared before the archive handle, it is also destroyed after it.
    const Utf8Names utf8;
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
    check(archive_write_set_format_by_name(a.get(), format.toUtf8().constData()), a.get());
    // With an empty filter the archive is written without an outer compression layer, as ZIP
    // needs, since it compresses inside its own entries.
    if (!filter.isEmpty()) {
        check(archive_write_add_filter_by_name(a.get(), filter.toUtf8().constData()), a.get());
    }
    check(archive_write_open_filename(a.get(), foundation::LocalPath::bytes(path).constData()), a.get());
    for (const ArchiveItem &item : items) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), &archive_entry_free);
        archive_entry_copy_pathname(e.get(), item.name.constData());
        // A constant time keeps the entry independent of the clock.
        archive_entry_set_mtime(e.get(), 1700000000, 0);
        switch (item.type) {
        case ArchiveItem::Type::file:
            archive_entry_set_filetype(e.get(), AE_IFREG);
            archive_entry_set_perm(e.get(), 0644);
            // The size belongs in the header, so it is set before archive_write_header and has to
            // equal the number of bytes written afterwards.
            archive_entry_set_size(e.get(), item.data.size());
            break;
        case ArchiveItem::Type::folder:
            archive_entry_set_filetype(e.get(), AE_IFDIR);
            archive_entry_set_perm(e.get(), 0755);
            archive_entry_set_size(e.get(), 0);
            break;
        case ArchiveItem::Type::symlink:
            archive_entry_set_filetype(e.get(), AE_IFLNK);
            archive_entry_set_perm(e.get(), 0777);
            // The target travels in the entry's metadata, so nothing is written as data and the
            // size stays 0. It need not exist.
            archive_entry_copy_symlink(e.get(), item.target.constData());
            archive_entry_set_size(e.get(), 0);
            break;
        case ArchiveItem::Type::hardlink:
            // A hard link is a regular file entry that names another entry in place of having
            // contents. With size 0 a reader finds no data of its own behind it.
            archive_entry_set_filetype(e.get(), AE_IFREG);
            archive_entry_set_perm(e.get(), 0644);
            archive_entry_copy_hardlink(e.get(), item.target.constData());
            archive_entry_set_size(e.get(), 0);
            break;
        case ArchiveItem::Type::device:
            // This merely describes a device inside the archive. No device node is created on
            // disk, so the test needs no special rights.
            archive_entry_set_filetype(e.get(), AE_IFCHR);
            archive_entry_set_perm(e.get(), 0666);
            archive_entry_set_rdevmajor(e.get(), 1);
            archive_entry_set_rdevminor(e.get(), 3);
            archive_entry_set_size(e.get(), 0);
            break;
        }
        // Comes after the switch because it overrides the usual permissions set there. Zero is a
        // real value meaning no access at all, so only a negative number keeps the default: a
        // folder with -1 stays at 0755, while one with 0700 gets 0700.
        if (item.permissions >= 0) {
            archive_entry_set_perm(e.get(), static_cast<mode_t>(item.permissions));
        }
        check(archive_write_header(a.get(), e.get()), a.get());
        // Data given for a folder, link or device is ignored, and an empty file consists of its
        // header alone.
        if (item.type == ArchiveItem::Type::file && !item.data.isEmpty()) {
            archive_write_data(a.get(), item.data.constData(), static_cast<size_t>(item.data.size()));
        }
    }
    // Closing writes the end of the archive, such as the central directory of a ZIP. Freeing the
    // handle would close it as well, but the deleter drops the status, so the explicit call is
    // what lets a late failure be noticed.
    check(archive_write_close(a.get()), a.get());
}

// Collects the entries in a map, so they come out sorted by name and not in archive order. When a
// name occurs twice, the later entry replaces the earlier one.
QMap<QByteArray, QByteArray> readArchive(const QString &path)
{
    const Utf8Names utf8;
    QMap<QByteArray, QByteArray> entries;
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), &archive_read_free);
    // Filters and formats have to be enabled before opening, since libarchive then recognises them
    // from the contents and not from the file's suffix. Its "raw" format is not part of the full
    // set enabled here.
    archive_read_support_filter_all(a.get());
    archive_read_support_format_all(a.get());
    check(archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 1 << 16), a.get());
    archive_entry *e = nullptr;
    while (archive_read_next_header(a.get(), &e) == ARCHIVE_OK) {
        // Gives null when the name cannot be expressed in UTF-8; the bytes stored in the archive
        // then serve as the key.
        const char *utf8 = archive_entry_pathname_utf8(e);
        QByteArray name = utf8 ? QByteArray(utf8) : QByteArray(archive_entry_pathname(e));
        // Some formats store a folder's name with a slash and others without. Adding it where it
        // is missing gives both the same key, so "docs" and "docs/" are both found as "docs/".
        if (archive_entry_filetype(e) == AE_IFDIR && !name.endsWith('/')) {
            name += '/';
        }
        QByteArray data;
        char buffer[65536];
        la_ssize_t n = 0;
        // An entry larger than the buffer arrives in pieces: 150000 bytes come as 65536, 65536 and
        // 18928, and the next read returns 0 and ends the loop.
        while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) {
            data.append(buffer, static_cast<qsizetype>(n));
        }
        // A symbolic link is represented by its target, so a test can compare it like the contents
        // of a file.
        if (archive_entry_filetype(e) == AE_IFLNK) {
            data = archive_entry_symlink(e);
        }
        entries.insert(name, data);
    }
    return entries;
}

// Reads the ZIP bytes directly, because the flags are a detail of the local headers that
// readArchive does not pass on. The central directory uses a different signature and is therefore
// not matched.
QMap<QByteArray, quint16> zipFlags(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray data = file.readAll();
    QMap<QByteArray, quint16> flags;
    qsizetype at = 0;
    // The fixed part of a local header is 30 bytes long. Requiring it to fit keeps the
    // fixed-offset reads below inside the data.
    while ((at = data.indexOf(QByteArray("PK\x03\x04", 4), at)) >= 0 && at + 30 <= data.size()) {
        // ZIP numbers are little-endian: the bytes 00 08 give 0 | (8 << 8) = 2048. Going through
        // quint8 keeps a byte above 127 from being sign-extended where char is signed.
        const auto u16 = [&](qsizetype offset) {
            return static_cast<quint16>(static_cast<quint8>(data[at + offset])
                                        | (static_cast<quint8>(data[at + offset + 1]) << 8));
        };
        // The name length is at offset 26, the flags are at offset 6, and the name itself follows
        // the fixed 30 bytes.
        const quint16 nameLength = u16(26);
        flags.insert(data.mid(at + 30, nameLength), u16(6));
        // Continues after the name, so the same header is not found again. For "mimetype", 8 bytes
        // long, the search resumes 38 bytes further on and runs over the extra field and contents
        // to the next signature.
        at += 30 + nameLength;
    }
    return flags;
}

// Puts the two cell texts on one line with a space between them, which is the nearest plain text
// has to a table row.
void makeText(const QString &path)
{
    writeFile(path, (sampleLatin + u'\n' + sampleArabic + u'\n' + sampleCellOne + u' ' + sampleCellTwo + u'\n').toUtf8());
}

// The picture is referred to by a relative name, so it has to lie in the same folder. Fixtures
// made in one folder share this pic.png, each call rewriting it with the same picture.
void makeMarkdown(const QString &path)
{
    writeFile(path, (u"# " + sampleLatin + u"\n\n" + sampleArabic + u"\n\n![pic](pic.png)\n").toUtf8());
    writeFile(QFileInfo(path).dir().filePath(QStringLiteral("pic.png")), pngBytes());
}

// Writes one paragraph pair, a table and a local picture, and adds remote references only when an
// address is given.
void makeHtml(const QString &path, const QString &remoteAddress)
{
    QString remote;
    if (!remoteAddress.isEmpty()) {
        // Covers three separate ways a page can load something: a stylesheet, an image and a CSS
        // background. Each has its own file name, so requests for them can be told apart. The
        // slash is added here, so the address is passed without one at its end.
        remote = QStringLiteral("<link rel=\"stylesheet\" href=\"") + remoteAddress + u"/style.css\">"
            + u"<p><img src=\"" + remoteAddress + u"/remote.png\"></p>"
            + u"<p style=\"background-image:url(" + remoteAddress + u"/back.png)\">x</p>";
    }
    // The shown size equals the default size of pngBytes, so the picture is not scaled.
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>")
        + u"<h1>" + sampleLatin + u"</h1><p dir=\"rtl\">" + sampleArabic + u"</p>"
        + u"<table border=\"1\"><tr><td>" + sampleCellOne + u"</td><td>" + sampleCellTwo + u"</td></tr></table>"
        + u"<p><img src=\"pic.png\" width=\"40\" height=\"30\"></p>" + remote + u"</body></html>";
    writeFile(path, html.toUtf8());
    writeFile(QFileInfo(path).dir().filePath(QStringLiteral("pic.png")), pngBytes());
}

// Assembles the smallest set of parts that forms a Word document: content types, package
// relationships, document relationships, the body and the picture. The parts refer to each other
// by path and by relationship id, so renaming one means changing the others.
void makeDocx(const QString &path, const QString &remotePicture)
{
    const QByteArray types
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Default Extension=\"png\" ContentType=\"image/png\"/>"
          "<Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
          "</Types>";
    const QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" "
                            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                            "Target=\"word/document.xml\"/></Relationships>";
    // Targets are relative to the folder of the part they belong to, so "media/pic.png" here means
    // the entry "word/media/pic.png".
    QByteArray documentRels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                              "<Relationship Id=\"rIdImg\" "
                              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                              "Target=\"media/pic.png\"/>";
    // The external mode makes the target an address and not a part of the package. It is inserted
    // as it stands, so it has to be fit for an XML attribute already.
    if (!remotePicture.isEmpty()) {
        documentRels += "<Relationship Id=\"rIdRemote\" "
                        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\""
            + remotePicture.toUtf8() + "\" TargetMode=\"External\"/>";
    }
    documentRels += "</Relationships>";
    // Wraps a picture reference in the drawing markup both pictures share. Sizes are in units of
    // 914400 to the inch, or 9525 to a pixel at 96 dpi: 40 * 9525 = 381000 and 30 * 9525 = 285750.
    const auto picture = [](const QByteArray &blip) -> QByteArray {
        return QByteArray(
                   "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"381000\" cy=\"285750\"/><wp:docPr id=\"1\" "
                   "name=\"pic\"/><a:graphic><a:graphicData "
                   "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr><pic:cNvPr "
                   "id=\"1\" name=\"pic.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>")
            + blip
            + "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
              "cx=\"381000\" cy=\"285750\"/></a:xfrm><a:prstGeom "
              "prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></"
              "w:drawing></w:r></w:p>";
    };
    // The Arabic paragraph is marked twice, as right-to-left for the paragraph and again for its
    // run, since Word keeps the two settings apart. The embedded picture is always present.
    QByteArray document
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
          "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
          "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>"
          "<w:p><w:r><w:t>"
        + sampleLatin.toUtf8()
        + "</w:t></w:r></w:p>"
          "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:rPr><w:rtl/></w:rPr><w:t>"
        + sampleArabic.toUtf8()
        + "</w:t></w:r></w:p>"
          "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
          "<w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>"
        + sampleCellOne.toUtf8() + "</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>" + sampleCellTwo.toUtf8()
        + "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>" + picture("<a:blip r:embed=\"rIdImg\"/>");
    // Uses a link in place of an embedded part. The condition matches the one that adds rIdRemote
    // above, so the id is not used without its relationship.
    if (!remotePicture.isEmpty()) {
        document += picture("<a:blip r:link=\"rIdRemote\"/>");
    }
    document += "</w:body></w:document>";
    writeArchive(path,
                 QStringLiteral("zip"),
                 { { "[Content_Types].xml", types },
                   { "_rels/.rels", rels },
                   { "word/_rels/document.xml.rels", documentRels },
                   { "word/document.xml", document },
                   { "word/media/pic.png", pngBytes() } });
}

// The picture's path appears in the manifest, in the content and as an archive entry, and the
// three have to agree.
void makeOdt(const QString &path)
{
    const QByteArray manifest
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
          "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
          "manifest:version=\"1.2\">"
          "<manifest:file-entry manifest:full-path=\"/\" "
          "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
          "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
          "<manifest:file-entry manifest:full-path=\"Pictures/pic.png\" manifest:media-type=\"image/png\"/>"
          "</manifest:manifest>";
    const QByteArray content
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
          "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
          "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\">"
          "<office:body><office:text><text:p>"
        + sampleLatin.toUtf8() + "</text:p><text:p>" + sampleArabic.toUtf8()
        + "</text:p><table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"2\"/>"
          "<table:table-row><table:table-cell><text:p>"
        + sampleCellOne.toUtf8() + "</text:p></table:table-cell><table:table-cell><text:p>" + sampleCellTwo.toUtf8()
        + "</text:p></table:table-cell></table:table-row></table:table>"
          "<text:p><draw:frame draw:name=\"pic\" text:anchor-type=\"as-char\" svg:width=\"1cm\" "
          "svg:height=\"0.75cm\"><draw:image xlink:href=\"Pictures/pic.png\" xlink:type=\"simple\" "
          "xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>"
          "</office:text></office:body></office:document-content>";
    // The mimetype entry goes first because ODF places it at the start of the package, where the
    // type can be recognised early. It repeats the media type the manifest gives for the root.
    writeArchive(path,
                 QStringLiteral("zip"),
                 { { "mimetype", "application/vnd.oasis.opendocument.text" },
                   { "META-INF/manifest.xml", manifest },
                   { "content.xml", content },
                   { "Pictures/pic.png", pngBytes() } });
}

// Writes the document as a single 7-bit file, with the picture held inside as hexadecimal digits.
void makeRtf(const QString &path)
{
    const auto escaped = [](const QString &text) -> QByteArray {
        QByteArray out;
        for (const QChar c : text) {
            out += c.unicode() < 128 ? QByteArray(1, static_cast<char>(c.unicode()))
                                     : "\\u" + QByteArray::number(c.unicode()) + '?';
        }
        return out;
    };
    // The goal sizes are in twentieths of a point, 15 to a pixel at 96 dpi, so 40 by 30 pixels
    // become 600 by 450. The cellx values are right edges, which makes both columns 2000 wide.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\n\\pard "
        + escaped(sampleLatin) + "\\par\n\\pard\\rtlpar {\\rtlch " + escaped(sampleArabic)
        + "}\\par\n\\trowd\\cellx2000\\cellx4000 \\pard\\intbl " + escaped(sampleCellOne) + "\\cell "
        + escaped(sampleCellTwo) + "\\cell\\row\n\\pard {\\pict\\pngblip\\picw40\\pich30\\picwgoal600\\pichgoal450 "
        + pngBytes().toHex() + "}\\par\n}";
    writeFile(path, rtf);
}

QString rtfText(const QByteArray &rtf)
{
    QString text;
    int skip = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '\\' && i + 1 < rtf.size()) {
            const char next = rtf[i + 1];
            if (next == '\'' && i + 3 < rtf.size()) {
                if (skip > 0) {
                    --skip;
                } else {
                    text += QChar(static_cast<char16_t>(rtf.mid(i + 2, 2).toUInt(nullptr, 16)));
                }
                i += 3;
                continue;
            }
            // A backslash before anything but a letter is a control symbol such as \*, which has
            // no name or number to read, so both characters go.
            if (!std::isalpha(static_cast<unsigned char>(next))) {
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) {
                ++j;
            }
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            // A minus sign counts only at the start of the number. Without a number the range
            // stays empty and converts to 0.
            if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) {
                ++k;
                while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k]))) {
                    ++k;
                }
            }
            const int number = rtf.mid(j, k - j).toInt();
            // A single space after a control word ends the word and is not text; a second one
            // would be kept.
            if (k < rtf.size() && rtf[k] == ' ') {
                ++k;
            }
            if (word == "u") {
                text += QChar(static_cast<char16_t>(number < 0 ? number + 65536 : number));
                skip = 1;
            } else if (word == "par" || word == "cell" || word == "line") {
                // Without a space here, the last word of a paragraph or cell would join the first
                // word of the next.
                text += u' ';
            }
            // k is the first byte not yet consumed, and the loop's own increment moves i onto it.
            i = k - 1;
            continue;
        }
        // Line breaks in the source of an RTF file are layout, not text. This comes before the
        // skip test, so a brace or line break does not use up the substitute count.
        if (c == '{' || c == '}' || c == '\n' || c == '\r') {
            continue;
        }
        if (skip > 0) {
            --skip;
            continue;
        }
        text += QChar(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return text;
}

// Loads the whole file into memory and joins the text of its pages. An empty result may mean that
// the file could not be opened, parsed or unlocked, or that it holds no text.
QString pdfText(const QString &path)
{
    // Read here: the name may hold bytes that are not UTF-8.
    QFile file;
    if (!foundation::LocalFiles::open(file, path, QIODevice::ReadOnly)) {
        return {};
    }
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(file.readAll());
    // A PDF that needs a password still loads but stays locked, so a null test alone would not
    // catch it.
    if (!document || document->isLocked()) {
        return {};
    }
    QString text;
    for (int i = 0; i < document->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        if (page) {
            // An empty rectangle asks Poppler for the text of the whole page. The line break keeps
            // words on either side of a page boundary apart.
            text += page->text(QRectF()) + u'\n';
        }
    }
    return normalisedPdfText(text);
}

// Puts a space in place of each tag, so that neighbouring cells do not run together, and then lets
// simplified() collapse the surplus. "<td>cell one</td><td>cell two</td>" becomes "cell one cell
// two", but a word with a tag inside it is split in two.
QString markupText(const QByteArray &xml)
{
    QString text = QString::fromUtf8(xml);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    text.replace(tags, QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return text.simplified();
}

} // namespace ostrel::test
