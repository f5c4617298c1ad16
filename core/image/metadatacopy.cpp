#include "metadatacopy.h"

#include <QFile>

#include <exiv2/exiv2.hpp>
#include <exiv2/jp2image.hpp>
#include <exiv2/webpimage.hpp>

#include <functional>
#include <mutex>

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

// Copies the file, opens the copy and lets `edit` change its metadata, then
// writes the metadata back.
bool copyAndEdit(const QString &source, const QString &target, const std::function<void(Exiv2::Image &)> &edit)
{
    silenceExiv2();
    if (QFile::exists(target) && !QFile::remove(target)) {
        return false;
    }
    if (!QFile::copy(source, target)) {
        return false;
    }
    // QFile::copy keeps the source's permissions; the output is the user's
    // new file.
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(target).toStdString());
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

void removeKeys(Exiv2::ExifData &exif, const std::function<bool(const Exiv2::Exifdatum &)> &matches)
{
    for (auto it = exif.begin(); it != exif.end();) {
        it = matches(*it) ? exif.erase(it) : std::next(it);
    }
}

} // namespace

bool MetadataCopy::copyKeepingOnlyOrientation(const QString &source, const QString &target, quint32 orientation)
{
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

bool MetadataCopy::copyWithoutMakerNotesAndXMP(const QString &source, const QString &target)
{
    return copyAndEdit(source, target, [](Exiv2::Image &image) {
        removeKeys(image.exifData(), [](const Exiv2::Exifdatum &datum) {
            return datum.key() == "Exif.Photo.MakerNote" || Exiv2::ExifTags::isMakerGroup(datum.groupName());
        });
        image.clearXmpData();
        image.clearXmpPacket();
        image.writeXmpFromPacket(false);
    });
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
