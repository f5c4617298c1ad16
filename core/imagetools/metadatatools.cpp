/*
 * Makes copies of pictures and PDFs with their metadata removed or with tags added. Pictures are
 * copied around their compressed data where the format allows; stripping falls back to decoding
 * and encoding again, and the result is then stripped once more. PDFs are opened through one
 * shared check, edited as qpdf objects in memory and written out; stripping also takes out scripts
 * and automatic actions. The methods share no state, but the memory estimate and the stripping
 * must agree on which formats are copied without decoding.
 */
#include "metadatatools.h"

#include "actions/actionerror.h"
#include "actions/filekind.h"
#include "actions/pdfinput.h"
#include "foundation/posixformat.h"
#include "image/imageiokit.h"
#include "image/imageoutput.h"
#include "image/metadatacopy.h"
#include "image/picturecharge.h"
#include "pdf/qpdfsupport.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <poppler-qt6.h>

namespace ostrel::imagetools {

using actions::ActionError;
using image::ImageIOKit;
using image::ImageOutput;

namespace {

QString fileName(const QUrl &url)
{
    return QFileInfo(foundation::LocalPath::ofUrl(url)).fileName();
}

// Formats whose metadata is rewritten around their picture data.
bool strippedWithoutDecoding(const QUrl &input)
{
    // Both stripImage and stripCharge ask this, so the charge is 0 for the formats that stripImage
    // first tries to copy. Change the list for both at once.
    const actions::ContentType type = actions::FileKind::contentType(input);
    return type.conformsTo(u"public.jpeg") || type.conformsTo(u"public.heic") || type.conformsTo(u"public.heif")
        || type.conformsTo(u"public.png") || type.conformsTo(u"public.tiff");
}

// Opens the PDF for rewriting under the rules every PDF action applies.
std::unique_ptr<QPDF> openPDF(const QUrl &input)
{
    // The result is dropped: the call is made for the errors it throws, before qpdf opens the same
    // file.
    actions::PDFInput::open(input);
    return pdf::openInputQPDF(foundation::LocalPath::ofUrl(input), fileName(input), false);
}

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

bool isActiveAction(QPDFObjectHandle action)
{
    // The /S name holds the kind of an action. A missing /S reads as null and matches neither
    // name, and kinds such as /URI or /GoTo are left alone.
    if (!action.isDictionary()) {
        return false;
    }
    QPDFObjectHandle type = action.getKey("/S");
    return type.isNameAndEquals("/JavaScript") || type.isNameAndEquals("/Launch");
}

// Takes out of one dictionary, and the dictionaries and arrays held directly
// in it, what runs by itself or runs code: automatic actions (/OpenAction,
// /AA), script and launch actions, and those chained after another action
// (/Next). Links to addresses and places stay.
void withoutActiveContent(QPDFObjectHandle object)
{
    if (object.isArray()) {
        // Goes backwards because erasing an item moves the later ones down. In [a, script, b],
        // erasing index 1 moves b to index 1, which has been visited already.
        for (int i = object.getArrayNItems() - 1; i >= 0; --i) {
            QPDFObjectHandle item = object.getArrayItem(i);
            if (isActiveAction(item)) {
                object.eraseItem(i);
            } else if (!item.isIndirect()) {
                withoutActiveContent(item);
            }
        }
        return;
    }
    if (!object.isDictionary()) {
        return;
    }
    object.removeKey("/AA");
    // /OpenAction may also be an array naming the page and view to open at. That runs nothing, so
    // only the dictionary form is removed.
    if (object.getKey("/OpenAction").isDictionary()) {
        object.removeKey("/OpenAction");
    }
    // Catches a single action under these keys. /Next may also hold an array of actions, whose
    // items are checked by the array branch above.
    for (const char *key : { "/A", "/Next" }) {
        if (isActiveAction(object.getKey(key))) {
            object.removeKey(key);
        }
    }
    for (const std::string &key : object.getKeys()) {
        QPDFObjectHandle value = object.getKey(key);
        // Indirect values are skipped because removeActiveContent visits every object by itself.
        // Following them would repeat work and could recurse without end, as a page and its parent
        // refer to each other.
        if (!value.isIndirect()) {
            withoutActiveContent(value);
        }
    }
}

// Every object of the document, as it is written.
void removeActiveContent(QPDF &pdf)
{
    for (QPDFObjectHandle &object : pdf.getAllObjects()) {
        // A stream is not a dictionary itself, so its dictionary is passed instead; otherwise the
        // walk would return at once.
        withoutActiveContent(object.isStream() ? object.getDict() : object);
    }
    withoutActiveContent(pdf.getTrailer());
    // Document-level scripts.
    QPDFObjectHandle names = pdf.getRoot().getKey("/Names");
    if (names.isDictionary()) {
        names.removeKey("/JavaScript");
    }
}

} // namespace

MetadataTools::Fields MetadataTools::Fields::parse(const actions::ActionOptions &options)
{
    Fields fields;
    fields.title = options.value(QStringLiteral("title")).trimmed();
    fields.author = options.value(QStringLiteral("author")).trimmed();
    fields.copyright = options.value(QStringLiteral("copyright")).trimmed();
    const QString keywords = options.value(QStringLiteral("keywords")).trimmed();
    // Splits at the Latin comma and at the Arabic comma, U+060C. Being static, the pattern is
    // built only once.
    static const QRegularExpression separators(QStringLiteral("[,\u060C]"));
    for (const QString &piece : keywords.split(separators, Qt::SkipEmptyParts)) {
        // For "sea, ,sun" the pieces are "sea", a space and "sun". The split drops only truly
        // empty pieces, so the space is caught by the test after trimming.
        const QString keyword = foundation::trimmedBlanks(piece).toString();
        if (!keyword.isEmpty()) {
            fields.keywords.append(keyword);
        }
    }
    return fields;
}

void MetadataTools::stripImage(const QUrl &input, const QUrl &output)
{
    const image::ImageSource source = ImageIOKit::source(input);
    const quint32 orientation = ImageIOKit::orientation(source, 0);
    // The format test comes first, so other formats go straight to encoding. A copy that returns
    // false also falls through to it.
    if (strippedWithoutDecoding(input) && image::MetadataCopy::copyKeepingOnlyOrientation(source.path(), foundation::LocalPath::ofUrl(output), orientation)) {
        try {
            // Opened only to prove that the copy can be read; the result is not kept.
            image::ImageSource::open(foundation::LocalPath::ofUrl(output));
            return;
        } catch (const ActionError &) {
            // The rewritten file does not read back: re-encode instead.
        }
    }
    try {
        const ImageOutput::LoadedImage loaded = ImageOutput::load(source);
        // The format depends on alpha as well as on the input, since a picture with transparency
        // needs a format that can store it.
        const image::ImageFormat format = ImageOutput::outputFormat(input, loaded.image.hasAlpha());
        ImageOutput::encode(loaded.image, format, output, image::ImageProperties(), 0.95);
        source.throwIfDamaged();
    } catch (...) {
        // The pixels are decoded as they are written.
        std::rethrow_exception(ImageOutput::sourceAwareError(source, std::current_exception()));
    }
    // The writers record the orientation and resolution they were given;
    // nothing at all is meant to remain.
    const QString written = foundation::LocalPath::ofUrl(output);
    // The second pass needs a separate target, as it reads the output while writing. Orientation 1
    // means upright, and the rename replaces the output only after the copy has succeeded.
    const QString bare = written + QStringLiteral(".bare");
    if (image::MetadataCopy::copyKeepingOnlyOrientation(written, bare, 1)) {
        foundation::LocalFiles::rename(bare, written);
    }
    // After a rename nothing is left under this name; the call matters when the copy failed and
    // left a partial file.
    foundation::LocalFiles::remove(bare);
}

qint64 MetadataTools::stripCharge(const QUrl &input)
{
    if (actions::FileKind::classify(input) == actions::FileKind::pdf || strippedWithoutDecoding(input)) {
        return 0;
    }
    const image::PictureCharge::Picture picture = image::PictureCharge::measure(foundation::LocalPath::ofUrl(input));
    // Two bands are taken as grey with alpha and four as RGB with alpha, so the format can be
    // chosen from the measurements, without decoding.
    const bool alpha = picture.bands == 2 || picture.bands == 4;
    return picture.decodedAndStrips()
        + image::PictureCharge::writing(ImageOutput::outputFormat(input, alpha), picture.pixels());
}

void MetadataTools::stripPDF(const QUrl &input, const QUrl &output)
{
    const std::unique_ptr<QPDF> pdf = openPDF(input);
    try {
        // The information dictionary hangs from the trailer, while the document's XMP stream hangs
        // from the catalogue, so each is removed from its own place.
        pdf->getTrailer().removeKey("/Info");
        pdf->getRoot().removeKey("/Metadata");
        // A clean copy runs nothing when it is opened.
        removeActiveContent(*pdf);
    } catch (const std::exception &) {
        // Errors while editing are blamed on the input. The write stays outside the try block so
        // that its errors can name the output.
        throw ActionError::cannotRead(fileName(input));
    }
    pdf::writeQPDF(*pdf, foundation::LocalPath::ofUrl(output), fileName(output));
}

void MetadataTools::writeImage(const QUrl &input, const QUrl &output, const Fields &fields)
{
    const image::ImageSource source = ImageIOKit::source(input);
    // The values are matched by position, so their order must follow the members of Tags.
    const image::MetadataCopy::Tags tags { fields.title, fields.author, fields.copyright, fields.keywords };
    if (!image::MetadataCopy::copyWithTags(source.path(), foundation::LocalPath::ofUrl(output), tags)) {
        throw ActionError::cannotWrite(fileName(output));
    }
}

void MetadataTools::writePDF(const QUrl &input, const QUrl &output, const Fields &fields)
{
    const std::unique_ptr<QPDF> pdf = openPDF(input);
    try {
        QPDFObjectHandle trailer = pdf->getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A missing /Info reads as null and lands here too. The new dictionary is made indirect
        // because PDF requires the trailer to refer to it that way.
        if (!info.isDictionary()) {
            info = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        const auto set = [&info](const char *key, const QString &value) {
            if (!value.isEmpty()) {
                info.replaceKey(key, QPDFObjectHandle::newUnicodeString(utf8(value)));
            }
        };
        set("/Title", fields.title);
        set("/Author", fields.author);
        set("/Subject", fields.copyright);
        set("/Keywords", fields.keywords.join(QStringLiteral(", ")));
    } catch (const std::exception &) {
        throw ActionError::cannotRead(fileName(input));
    }
    pdf::writeQPDF(*pdf, foundation::LocalPath::ofUrl(output), fileName(output));
}

} // namespace ostrel::imagetools
