/*
 * Turns one document into another format by a route that convert() picks from the source's kind
 * and the target. Markdown to HTML is rendered straight to a page, and office files go from file
 * to file through OfficeConversion. Other readable sources become a QTextDocument in read(), which
 * write() stores: PDF, plain text and HTML are made here, while other targets are handed to the
 * office as an HTML page. Links and pictures are changed on copies, so the caller's document stays
 * as it was. Failures leave as exceptions, mostly ActionError naming the file concerned.
 */
#include "documentconverter.h"

#include "actions/actionerror.h"
#include "actions/filekind.h"
#include "foundation/atomicfile.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"
#include "localtextdocument.h"
#include "markdownhtml.h"
#include "officeconversion.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace ostrel::documents
{

using actions::ActionError;

namespace
{

// The page: 595.2 by 841.8 points with 56 points on every side.
constexpr double kPageWidth = 595.2;
constexpr double kPageHeight = 841.8;
constexpr double kMargin = 56.0;
constexpr double kTextWidth = kPageWidth - 2 * kMargin;
constexpr double kTextHeight = kPageHeight - 2 * kMargin;

QString fileName(const QUrl &url)
{
    QString path = foundation::LocalPath::ofUrl(url);
    // QFileInfo gives an empty name for a path ending in a slash, as a package folder's may, so
    // "/a/b.rtfd/" is cut to "/a/b.rtfd" first. The size test keeps "/" itself.
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return QFileInfo(path).fileName();
}

QByteArray readBytes(const QUrl &source)
{
    QFile file;
    if (!foundation::LocalFiles::open(file, foundation::LocalPath::ofUrl(source), QIODevice::ReadOnly)) {
        throw ActionError::readFailure(errno, fileName(source));
    }
    QByteArray data = file.readAll();
    // readAll() returns whatever it got before a failure, so only error() tells a broken read from
    // a short or empty file. An empty file is no error here.
    if (file.error() != QFileDevice::NoError) {
        throw ActionError::cannotRead(fileName(source));
    }
    return data;
}

// Failures are the system's (a full disk among them), which the caller's
// actions::writeOrRemoveOutput tells in the user's terms.
void writeBytes(const QString &path, const QByteArray &data)
{
    foundation::writeFile(path, data);
}

std::optional<QString> strictUtf8(const QByteArray &data)
{
    // Stateless makes a sequence cut off at the end of the data an error too, instead of holding
    // it back for a next call: "caf" followed by a lone 0xC3 gives nullopt.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// The cast yields null both without an application object and with a plain QCoreApplication, so
// either case ends in an error before any font is asked for.
void requireFonts(const DocumentFormat &target)
{
    // Text layout needs the GUI application's font database.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        throw ActionError::encoderUnavailable(target.label());
    }
}

QFont baseFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(12);
    return font;
}

// Pictures and style sheets load from beside `source` only (LocalTextDocument).
std::unique_ptr<QTextDocument> htmlDocument(const QString &html, const QUrl &source)
{
    const QString path = foundation::LocalPath::ofUrl(source);
    // The folder is the path up to its last slash: "/home/x/a.html" gives "/home/x". For "/a.html"
    // that slash is at 0, and the minimum of 1 keeps "/" rather than an empty folder.
    auto document = std::make_unique<LocalTextDocument>(path.left(std::max<qsizetype>(1, path.lastIndexOf(u'/'))));
    document->setDefaultFont(baseFont());
    document->setHtml(html);
    return document;
}

std::unique_ptr<QTextDocument> plainDocument(const QString &text)
{
    auto document = std::make_unique<LocalTextDocument>();
    document->setDefaultFont(baseFont());
    document->setPlainText(text);
    QTextCursor cursor(document.get());
    // The selection spans the whole text, so both merges below reach every paragraph and
    // character. Merging changes just the properties set here: 2 units of extra distance between
    // lines, and black text whatever the palette says.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(block);
    QTextCharFormat characters;
    characters.setForeground(Qt::black);
    cursor.mergeCharFormat(characters);
    return document;
}

// Where a picture stands, counted in document characters. A spot holds only while the text before
// it keeps its length, so code that removes pictures goes through the spots from last to first.
struct ImageSpot {
    int position;
    int length;
    QTextImageFormat format;
};

// Walks the blocks and their fragments in document order, so the list is sorted by position; the
// callers' backward walks depend on that.
QList<ImageSpot> images(const QTextDocument &text)
{
    QList<ImageSpot> spots;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat()) {
                spots.append({ fragment.position(), fragment.length(), fragment.charFormat().toImageFormat() });
            }
        }
    }
    return spots;
}

// The address a link of a written document points to: web and mail
// addresses only (a script, a local file or a program is never a link), with
// every character that could end a PDF string holding it (Qt's PDF writer
// copies the address into the string as it is) or that is not ASCII
// percent-encoded. Empty: no link.
QString linkTarget(const QString &href)
{
    const QUrl url(href.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A relative address has no scheme and so gives no link either, as does one that strict
    // parsing refuses.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto")) {
        return {};
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray safe;
    for (const char c : url.toEncoded(QUrl::FullyEncoded)) {
        // A plain char may be signed; without the cast a byte above 0x7F would be negative and
        // give a wrong index into `hex`.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '(' || c == ')' || c == '\\' || c == '<' || c == '>') {
            safe += '%';
            // The two halves of the byte become two digits: "(" is 0x28, so "x(1)" turns into
            // "x%281%29". A "%" already in the address is kept, so existing escapes are not
            // encoded twice.
            safe += hex[byte >> 4];
            safe += hex[byte & 0xF];
        } else {
            safe += c;
        }
    }
    return QString::fromLatin1(safe);
}

// Rewrites every link of `text` to its target, or makes it plain text.
void keepSafeLinks(QTextDocument &text)
{
    struct Link {
        int position;
        int length;
        QTextCharFormat format;
    };
    // Collected first and applied after the walk, since setting a format can split or join the
    // fragments being walked. Formats do not change the text's length, so the stored positions
    // stay right in any order.
    QList<Link> links;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() && !format.hasProperty(QTextFormat::AnchorHref)) {
                continue;
            }
            const QString target = linkTarget(format.anchorHref());
            // Nothing to change: the address already equals its target, or the anchor has no
            // address at all (a named place in the page), where empty equals empty.
            if (target == format.anchorHref() && format.isAnchor()) {
                continue;
            }
            if (target.isEmpty()) {
                // Both the flag and the address go; the text and the rest of its format stay.
                format.setAnchor(false);
                format.clearProperty(QTextFormat::AnchorHref);
            } else {
                format.setAnchorHref(target);
            }
            links.append({ fragment.position(), fragment.length(), format });
        }
    }
    QTextCursor cursor(&text);
    for (const Link &link : links) {
        cursor.setPosition(link.position);
        cursor.setPosition(link.position + link.length, QTextCursor::KeepAnchor);
        // Replaces the format instead of merging it, because a merge cannot take the address
        // property away.
        cursor.setCharFormat(link.format);
    }
}

// Removes the pictures `text` may not load (LocalTextDocument), rather than
// drawing a placeholder for each.
void dropMissingPictures(QTextDocument &text)
{
    const QList<ImageSpot> spots = images(text);
    QTextCursor cursor(&text);
    // From last to first, because a removal shifts everything behind it: with pictures at 10 and
    // 20, removing the one at 20 leaves 10 valid, while the other order would leave 20 pointing
    // one character too far.
    for (auto spot = spots.crbegin(); spot != spots.crend(); ++spot) {
        // resource() loads a picture that is not held yet; an invalid result means it could not be
        // had.
        if (!text.resource(QTextDocument::ImageResource, QUrl(spot->format.name())).isValid()) {
            cursor.setPosition(spot->position);
            cursor.setPosition(spot->position + spot->length, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }
}

// The bytes and type of a loaded picture, or nothing.
std::optional<std::pair<QByteArray, QString>> pictureData(const QVariant &picture)
{
    // A resource can be the file's raw bytes. They are decoded just to prove that they are a
    // picture, then passed on unchanged with the type found from their content.
    if (picture.userType() == QMetaType::QByteArray) {
        const QByteArray bytes = picture.toByteArray();
        if (QImage::fromData(bytes).isNull()) {
            return std::nullopt;
        }
        static const QMimeDatabase mimes;
        return std::pair { bytes, mimes.mimeTypeForData(bytes).name() };
    }
    // An already decoded picture has no file bytes to pass on, so it is encoded again as PNG,
    // which loses nothing.
    const QImage image = picture.value<QImage>();
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::pair { bytes, QStringLiteral("image/png") };
}

// The page the office reads styled text from: every paragraph's direction
// stated (the office does not guess it from the text), pictures carried
// inside the page, pictures that are not local dropped.
QString officePage(const QTextDocument &text)
{
    const std::unique_ptr<QTextDocument> page = LocalTextDocument::copyOf(text);
    QTextCursor cursor(page.get());
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().layoutDirection() == Qt::LayoutDirectionAuto) {
            QTextBlockFormat direction;
            // textDirection() works the direction out from the paragraph's own text. The merged
            // format holds nothing else, so alignment and indents are kept, and no block is added
            // or removed during the walk.
            direction.setLayoutDirection(block.textDirection());
            cursor.setPosition(block.position());
            cursor.mergeBlockFormat(direction);
        }
    }
    const QList<ImageSpot> spots = images(*page);
    // Last to first, as dropping a picture moves the ones behind it.
    for (auto spot = spots.crbegin(); spot != spots.crend(); ++spot) {
        cursor.setPosition(spot->position);
        cursor.setPosition(spot->position + spot->length, QTextCursor::KeepAnchor);
        const QUrl name(spot->format.name());
        const auto data = pictureData(page->resource(QTextDocument::ImageResource, name));
        if (!data) {
            cursor.removeSelectedText();
            continue;
        }
        // Starts from the picture's own format, so a width or height set on it survives the new
        // name.
        QTextImageFormat format = spot->format;
        // The name becomes the picture itself, as in "data:image/png;base64," followed by the
        // bytes. The page is stored in a scratch folder, where a name relative to the source's
        // folder would find nothing.
        format.setName(QStringLiteral("data:") + data->second + QStringLiteral(";base64,")
            + QString::fromLatin1(data->first.toBase64()));
        cursor.setCharFormat(format);
    }
    return page->toHtml();
}

// Takes a UTF-8 byte order mark off the front of a file, in place. peek() does not move the read
// position, so readAll() still starts at the mark and mid(3) cuts it off. A file that cannot be
// opened, or has no mark, is left alone.
void stripByteOrderMark(const QString &path)
{
    QFile file;
    if (!foundation::LocalFiles::open(file, path, QIODevice::ReadOnly)
        || file.peek(3) != QByteArray("\xEF\xBB\xBF", 3)) {
        return;
    }
    const QByteArray data = file.readAll().mid(3);
    // Closed before the same path is written again.
    file.close();
    writeBytes(path, data);
}

// An output that is absent or has no bytes counts as a failed conversion, reported under the
// source's name.
void requireContent(const QString &path, const QString &sourceName)
{
    if (foundation::LocalFiles::fileSize(path).value_or(0) <= 0) {
        throw ActionError::cannotRead(sourceName);
    }
}

} // namespace

DocumentConverter::Source DocumentConverter::sourceOf(const QUrl &source)
{
    const QFileInfo info(foundation::LocalPath::ofUrl(source));
    const QString extension = info.suffix().toLower();
    // The name decides before the content type, so "notes.MD" is Markdown whatever type it is
    // given.
    if (extension == u"md" || extension == u"markdown" || extension == u"mdown") {
        return Source::markdown;
    }
    const actions::ContentType type = actions::FileKind::contentType(source);
    if (type.conformsTo(u"com.apple.rtfd")) {
        return Source::office;
    }
    // A format known only as a target, such as PDF, matches none of the ids below and ends as
    // unsupported.
    if (const auto format = DocumentFormat::of(type)) {
        const QString id = format->id();
        if (id == u"docx" || id == u"doc" || id == u"odt" || id == u"rtf") {
            return Source::office;
        }
        if (id == u"html") {
            return Source::html;
        }
        if (id == u"md") {
            return Source::markdown;
        }
        if (id == u"txt") {
            return Source::plainText;
        }
    }
    return Source::unsupported;
}

// Tells whether convert() has a route for the pair. An office source needs the office for every
// target, plain text included; text, Markdown and HTML sources need it only for targets other than
// PDF, text and HTML.
bool DocumentConverter::canConvert(Source source, const DocumentFormat &target, bool officeInstalled)
{
    switch (source) {
    case Source::unsupported:
        return false;
    case Source::office:
        return officeInstalled;
    case Source::plainText:
    case Source::markdown:
    case Source::html:
        break;
    }
    const QString id = target.id();
    return id == u"pdf" || id == u"txt" || id == u"html" || officeInstalled;
}

void DocumentConverter::convert(const DocumentFormat &target,
    const QUrl &source,
    const QString &outputPath,
    const foundation::CancellationToken &cancellation)
{
    convert(target, source, outputPath, cancellation, OfficeConversion::shared());
}

void DocumentConverter::convert(const DocumentFormat &target,
    const QUrl &source,
    const QString &outputPath,
    const foundation::CancellationToken &cancellation,
    OfficeConversion &office)
{
    const Source kind = sourceOf(source);
    const QString name = fileName(source);
    // This route builds no QTextDocument, so it works without a GUI application. The text must be
    // valid UTF-8; unlike HTML and plain text sources, Markdown has no Latin-1 fallback.
    if (kind == Source::markdown && target.id() == u"html") {
        const auto text = strictUtf8(readBytes(source));
        if (!text) {
            throw ActionError::cannotRead(name);
        }
        writeBytes(outputPath, MarkdownHTML::page(*text, QString()).toUtf8());
        return;
    }
    if (kind == Source::office) {
        if (!OfficeConversion::isInstalled()) {
            throw ActionError::cannotRead(name);
        }
        QString path = foundation::LocalPath::ofUrl(source);
        // The path becomes "a.rtfd/TXT.rtf", while `name`, taken before, still names the package
        // in errors.
        if (foundation::LocalFiles::isFolder(path)) {
            path += QStringLiteral("/TXT.rtf"); // a rich-text package
        }
        office.convert(path, name, OfficeConversion::Input::document, target, outputPath, cancellation);
        // Brings the office's text output in line with write(), whose toUtf8() adds no byte order
        // mark.
        if (target.id() == u"txt") {
            stripByteOrderMark(outputPath);
        }
        // Catches a conversion that returned without an error but left nothing behind.
        requireContent(outputPath, name);
        return;
    }
    if (kind == Source::unsupported) {
        throw ActionError::cannotRead(name);
    }
    // Needed for every target, even plain text, and before read(), which already sets the system
    // font on the document it builds.
    requireFonts(target);
    const std::unique_ptr<QTextDocument> text = read(source);
    write(*text, target, outputPath, cancellation, office);
}

// Builds the styled text for the kinds read here. Office files are refused along with unsupported
// ones, since convert() passes them on as files and never asks for them here.
std::unique_ptr<QTextDocument> DocumentConverter::read(const QUrl &source)
{
    const QString name = fileName(source);
    switch (sourceOf(source)) {
    case Source::markdown: {
        const auto text = strictUtf8(readBytes(source));
        if (!text) {
            throw ActionError::cannotRead(name);
        }
        return htmlDocument(MarkdownHTML::page(*text, QString()), source);
    }
    case Source::html: {
        const QByteArray data = readBytes(source);
        QStringDecoder decoder = QStringDecoder::decoderForHtml(data);
        QString html = decoder.isValid() ? decoder.decode(data) : QString();
        // Covers an encoding named in the page that is unknown or does not fit its bytes: UTF-8 is
        // tried next, then Latin-1, which accepts any byte.
        if (!decoder.isValid() || decoder.hasError()) {
            html = strictUtf8(data).value_or(QString::fromLatin1(data));
        }
        return htmlDocument(html, source);
    }
    case Source::plainText: {
        const QByteArray data = readBytes(source);
        // A lone 0xE9 is not valid UTF-8, so such a file is read again as Latin-1, where that byte
        // is "é".
        return plainDocument(strictUtf8(data).value_or(QString::fromLatin1(data)));
    }
    case Source::office:
    case Source::unsupported:
        break;
    }
    throw ActionError::cannotRead(name);
}

void DocumentConverter::write(const QTextDocument &text,
    const DocumentFormat &target,
    const QString &outputPath,
    const foundation::CancellationToken &cancellation)
{
    write(text, target, outputPath, cancellation, OfficeConversion::shared());
}

void DocumentConverter::write(const QTextDocument &text,
    const DocumentFormat &target,
    const QString &outputPath,
    const foundation::CancellationToken &cancellation,
    OfficeConversion &office)
{
    const QString id = target.id();
    if (id == u"pdf") {
        requireFonts(target);
        writeBytes(outputPath, pdfData(text, QFileInfo(outputPath).fileName()));
        return;
    }
    if (id == u"txt") {
        QString plain = text.toPlainText();
        // toPlainText() leaves one such character where each picture stood, which would show up as
        // a stray sign in the text file.
        plain.remove(QChar::ObjectReplacementCharacter);
        writeBytes(outputPath, plain.toUtf8());
        return;
    }
    // Every written format keeps web and mail links only.
    const std::unique_ptr<QTextDocument> linked = LocalTextDocument::copyOf(text);
    keepSafeLinks(*linked);
    if (id == u"html") {
        writeBytes(outputPath, linked->toHtml().toUtf8());
        return;
    }
    // Stops targets the office has no type for, and a missing office, before any scratch file is
    // made.
    if (!target.documentType() || !OfficeConversion::isInstalled()) {
        throw ActionError::encoderUnavailable(target.label());
    }
    requireFonts(target);
    const auto scratch = conversionScratch(ActionError::encoderUnavailable(target.label()));
    const QString page = scratch->filePath(QStringLiteral("page.html"));
    // The page is made from the copy whose links were already filtered, so the office sees no
    // other addresses.
    writeBytes(page, officePage(*linked).toUtf8());
    office.convert(page, QStringLiteral("HTML"), OfficeConversion::Input::webPage, target, outputPath, cancellation);
    // No source file is known here, so "HTML" takes the place of its name in the error.
    requireContent(outputPath, QStringLiteral("HTML"));
}

QByteArray DocumentConverter::pdfData(const QTextDocument &text, const QString &outputName, int pageLimit)
{
    const std::unique_ptr<QTextDocument> document = LocalTextDocument::copyOf(text);
    keepSafeLinks(*document);
    dropMissingPictures(*document);
    // The text may have become empty just now, if pictures were all it held; a single space gives
    // the layout something to place.
    if (document->isEmpty()) {
        document->setPlainText(QStringLiteral(" "));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and then the writer, which completes the PDF in
        // `bytes` before its size is tested below.
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one unit per point
        writer.setPageSize(
            QPageSize(QSizeF(kPageWidth, kPageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch));
        // The writer's own margins are zero because the drawing loop moves the text in by kMargin;
        // otherwise the two would add up.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);

        // Set before the pages are counted, so lines are measured with the writer's metrics and
        // break where they will be drawn.
        document->documentLayout()->setPaintDevice(&writer);
        document->setDocumentMargin(0);
        // A layout page is the text area, 483.2 by 729.8 points, not the whole sheet. The document
        // margin is zeroed above, since Qt's default would narrow it further.
        document->setPageSize(QSizeF(kTextWidth, kTextHeight));
        const int pages = document->pageCount();
        // Tested before the painter starts, so a text over the limit costs a layout but no
        // drawing.
        if (pages > pageLimit) {
            throw ActionError::cannotWrite(outputName);
        }
        QPainter painter(&writer);
        if (!painter.isActive()) {
            throw ActionError::cannotWrite(outputName);
        }
        for (int page = 0; page < pages; ++page) {
            // The writer has its first page as soon as painting begins; a call for page 0 would
            // leave an empty sheet in front.
            if (page > 0) {
                writer.newPage();
            }
            const QRectF view(0, page * kTextHeight, kTextWidth, kTextHeight);
            painter.save();
            // The layout is one tall column from which each sheet shows a slice. For the second
            // page the slice starts at 729.8, so the shift is 56 - 729.8 = -673.8 and its top
            // lands at 56. The clip keeps lines of neighbouring slices out of the margins, and
            // save() and restore() keep the shifts from adding up.
            painter.translate(kMargin, kMargin - view.top());
            painter.setClipRect(view);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = view;
            // Text without a colour of its own takes the palette's, which under a dark desktop
            // theme could be near white on the white page.
            context.palette.setColor(QPalette::Text, Qt::black);
            document->documentLayout()->draw(&painter, context);
            painter.restore();
        }
    }
    if (bytes.isEmpty()) {
        throw ActionError::cannotWrite(outputName);
    }
    return bytes;
}

} // namespace ostrel::documents
