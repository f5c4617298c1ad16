/*
 * Makes picture fixtures and reads pictures back so tests can check what the application wrote.
 * Pixels are drawn in QImage, converted to libvips by toVips and saved; Exiv2 then reopens the
 * saved file to add metadata, so pixels must be saved first. Reading goes the other way through
 * toQImage, with Qt taking over for BMP and ICO and a small parser for ICNS. The writers mostly
 * throw on failure, whereas the readers report a null image, a zero count or an empty list. Marker
 * and alpha pictures have matching checkers that sample fixed fractions of the size, so drawing
 * and checking must change together.
 */
#include "imagefixtures.h"

#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <vips/vips8>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace ostrel::test {

using vips::VImage;

// The two colours differ by 190 in red and in blue, in opposite directions, which leaves the
// thresholds in showsUprightMarker wide room for lossy encoders.
const QColor markerRed(220, 30, 30);
const QColor markerBlue(30, 30, 220);

namespace {

// Functions that reach libvips without going through toVips call this themselves. If the start
// throws, call_once leaves the flag unset and the next call tries again.
void startVips()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("ostrel-tests") != 0) {
            throw std::runtime_error("libvips did not start");
        }
    });
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The picture's pixels as an 8-bit sRGB libvips image (3 or 4 bands).
VImage toVips(const QImage &picture)
{
    startVips();
    const bool alpha = picture.hasAlphaChannel();
    // Both formats take four bytes per pixel, so the copying below is the same with and without
    // alpha.
    const QImage rgba = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    const size_t row = size_t(rgba.width()) * 4;
    QByteArray pixels;
    pixels.resize(qsizetype(row * size_t(rgba.height())));
    // Rows are copied one at a time because QImage decides where each scan line begins, while
    // libvips expects them packed without gaps.
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(pixels.data() + row * size_t(y), rgba.constScanLine(y), row);
    }
    // libvips takes its own copy of the memory, which is needed because pixels is gone when this
    // function returns while the image lives on.
    VImage image(vips_image_new_from_memory_copy(pixels.constData(), size_t(pixels.size()), rgba.width(),
                                                 rgba.height(), 4, VIPS_FORMAT_UCHAR));
    // Drops the filler byte, so an opaque picture is saved with three bands and not with a
    // meaningless alpha channel.
    if (!alpha) {
        image = image.extract_band(0, VImage::option()->set("n", 3));
    }
    // An image made from bare memory carries no colour meaning; the tag lets savers and later
    // colour conversions treat the bands as sRGB.
    return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QImage toQImage(VImage image)
{
    // The steps build on one another: conversion to sRGB turns grey or CMYK into colour bands, the
    // cast ensures one byte per band, and an opaque alpha is joined to three bands. The copy below
    // reads four bytes per pixel and relies on exactly four bands.
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR) {
        image = image.cast(VIPS_FORMAT_UCHAR);
    }
    if (image.bands() == 3) {
        image = image.bandjoin_const({ 255 });
    }
    size_t size = 0;
    void *data = image.write_to_memory(&size);
    QImage out(image.width(), image.height(), QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(out.scanLine(y), static_cast<const char *>(data) + size_t(y) * size_t(image.width()) * 4,
                    size_t(image.width()) * 4);
    }
    // write_to_memory hands the buffer to the caller, so it has to be released here with GLib's
    // own function.
    g_free(data);
    return out;
}

QList<QByteArray> icnsEntries(const QByteArray &file)
{
    QList<QByteArray> pngs;
    // Entries begin after the file's 8-byte header, and each starts with a 4-byte type and a
    // 4-byte length.
    qsizetype at = 8;
    while (at + 8 <= file.size()) {
        const quint32 length = qFromBigEndian<quint32>(file.constData() + at + 4);
        // The length includes the entry's own 8-byte header. A smaller value, above all 0, would
        // keep the loop from moving forward, and one reaching past the end would read outside the
        // file; both stop the walk and keep what was found.
        if (length < 8 || at + qsizetype(length) > file.size()) {
            break;
        }
        const QByteArray data = file.mid(at + 8, qsizetype(length) - 8);
        // Entries in other encodings are passed over, so positions in the result count PNG entries
        // and may differ from positions in the file.
        if (data.startsWith("\x89PNG")) {
            pngs.append(data);
        }
        at += qsizetype(length);
    }
    return pngs;
}

// The program blocks libvips' JPEG 2000 loader (libvips marks it untrusted);
// tests lift the block for a moment to check what was written.
QImage readBlockedJp2(const QString &path)
{
    // The block is a setting of the whole process, so while it is lifted other threads could load
    // JPEG 2000 too.
    vips_operation_block_set("VipsForeignLoadJp2k", FALSE);
    QImage picture;
    try {
        // The pixels must be decoded inside this stretch, since libvips loads lazily; toQImage and
        // copy_memory see to that. A failed load leaves the picture null and still reaches the
        // line that restores the block.
        picture = toQImage(VImage::jp2kload(encoded(path).constData()).copy_memory());
    } catch (const vips::VError &) {
        vips_error_clear();
    }
    vips_operation_block_set("VipsForeignLoadJp2k", TRUE);
    return picture;
}

QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // The mask is all ones when the lowest bit is set and zero otherwise, which applies
            // the polynomial without a branch. The result is the usual CRC-32 of PNG and zlib,
            // computed bit by bit.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

} // namespace

// Works backwards: for each stored pixel it finds where the pixel appears once the Exif
// orientation is applied, and colours it by that place. The marker is therefore at the upper left
// for a viewer that honours the tag.
QImage markerPicture(QSize upright, int orientation)
{
    // Orientations 5 to 8 exchange the axes, so an upright 80 x 40 picture is stored as 40 x 80.
    const bool swapped = orientation >= 5 && orientation <= 8;
    const QSize stored = swapped ? upright.transposed() : upright;
    QImage image(stored, QImage::Format_RGB32);
    for (int sy = 0; sy < stored.height(); ++sy) {
        for (int sx = 0; sx < stored.width(); ++sx) {
            // Pixel centres as fractions of the stored size. With orientation 6 and 80 x 40
            // upright, the stored pixel (0, 79) has u = 0.0125 and r = 0.99375, so x = 0.00625 and
            // y = 0.0125: red, in the stored picture's lower left corner.
            const double u = (sx + 0.5) / stored.width();
            const double r = (sy + 0.5) / stored.height();
            double x = u;
            double y = r;
            switch (orientation) {
            case 2: x = 1 - u, y = r; break;
            case 3: x = 1 - u, y = 1 - r; break;
            case 4: x = u, y = 1 - r; break;
            case 5: x = r, y = u; break;
            case 6: x = 1 - r, y = u; break;
            case 7: x = 1 - r, y = 1 - u; break;
            case 8: x = r, y = 1 - u; break;
            default: break;
            }
            image.setPixelColor(sx, sy, (x < 0.25 && y < 0.25) ? markerRed : markerBlue);
        }
    }
    return image;
}

// Alpha is not compared; callers that care about it check it separately.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

bool showsUprightMarker(const QImage &image)
{
    if (image.isNull()) {
        return false;
    }
    // Classified rather than compared, so colours that went through a CMYK
    // gamut or a lossy encoder still count.
    const auto reddish = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.alpha() > 200 && c.red() > c.blue() + 80;
    };
    const auto bluish = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.alpha() > 200 && c.blue() > c.red() + 50;
    };
    // Samples the middle of the red corner, the three other corners and a point just outside the
    // marker. For 80 x 40 these are (10, 5), then (70, 5), (10, 35), (70, 35) and (30, 15). The
    // last one catches a marker that grew, for example through cropping.
    const int w = image.width();
    const int h = image.height();
    return reddish(w / 8, h / 8) && bluish(w * 7 / 8, h / 8) && bluish(w / 8, h * 7 / 8) && bluish(w * 7 / 8, h * 7 / 8)
        && bluish(w * 3 / 8, h * 3 / 8);
}

bool showsUprightAlphaPicture(const QImage &image, bool keptAlpha)
{
    if (image.isNull()) {
        return false;
    }
    const int w = image.width();
    const int h = image.height();
    // These points match the regions makeAlphaPng draws: the marker, the opaque blue below it, the
    // half-transparent right side and the clear bottom quarter.
    const QColor red = image.pixelColor(w / 8, h / 8);
    const QColor blue = image.pixelColor(w / 8, h / 2);
    const QColor half = image.pixelColor(w * 3 / 4, h / 4);
    const QColor clear = image.pixelColor(w / 2, h * 7 / 8);
    if (!(red.red() > red.blue() + 80) || !(blue.blue() > blue.red() + 50)) {
        return false;
    }
    // With alpha kept, the half-transparent area must still be near 128. Otherwise the expected
    // colour is (200, 100, 50) at 128/255 over white: 200 x 0.502 + 127 is about 227, and the
    // others come to 177 and 152 in the same way.
    if (keptAlpha) {
        return std::abs(half.alpha() - 128) <= 12 && clear.alpha() <= 16;
    }
    // Flattened onto white.
    return half.alpha() == 255 && near(half, QColor(227, 177, 152), 20) && clear.alpha() == 255
        && near(clear, Qt::white, 12);
}

void makeMarkerJpeg(const QString &path, QSize upright, const JpegExtras &extras)
{
    VImage image = toVips(markerPicture(upright, extras.orientation));
    // libvips keeps resolution in pixels per millimetre, so 300 dpi becomes about 11.81.
    if (extras.dpi) {
        image = image.copy(VImage::option()->set("xres", *extras.dpi / 25.4)->set("yres", *extras.dpi / 25.4));
    }
    image.jpegsave(encoded(path).constData(), VImage::option()->set("Q", 92));

    auto file = Exiv2::ImageFactory::open(encoded(path).toStdString());
    file->readMetadata();
    Exiv2::ExifData &exif = file->exifData();
    // The pixels were already stored turned by markerPicture, so this tag must carry the same
    // orientation or the picture will not come out upright.
    exif["Exif.Image.Orientation"] = uint16_t(extras.orientation);
    if (extras.make) {
        exif["Exif.Image.Make"] = std::string("OstrelCam");
    }
    if (extras.gps) {
        exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 3 0 0");
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
        // Degrees, minutes and seconds as fractions: 52 degrees 30 minutes north, and below 13
        // degrees 24 minutes east.
        exif["Exif.GPSInfo.GPSLatitude"] = std::string("52/1 30/1 0/1");
        exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string("E");
        exif["Exif.GPSInfo.GPSLongitude"] = std::string("13/1 24/1 0/1");
    }
    if (extras.thumbnail) {
        void *buffer = nullptr;
        size_t length = 0;
        // Scaling black by 1 and adding 0, 200, 0 gives plain green, unlike the red and blue of
        // the main picture. The arithmetic yields floating point, hence the cast before encoding.
        VImage small = VImage::black(32, 24, VImage::option()->set("bands", 3)).linear({ 1, 1, 1 }, { 0, 200, 0 });
        if (vips_jpegsave_buffer(small.cast(VIPS_FORMAT_UCHAR).get_image(), &buffer, &length, nullptr) != 0) {
            throw std::runtime_error("thumbnail");
        }
        // The thumbnail is set through the same Exif data, so it reaches the file with the other
        // tags when writeMetadata runs at the end.
        Exiv2::ExifThumb thumb(exif);
        thumb.setJpegThumbnail(static_cast<const Exiv2::byte *>(buffer), long(length));
        g_free(buffer);
    }
    if (extras.xmp) {
        file->xmpData()["Xmp.dc.title"] = std::string("A test picture");
    }
    file->writeMetadata();
}

namespace {

// A small JPEG holding `text` in a comment segment.
QByteArray previewJpeg(const QByteArray &text)
{
    startVips();
    void *buffer = nullptr;
    size_t length = 0;
    VImage small = VImage::black(16, 12, VImage::option()->set("bands", 3)).linear({ 1, 1, 1 }, { 90, 160, 30 });
    // Stripping keeps other metadata out, so the comment inserted below is what identifies this
    // preview.
    if (vips_jpegsave_buffer(small.cast(VIPS_FORMAT_UCHAR).get_image(), &buffer, &length, "strip", TRUE, nullptr)
        != 0) {
        throw std::runtime_error("preview");
    }
    QByteArray jpeg(static_cast<const char *>(buffer), qsizetype(length));
    g_free(buffer);
    // The segment's length field includes its own two bytes but not the marker: the 18 characters
    // of "ostrel-xmp-preview" give 20. It goes in at offset 2, right behind the start-of-image
    // marker.
    QByteArray comment("\xFF\xFE\0\0", 4);
    qToBigEndian(quint16(text.size() + 2), comment.data() + 2);
    return jpeg.insert(2, comment + text);
}

QByteArray bigEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// One image resource: signature, id, an empty name, size and data (padded
// to an even length).
QByteArray imageResource(quint16 id, const QByteArray &data)
{
    // The empty name takes two zero bytes, a zero length and one byte that makes the field even.
    QByteArray resource
        = QByteArray("8BIM") + bigEndian16(id) + QByteArray(2, '\0') + bigEndian32(quint32(data.size())) + data;
    // The padding is not counted in the size field: 5 bytes of data are stored with size 5 and
    // occupy 6, and a reader has to skip the extra one.
    if (data.size() % 2 != 0) {
        resource.append('\0');
    }
    return resource;
}

// Photoshop's thumbnail resource: its header (JPEG format, 16 x 12, 24 bits
// per pixel, one plane) and the JPEG.
QByteArray photoshopThumbnail(const QByteArray &jpeg)
{
    QByteArray header;
    // 48 is the length of a row, 16 pixels of three bytes, and 48 x 12 = 576 the unpacked size.
    // These figures describe the picture previewJpeg draws, so both must change together.
    for (quint32 value : { 1u, 16u, 12u, 48u, 48u * 12u, quint32(jpeg.size()) }) {
        header += bigEndian32(value);
    }
    header += bigEndian16(24) + bigEndian16(1);
    return imageResource(1036, header + jpeg);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // An existing file is replaced, and a short write throws like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write the fixture");
    }
}

} // namespace

// Searches the raw bytes of the file, so a preview counts as found wherever it sits, even in a
// place no metadata reader would look. One that was compressed or encoded anew does not match.
QStringList HiddenPreviews::foundIn(const QByteArray &file) const
{
    QStringList found;
    const std::pair<const char *, const QByteArray *> previews[]
        = { { "photoshop", &photoshop }, { "maker note", &makerNote }, { "xmp", &xmp } };
    for (const auto &[name, bytes] : previews) {
        if (file.contains(*bytes)) {
            found.append(QString::fromLatin1(name));
        }
    }
    return found;
}

// Changes an existing file in place and returns the byte strings to search for afterwards. The
// Photoshop and maker note previews are recognised by the comment text inside them, the XMP one by
// its whole Base64 form, since XMP is text and holds the picture encoded.
HiddenPreviews addHiddenPreviews(const QString &path)
{
    HiddenPreviews previews;
    previews.photoshop = "ostrel-photoshop-preview";
    previews.makerNote = "ostrel-maker-note-preview";
    const QByteArray xmpPreview = previewJpeg("ostrel-xmp-preview");
    previews.xmp = xmpPreview.toBase64();

    const QByteArray resources = photoshopThumbnail(previewJpeg(previews.photoshop));
    // Chosen by the file's first bytes and not its suffix: a JPEG gets the resources in a segment
    // of their own, other formats get them as an Exif tag further down.
    const bool jpeg = readAll(path).startsWith("\xFF\xD8");
    if (jpeg) {
        // Exiv2 keeps the resources it does not write itself beside the IPTC
        // records it adds.
        const QByteArray payload = QByteArray("Photoshop 3.0", 14) + resources;
        // The argument is evaluated first, so the old content has been read completely before
        // writeBytes truncates the same path. The segment length again includes its own two bytes.
        writeBytes(
            path, readAll(path).insert(2, QByteArray("\xFF\xED") + bigEndian16(quint16(payload.size() + 2)) + payload));
    }

    // Opened after the segment was inserted, so that Exiv2 reads it and carries it over when it
    // rewrites the file.
    auto file = Exiv2::ImageFactory::open(encoded(path).toStdString());
    file->readMetadata();
    Exiv2::ExifData &exif = file->exifData();
    exif["Exif.Image.Make"] = std::string("OstrelCam");
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2021:05:06 07:08:09");
    exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 3 0 0");
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    exif["Exif.GPSInfo.GPSLatitude"] = std::string("30/1 2/1 0/1");
    // The count of 9 takes in the terminating zero after the eight letters, so the note starts
    // with a zero-ended signature before the JPEG.
    const QByteArray note = QByteArray("OSTRELMK", 9) + previewJpeg(previews.makerNote);
    Exiv2::DataValue makerNote(reinterpret_cast<const Exiv2::byte *>(note.constData()),
                               long(note.size()),
                               Exiv2::invalidByteOrder,
                               Exiv2::undefined);
    exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &makerNote);
    // TIFF and similar files have no such segments, so the resource block is stored as a tag of
    // undefined type, byte for byte.
    if (!jpeg) {
        Exiv2::DataValue block(reinterpret_cast<const Exiv2::byte *>(resources.constData()),
                               long(resources.size()),
                               Exiv2::invalidByteOrder,
                               Exiv2::undefined);
        exif.add(Exiv2::ExifKey("Exif.Image.ImageResources"), &block);
    }
    file->iptcData()["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
    file->iptcData()["Iptc.Application2.Caption"] = std::string("Harbour at dawn");
    const QByteArray packet
        = QByteArray("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                     "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about=''"
                     " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:xmpGImg='http://ns.adobe.com/xap/1.0/g/img/'>"
                     "<xmp:Thumbnails><rdf:Alt><rdf:li rdf:parseType='Resource'><xmpGImg:format>JPEG</xmpGImg:format>"
                     "<xmpGImg:image>")
        + previews.xmp
        + QByteArray("</xmpGImg:image></rdf:li></rdf:Alt></xmp:Thumbnails>"
                     "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>");
    // Setting the packet alone is not enough: the flag on the next line makes writeMetadata take
    // this text rather than build XMP from the parsed properties, which keeps the Base64 run
    // unbroken for the later search.
    file->setXmpPacket(packet.toStdString());
    file->writeXmpFromPacket(true);
    file->writeMetadata();
    return previews;
}

// The JPEG is made first and is the source of the three others, which libvips converts from it.
// The previews must be in the JPEG before it is loaded, since the converted files can receive just
// what the loader found there.
HiddenPreviewFiles
makeHiddenPreviewFiles(const QString &folder, const QString &name, QSize upright, const JpegExtras &extras)
{
    HiddenPreviewFiles files;
    const auto path
        = [&](const char *extension) -> QString { return folder + u'/' + name + u'.' + QLatin1String(extension); };
    files.jpeg = path("jpg");
    files.png = path("png");
    files.tiff = path("tiff");
    files.heic = path("heic");
    makeMarkerJpeg(files.jpeg, upright, extras);
    files.previews = addHiddenPreviews(files.jpeg);
    const VImage loaded = VImage::new_from_file(encoded(files.jpeg).constData());
    loaded.pngsave(encoded(files.png).constData());
    loaded.heifsave(encoded(files.heic).constData(),
                    VImage::option()->set("Q", 90)->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
    loaded.tiffsave(encoded(files.tiff).constData());
    // The TIFF gets the previews put in directly, whatever the conversion carried over. The
    // returned strings are dropped because they repeat those already held in files.previews.
    addHiddenPreviews(files.tiff);
    return files;
}

void addPngTextChunks(const QString &path, const QList<QPair<QByteArray, QByteArray>> &texts)
{
    QByteArray chunks;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto &[keyword, text] = texts[i];
        QByteArray type;
        QByteArray data = keyword + QByteArray(1, '\0');
        // The three text chunk kinds take turns by position, so a list of at least three texts
        // covers them all and the fourth is plain tEXt again.
        switch (i % 3) {
        case 0:
            type = "tEXt";
            data += text;
            break;
        case 1:
            // Compression method 0, then a zlib stream (qCompress puts the
            // length in front of one).
            type = "zTXt";
            // qCompress puts four bytes of length in front of the zlib stream; PNG does not expect
            // them, so they are cut off. The zero before the stream is the compression method.
            data += QByteArray(1, '\0') + qCompress(text).mid(4);
            break;
        default:
            // Not compressed, no language, no translated keyword.
            type = "iTXt";
            // The four zeros are the compression flag, the compression method and the ends of the
            // empty language and translated keyword.
            data += QByteArray(4, '\0') + text;
            break;
        }
        // The checksum covers the type and the data but not the length, so those two are joined
        // first and the length is put in front.
        const QByteArray typed = type + data;
        chunks += bigEndian32(quint32(data.size())) + typed
            + bigEndian32(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
    }
    // After the signature (8 bytes) and the header chunk (25).
    writeBytes(path, readAll(path).insert(8 + 25, chunks));
}

QList<QByteArray> pngChunkTypes(const QString &path)
{
    const QByteArray file = readAll(path);
    QList<QByteArray> types;
    for (qsizetype at = 8; at + 12 <= file.size();) {
        types.append(file.mid(at + 4, 4));
        // The stored length counts the data alone; 12 more bytes hold the length, type and
        // checksum. The header chunk has 13 bytes of data, so the walk goes from 8 to 33.
        // Checksums are not verified here.
        at += 12 + qsizetype(qFromBigEndian<quint32>(file.constData() + at));
    }
    return types;
}

void makeAlphaPng(const QString &path, QSize size)
{
    QImage picture = markerPicture(size).convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The bottom quarter is tested first and so wins over the right half where they
            // overlap. In an 80 x 40 picture rows from 30 on are clear and, above them, columns
            // from 40 on are half transparent; the rest keeps the marker picture.
            if (y >= size.height() * 3 / 4) {
                picture.setPixelColor(x, y, QColor(0, 0, 0, 0));
            } else if (x >= size.width() / 2) {
                picture.setPixelColor(x, y, QColor(200, 100, 50, 128));
            }
        }
    }
    toVips(picture).pngsave(encoded(path).constData());
}

void make16BitTiff(const QString &path, QSize size)
{
    // 257 stretches 8 bits over the full 16-bit range, since 255 x 257 = 65535; 30 becomes 7710.
    // The scaling yields floating point, so a second cast is needed.
    VImage image = toVips(markerPicture(size)).cast(VIPS_FORMAT_USHORT).linear({ 257 }, { 0 }).cast(VIPS_FORMAT_USHORT);
    // Without the new tag the image would still claim to be 8-bit sRGB although its values are 16
    // bits wide.
    image = image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    image.tiffsave(encoded(path).constData());
}

void makeAnimatedGif(const QString &path, QSize size, const QList<int> &delaysMs, int loop)
{
    static const QColor colours[] = { QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220),
                                      QColor(220, 220, 30) };
    std::vector<VImage> frames;
    for (qsizetype i = 0; i < delaysMs.size(); ++i) {
        QImage frame(size, QImage::Format_RGB32);
        // Neighbouring frames differ in colour; from the fifth frame on the colours repeat.
        frame.fill(colours[i % 4]);
        frames.push_back(toVips(frame));
    }
    // libvips holds an animation as one tall image with the frames below one another, and the page
    // height says where to cut: three frames of height 20 make an image 60 high. The copy gives an
    // image whose metadata can be set.
    VImage all = VImage::arrayjoin(frames, VImage::option()->set("across", 1)).copy();
    all.set(VIPS_META_PAGE_HEIGHT, size.height());
    // One delay per frame in milliseconds, in the order of the frames, which were created from the
    // same list.
    all.set("delay", std::vector<int>(delaysMs.begin(), delaysMs.end()));
    all.set("loop", loop);
    all.gifsave(encoded(path).constData());
}

void makeCmykJpeg(const QString &path, QSize size)
{
    // Uses the CMYK profile built into libvips, so no profile file is needed. The saved colours
    // are limited to what that profile can express.
    VImage cmyk = toVips(markerPicture(size)).icc_export(VImage::option()->set("output_profile", "cmyk"));
    cmyk.jpegsave(encoded(path).constData());
}

void makePlainPicture(const QString &path, QSize size, const QColor &colour, std::optional<double> dpi)
{
    // Alpha is included just when the colour needs it, so an opaque colour gives a file with three
    // bands.
    QImage picture(size, colour.alpha() < 255 ? QImage::Format_RGBA8888 : QImage::Format_RGB32);
    picture.fill(colour);
    VImage image = toVips(picture);
    if (dpi) {
        image = image.copy(VImage::option()->set("xres", *dpi / 25.4)->set("yres", *dpi / 25.4));
    }
    // The path's suffix decides the format.
    image.write_to_file(encoded(path).constData());
}

void makeLargePng(const QString &path, QSize size)
{
    startVips();
    // The picture is computed by libvips as the saver asks for it, so a very large size does not
    // need a QImage of that size in memory. Low compression keeps the saving quick.
    const VImage plain = (VImage::black(size.width(), size.height(), VImage::option()->set("bands", 3)) + 180)
                             .cast(VIPS_FORMAT_UCHAR);
    plain.pngsave(encoded(path).constData(), VImage::option()->set("compression", 1));
}

// Pages count from 0. An unreadable file or a page that does not exist gives a null image, so
// callers can test for that instead of catching errors.
QImage readPicture(const QString &path, int page)
{
    startVips();
    const QString suffix = suffixOf(path);
    if (suffix == u"bmp" || suffix == u"ico") {
        QImageReader reader(path);
        if (page > 0 && !reader.jumpToImage(page)) {
            return {};
        }
        return reader.read().convertToFormat(QImage::Format_RGBA8888);
    }
    try {
        if (suffix == u"icns") {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                return {};
            }
            const QList<QByteArray> entries = icnsEntries(file.readAll());
            if (page >= entries.size()) {
                return {};
            }
            // libvips reads from the entry's bytes without copying them, so toQImage has to finish
            // while entries is alive, as it does here.
            return toQImage(VImage::new_from_buffer(entries[page].constData(), size_t(entries[page].size()), ""));
        }
        if (suffix == u"jp2") {
            return readBlockedJp2(path);
        }
        // The page option is passed just for later pages because some loaders, JPEG's among them,
        // have no such option and would fail on it.
        VImage image = page > 0 ? VImage::new_from_file(encoded(path).constData(), VImage::option()->set("page", page))
                                : VImage::new_from_file(encoded(path).constData());
        return toQImage(image);
    } catch (const vips::VError &) {
        vips_error_clear();
        return {};
    }
}

int pictureCount(const QString &path)
{
    startVips();
    const QString suffix = suffixOf(path);
    if (suffix == u"ico" || suffix == u"bmp") {
        QImageReader reader(path);
        // Qt may report 0 images for a format whose count it cannot tell, so a readable file
        // counts as at least one; an unreadable one gives 0.
        return reader.canRead() ? std::max(1, reader.imageCount()) : 0;
    }
    if (suffix == u"icns") {
        return int(iconEntrySides(path).size());
    }
    if (suffix == u"jp2") {
        return readBlockedJp2(path).isNull() ? 0 : 1;
    }
    try {
        const VImage image = VImage::new_from_file(encoded(path).constData());
        int pages = 1;
        // Formats with a single picture do not have this field, and reading it unasked would leave
        // an error behind, so its presence is tested first and 1 stands otherwise.
        if (vips_image_get_typeof(image.get_image(), VIPS_META_N_PAGES) != 0) {
            vips_image_get_int(image.get_image(), VIPS_META_N_PAGES, &pages);
        }
        return pages;
    } catch (const vips::VError &) {
        vips_error_clear();
        return 0;
    }
}

QList<int> iconEntrySides(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    QList<int> sides;
    // In a PNG entry the width sits at offset 16, behind 8 bytes of signature and the length and
    // type of the header chunk.
    if (suffixOf(path) == u"icns") {
        for (const QByteArray &png : icnsEntries(bytes)) {
            // The PNG header's width.
            sides.append(int(qFromBigEndian<quint32>(png.constData() + 16)));
        }
        return sides;
    }
    if (bytes.size() < 6) {
        return {};
    }
    // The 6-byte header ends with the number of entries, and 16-byte entries follow. The loop also
    // stops at the end of the file: the second entry is read if at least 6 + 32 = 38 bytes exist.
    const int count = qFromLittleEndian<quint16>(bytes.constData() + 4);
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        // Width is a single byte, in which 0 stands for 256. The cast matters where char is
        // signed, as 128 and above would otherwise turn negative.
        const int side = static_cast<unsigned char>(bytes[6 + 16 * i]);
        sides.append(side == 0 ? 256 : side);
    }
    return sides;
}

// Combines a search of the raw bytes with what a metadata parser finds. When the parser cannot
// open the file, readable and the parsed fields keep their defaults, while the raw search for XMP
// still counts.
MetadataSummary readMetadata(const QString &path)
{
    startVips();
    MetadataSummary summary;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Finds an XMP packet even where the parser does not look; the parsed result is added to
        // this one at the end and does not replace it.
        summary.xmp = file.readAll().contains("x:xmpmeta");
    }
    const QString suffix = suffixOf(path);
    if (suffix == u"heic" || suffix == u"avif") {
        // exiv2 0.27 does not read HEIF; libvips' own Exif parser does.
        try {
            const VImage image = VImage::new_from_file(encoded(path).constData());
            VipsImage *im = image.get_image();
            summary.readable = true;
            const char *text = nullptr;
            if (vips_image_get_typeof(im, "exif-ifd0-Orientation") != 0
                && vips_image_get_string(im, "exif-ifd0-Orientation", &text) == 0) {
                // libvips gives the tag as text that begins with the number and goes on with a
                // description, so atoi takes just the leading digits.
                summary.orientation = std::atoi(text);
            }
            summary.make = vips_image_get_typeof(im, "exif-ifd0-Make") != 0;
            summary.gps = vips_image_get_typeof(im, "exif-ifd3-GPSLatitude") != 0;
            // Either the thumbnail data itself or the tag pointing to it counts, so a leftover of
            // one without the other is reported too.
            summary.thumbnail = vips_image_get_typeof(im, "jpeg-thumbnail-data") != 0
                || vips_image_get_typeof(im, "exif-ifd1-JPEGInterchangeFormat") != 0;
        } catch (const vips::VError &) {
            vips_error_clear();
        }
        return summary;
    }
    try {
        auto image = Exiv2::ImageFactory::open(encoded(path).toStdString());
        image->readMetadata();
        summary.readable = true;
        const Exiv2::ExifData &exif = image->exifData();
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end()) {
            summary.orientation = int(orientation->toLong());
        }
        summary.make = exif.findKey(Exiv2::ExifKey("Exif.Image.Make")) != exif.end();
        summary.gps = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")) != exif.end();
        Exiv2::ExifThumbC thumb(exif);
        // Copying the thumbnail out gives an empty buffer when there is none, so the size serves
        // as the test.
        summary.thumbnail = thumb.copy().size_ > 0;
        const auto compression = exif.findKey(Exiv2::ExifKey("Exif.Image.Compression"));
        if (compression != exif.end()) {
            summary.tiffCompression = int(compression->toLong());
        }
        summary.xmp = summary.xmp || !image->xmpData().empty();
    } catch (const Exiv2::AnyError &) {
    }
    return summary;
}

QImage busyPicture()
{
    QImage picture(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Computed from the position, so the picture is the same in each run while
            // neighbouring pixels differ. The pixel (10, 10) is (100, 100, 176), the last from 130
            // ^ 50.
            picture.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x * 13 ^ y * 5) % 256));
        }
    }
    return picture;
}

vips::VImage grain(int width, int height)
{
    std::vector<vips::VImage> planes;
    // The planes are separate noise, so the channels do not follow one another and the result is
    // coloured grain, hard to compress. Values beyond 0 to 255 are clipped by the cast below.
    for (int i = 0; i < 3; ++i) {
        planes.push_back(
            vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("mean", 128.0)->set("sigma", 70.0)));
    }
    return vips::VImage::bandjoin(planes)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QByteArray savedAs(const vips::VImage &image, const char *suffix)
{
    void *buffer = nullptr;
    size_t length = 0;
    // The suffix, such as ".png", picks the encoder. The buffer belongs to the caller, so its
    // bytes are copied before it is released.
    image.write_to_buffer(suffix, &buffer, &length);
    const QByteArray bytes(static_cast<const char *>(buffer), qsizetype(length));
    g_free(buffer);
    return bytes;
}

QByteArray trailerWithoutJpegEnd(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes for the same size.
    QRandomGenerator random(7);
    for (char &byte : bytes) {
        byte = char(random.bounded(256));
    }
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        // Breaks up each end-of-image marker by zeroing its second byte. A zero is neither half of
        // the marker, so the change cannot form a new one with its neighbours.
        if (uchar(bytes[i]) == 0xFF && uchar(bytes[i + 1]) == 0xD9) {
            bytes[i + 1] = 0;
        }
    }
    return bytes;
}

// The declared size appears in the header fields alone. The file is 65 bytes for whatever width
// and height are given: 8 of signature, 25 for the header chunk, 20 for the data chunk and 12 for
// the end.
QByteArray pngHeaderOnly(quint32 width, quint32 height, int colourType)
{
    const auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray out(4, '\0');
        qToBigEndian(quint32(data.size()), out.data());
        const QByteArray body = QByteArray(type, 4) + data;
        out += body;
        QByteArray crc(4, '\0');
        // Taken over the type and data together, as PNG requires, so a reader accepts the chunk
        // and gets as far as the declared size.
        qToBigEndian(crc32Of(body), crc.data());
        out += crc;
        return out;
    };
    // Width and height take four bytes each, then come depth and colour type; the last three bytes
    // stay 0 for compression, filter and no interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = char(colourType);
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    file += chunk("IHDR", ihdr);
    file += chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    file += chunk("IEND", {});
    return file;
}

} // namespace ostrel::test
