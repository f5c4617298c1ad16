#include "metadatacopy.h"

#include "exifblock.h"
#include "jpegdecoder.h"
#include "jpegmetadata.h"
#include "pngchunks.h"
#include "pngmetadata.h"

#include "actions/actionerror.h"

#include "foundation/atomicfile.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QFile>

#include <exiv2/exiv2.hpp>
#include <exiv2/jp2image.hpp>
#include <exiv2/webpimage.hpp>

#include <algorithm>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>

namespace ostrel::image {

namespace {

// Exiv2 reports recoverable trouble on the console; the program keeps no
// console log and reports failures itself.
void silenceExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

// Formats whose metadata Exiv2 rewrites in place without touching the
// picture data.
bool rewritable(int type)
{
    return type == Exiv2::ImageType::jpeg || type == Exiv2::ImageType::png || type == Exiv2::ImageType::tiff
        || type == Exiv2::ImageType::webp || type == Exiv2::ImageType::jp2;
}

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

// Lets `edit` change the metadata of the file at `path`, then writes the
// metadata back.
bool editInPlace(const QString &path, const std::function<void(Exiv2::Image &)> &edit)
{
    silenceExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(foundation::LocalPath::bytes(path).toStdString());
        if (!image.get() || !rewritable(image->imageType())) {
            return false;
        }
        image->readMetadata();
        edit(*image);
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError &) {
        return false;
    } catch (const std::exception &) {
        return false;
    }
}

constexpr size_t kCopyPiece = 1024 * 1024;

enum class Container { jpeg, png, other };

Container containerOf(const QByteArray &head)
{
    if (head.startsWith("\xFF\xD8")) {
        return Container::jpeg;
    }
    return head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)) ? Container::png : Container::other;
}

// A JPEG's or a PNG's bytes as read, once their picture data has been checked
// the way a decoder reads it; other formats' bytes are not checked. Throws
// ActionError::cannotRead naming the file when the data is damaged; none
// when the file cannot be read.
std::optional<QByteArray> checkedBytes(const QString &path)
{
    QFile file;
    if (!foundation::LocalFiles::open(file, path, QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    bool whole = true;
    switch (containerOf(bytes.left(8))) {
    case Container::jpeg:
        whole = JpegDecoder::isWhole(bytes);
        break;
    case Container::png:
        whole = PngChunks::of(bytes).has_value();
        break;
    case Container::other:
        break;
    }
    if (!whole) {
        throw actions::ActionError::cannotRead(path.mid(path.lastIndexOf(u'/') + 1));
    }
    return bytes;
}

bool writeBytes(const QString &target, const QByteArray &bytes)
{
    try {
        foundation::writeFile(target, bytes);
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

QByteArray headOf(const QString &path)
{
    QFile file;
    return foundation::LocalFiles::open(file, path, QIODevice::ReadOnly) ? file.read(8) : QByteArray();
}

// How a copy made while checking ended: the same three ways for both formats.
using Copied = JpegDecoder::Copied;

// A PNG file copied piece by piece, each piece walked as it passes.
Copied copyWalkingPng(const QString &path, const std::function<bool(QByteArrayView)> &copy)
{
    QFile file;
    if (!foundation::LocalFiles::open(file, path, QIODevice::ReadOnly)) {
        return Copied::damaged;
    }
    PngChunks walk;
    std::vector<char> piece(kCopyPiece);
    for (;;) {
        const qint64 got = file.read(piece.data(), qint64(piece.size()));
        if (got < 0) {
            return Copied::damaged;
        }
        if (got == 0) {
            break;
        }
        walk.feed(reinterpret_cast<const unsigned char *>(piece.data()), got);
        if (walk.state() == PngChunks::State::damaged) {
            return Copied::damaged;
        }
        if (!copy(QByteArrayView(piece.data(), got))) {
            return Copied::notWritten;
        }
    }
    walk.endOfData();
    return walk.state() == PngChunks::State::ended ? Copied::whole : Copied::damaged;
}

// Copies the file, a JPEG's or PNG's picture data checked as it is read
// (ActionError::cannotRead when it is damaged), then edits the copy's
// metadata.
bool copyAndEdit(const QString &source, const QString &target, const std::function<void(Exiv2::Image &)> &edit)
{
    const Container container = containerOf(headOf(source));
    if (container == Container::other) {
        return foundation::LocalFiles::copy(source, target) && editInPlace(target, edit);
    }
    QFile out;
    if (!foundation::LocalFiles::open(out, target, QIODevice::WriteOnly)) {
        return false;
    }
    const auto copy = [&out](QByteArrayView piece) { return out.write(piece.data(), piece.size()) == piece.size(); };
    const Copied copied
        = container == Container::jpeg ? JpegDecoder::copyChecking(source, copy) : copyWalkingPng(source, copy);
    if (copied == Copied::damaged) {
        throw actions::ActionError::cannotRead(source.mid(source.lastIndexOf(u'/') + 1));
    }
    out.close();
    return copied == Copied::whole && out.error() == QFileDevice::NoError && editInPlace(target, edit);
}

// Writes `target` as `reshape` makes it of the checked bytes of `source`;
// false when the file cannot be read or written, or `reshape` makes nothing.
bool writeReshaped(const QString &source,
                   const QString &target,
                   const std::function<std::optional<QByteArray>(const QByteArray &)> &reshape)
{
    const std::optional<QByteArray> bytes = checkedBytes(source);
    if (!bytes) {
        return false;
    }
    const std::optional<QByteArray> reshaped = reshape(*bytes);
    return reshaped && writeBytes(target, *reshaped);
}

void removeKeys(Exiv2::ExifData &exif, const std::function<bool(const Exiv2::Exifdatum &)> &matches)
{
    for (auto it = exif.begin(); it != exif.end();) {
        it = matches(*it) ? exif.erase(it) : std::next(it);
    }
}

} // namespace

bool MetadataCopy::copyKeepingOnlyOrientation(const QString &source, const QString &target, quint32 orientation)
{
    const QByteArray exif = orientation != 1 ? ExifBlock::orientationOnly(orientation) : QByteArray();
    switch (containerOf(headOf(source))) {
    case Container::jpeg: {
        // A JPEG's Exif segment starts with a header of its own.
        const QByteArray segment = exif.isEmpty() ? exif : QByteArray("Exif\0\0", 6).append(exif);
        return writeReshaped(source, target, [&](const QByteArray &file) {
            return JpegMetadata::withOnly(file, { segment, false });
        });
    }
    case Container::png:
        return writeReshaped(source, target, [&](const QByteArray &file) { return PngMetadata::withOnly(file, exif); });
    case Container::other:
        break;
    }
    return copyAndEdit(source, target, [orientation](Exiv2::Image &image) {
        image.clearExifData();
        image.clearIptcData();
        image.clearXmpData();
        image.clearXmpPacket();
        image.writeXmpFromPacket(false);
        image.clearComment();
        if (orientation != 1) {
            image.exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
        }
    });
}

bool MetadataCopy::copyKeepingExifAndIptc(const QString &source, const QString &target)
{
    const auto edit = [](Exiv2::Image &image) {
        removeKeys(image.exifData(), [](const Exiv2::Exifdatum &datum) {
            static const char *const embedded[]
                = { "Exif.Image.XMLPacket", "Exif.Image.IPTCNAA", "Exif.Image.ImageResources" };
            return datum.key() == "Exif.Photo.MakerNote" || Exiv2::ExifTags::isMakerGroup(datum.groupName())
                || std::find(std::begin(embedded), std::end(embedded), datum.key()) != std::end(embedded);
        });
        Exiv2::ExifThumb(image.exifData()).erase();
        image.clearXmpData();
        image.clearXmpPacket();
        image.writeXmpFromPacket(false);
        image.clearComment();
    };
    if (containerOf(headOf(source)) != Container::jpeg) {
        return copyAndEdit(source, target, edit);
    }
    const auto reshape = [](const QByteArray &file) { return JpegMetadata::withOnly(file, { std::nullopt, true }); };
    return writeReshaped(source, target, reshape) && editInPlace(target, edit);
}

bool MetadataCopy::canTag(const actions::ContentType &type)
{
    // The content types of the formats rewritable() lets through.
    for (const char16_t *identifier :
         { u"public.jpeg", u"public.png", u"public.tiff", u"org.webmproject.webp", u"public.jpeg-2000" }) {
        if (type.conformsTo(identifier)) {
            return true;
        }
    }
    return false;
}

bool MetadataCopy::copyWithTags(const QString &source, const QString &target, const Tags &tags)
{
    return copyAndEdit(source, target, [&tags](Exiv2::Image &image) {
        Exiv2::IptcData &iptc = image.iptcData();
        Exiv2::ExifData &exif = image.exifData();
        const auto replaceIptc = [&iptc](const char *key, const QStringList &values) {
            const Exiv2::IptcKey iptcKey(key);
            for (auto it = iptc.begin(); it != iptc.end();) {
                it = it->key() == iptcKey.key() ? iptc.erase(it) : std::next(it);
            }
            for (const QString &value : values) {
                Exiv2::Iptcdatum datum(iptcKey);
                datum.setValue(utf8(value));
                iptc.add(datum);
            }
        };
        if (!tags.title.isEmpty()) {
            replaceIptc("Iptc.Application2.ObjectName", { tags.title });
            exif["Exif.Image.ImageDescription"] = utf8(tags.title);
        }
        if (!tags.author.isEmpty()) {
            replaceIptc("Iptc.Application2.Byline", { tags.author });
            exif["Exif.Image.Artist"] = utf8(tags.author);
        }
        if (!tags.copyright.isEmpty()) {
            replaceIptc("Iptc.Application2.Copyright", { tags.copyright });
            exif["Exif.Image.Copyright"] = utf8(tags.copyright);
        }
        if (!tags.keywords.isEmpty()) {
            replaceIptc("Iptc.Application2.Keywords", tags.keywords);
        }
        // The texts are Unicode: IPTC says so in its character set tag
        // (ESC % G, UTF-8).
        if (iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet")) == iptc.end()) {
            iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
        }
    });
}

} // namespace ostrel::image
