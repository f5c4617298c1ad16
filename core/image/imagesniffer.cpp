/*
 * Recognises a picture format from the first bytes of its data, without regard to file names.
 * sniffFile reads the head of a file and passes it to sniff, which tries one signature after
 * another and returns the first match. Each test checks the length first, so short or empty data
 * ends as unknown.
 */
#include "imagesniffer.h"
#include "foundation/localfiles.h"

#include <QFile>

#include <cstring>

namespace ostrel::image {

namespace {

bool startsWith(const QByteArray &head, std::initializer_list<unsigned char> bytes, qsizetype offset = 0)
{
    if (head.size() < offset + qsizetype(bytes.size())) {
        return false;
    }
    qsizetype i = offset;
    for (unsigned char b : bytes) {
        // Plain char may be signed, in which case 0xFF would read as -1 and not match without the
        // cast.
        if (static_cast<unsigned char>(head[i++]) != b) {
            return false;
        }
    }
    return true;
}

// The length comes from strlen, so signatures containing zero bytes need the byte-list overload.
bool startsWith(const QByteArray &head, const char *text, qsizetype offset = 0)
{
    const qsizetype length = qsizetype(std::strlen(text));
    return head.size() >= offset + length && head.mid(offset, length) == QByteArray(text, length);
}

// The ISO base media brands libheif decodes: HEIF stills and sequences with
// HEVC, and AVIF.
bool isHeifBrand(const QByteArray &brand)
{
    static const char *const brands[] = { "heic", "heix", "hevc", "hevx", "heim", "heis",
                                          "hevm", "hevs", "mif1", "msf1", "avif", "avis" };
    for (const char *b : brands) {
        if (brand == b) {
            return true;
        }
    }
    return false;
}

} // namespace

ImageSniffer::Format ImageSniffer::sniff(const QByteArray &head)
{
    if (startsWith(head, { 0xFF, 0xD8, 0xFF })) {
        return Format::jpeg;
    }
    if (startsWith(head, { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A })) {
        return Format::png;
    }
    if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) {
        return Format::gif;
    }
    // II marks little-endian and MM big-endian files; 0x2A is classic TIFF and 0x2B BigTIFF.
    if (startsWith(head, { 'I', 'I', 0x2A, 0x00 }) || startsWith(head, { 'M', 'M', 0x00, 0x2A })
        || startsWith(head, { 'I', 'I', 0x2B, 0x00 }) || startsWith(head, { 'M', 'M', 0x00, 0x2B })) {
        return Format::tiff;
    }
    // RIFF also wraps sound and video, so the form type at offset 8 decides; the size between them
    // is ignored.
    if (startsWith(head, "RIFF") && startsWith(head, "WEBP", 8)) {
        return Format::webp;
    }
    // Only the major brand at bytes 8 to 11 is looked at, not the compatible brands after it.
    if (startsWith(head, "ftyp", 4) && head.size() >= 12 && isHeifBrand(head.mid(8, 4))) {
        return Format::heif;
    }
    // Either the JP2 container's signature box or a bare JPEG 2000 codestream.
    if (startsWith(head, { 0x00, 0x00, 0x00, 0x0C, 'j', 'P', 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A })
        || startsWith(head, { 0xFF, 0x4F, 0xFF, 0x51 })) {
        return Format::jp2;
    }
    // Two letters are weak evidence, so the data must also reach past the 14-byte file header and
    // the 4-byte size that follows.
    if (startsWith(head, "BM") && head.size() >= 18) {
        return Format::bmp;
    }
    // Bytes 4 and 5 count the icons; a file with none is not accepted.
    if (startsWith(head, { 0x00, 0x00, 0x01, 0x00 }) && head.size() >= 6 && (head[4] != 0 || head[5] != 0)) {
        return Format::ico;
    }
    if (startsWith(head, "icns")) {
        return Format::icns;
    }
    return Format::unknown;
}

// A file that cannot be opened gives the same answer as one that is not recognised.
ImageSniffer::Format ImageSniffer::sniffFile(const QString &path)
{
    QFile file;
    if (!foundation::LocalFiles::open(file, path, QIODevice::ReadOnly)) {
        return Format::unknown;
    }
    return sniff(file.read(headerSize));
}

} // namespace ostrel::image
