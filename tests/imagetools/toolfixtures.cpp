/*
 * Makes the pictures and PDFs the tool tests work on and reads finished files back as plain values
 * the tests can compare. The makers write to the path they are given, and the functions that add
 * metadata change an existing file in place, so they have to run before the action under test. The
 * readers use Exiv2, qpdf, libvips and Qt directly, apart from the actions being tested. Failures
 * differ by side: several makers throw, while metadataOf(), jpegScans() and readGif() return an
 * empty value that the test's own expectations then reject.
 */
#include "toolfixtures.h"

#include "support/fixtures.h"
#include "support/imagefixtures.h"

#include "catalogue/toolactions.h"
#include "image/imagestopdf.h"

#include <QFile>
#include <QMap>
#include <QRandomGenerator>

#include <exiv2/exiv2.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <vips/vips8>

#include <stdexcept>

namespace ostrel::test {

actions::ActionDeclaration toolDeclaration(const QString &id)
{
    for (const auto &row : catalogue::ToolActions::rows()) {
        if (row.declaration.id == id) {
            return row.declaration;
        }
    }
    return {};
}

using vips::VImage;

namespace {

// The library calls take a plain char pointer. A pointer into this temporary is good only until
// the end of the full expression, so a caller that needs it longer must keep the array in a
// variable.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

void startVips()
{
    // Repeated calls do no harm, so each function that needs libvips can start it without knowing
    // whether another already has.
    if (VIPS_INIT("ostrel-tool-tests") != 0) {
        throw std::runtime_error("libvips did not start");
    }
}

} // namespace

void makeNoisyPalettePng(const QString &path, QSize size, int colours)
{
    QList<QRgb> table;
    // 32 levels per channel; step through distinct 15-bit buckets.
    for (int i = 0; i < colours; ++i) {
        // 7 is odd, so red takes 32 different values before it repeats. After 32 steps red and
        // blue start again, but green has moved on by 5: colour 0 is (0, 0, 3) and colour 32 is
        // (0, 5, 3). This keeps up to 1024 colours distinct.
        const int r = (i * 7) % 32;
        const int g = (i / 32 * 5 + i) % 32;
        const int b = (i * 13 + 3) % 32;
        // Each level becomes the third value of its bucket of eight, from 2 up to 31 * 8 + 2 =
        // 250, so it stays in range and off the bucket's edge.
        table.append(qRgb(r * 8 + 2, g * 8 + 2, b * 8 + 2));
    }
    QImage picture(size, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each run, so file sizes do not vary between runs.
    QRandomGenerator random(42);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // bounded() returns 0 up to colours - 1, which are the valid indexes; at least one
            // colour is needed.
            line[x] = table[int(random.bounded(quint32(colours)))];
        }
    }
    if (!picture.save(path, "PNG")) {
        throw std::runtime_error("cannot write the PNG");
    }
}

void makeNoisePicture(const QString &path, QSize size, std::optional<double> dpi)
{
    startVips();
    std::vector<VImage> bands;
    for (int i = 0; i < 3; ++i) {
        // Each band gets noise of its own; the same noise in all three would be grey.
        bands.push_back(VImage::gaussnoise(size.width(), size.height(), VImage::option()->set("mean", 128)->set("sigma", 40)));
    }
    // The blur works on the noise before it is rounded, and the cast then clips values outside 0
    // to 255 instead of wrapping them round.
    VImage rgb = VImage::bandjoin(bands).gaussblur(1.0).cast(VIPS_FORMAT_UCHAR);
    // Joined bands carry no colour meaning, so the picture is marked as sRGB. The copy changes
    // only the header, not the pixels.
    rgb = rgb.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (dpi) {
        // libvips counts pixels per millimetre and an inch is 25.4 mm, so 300 dpi is stored as
        // about 11.8.
        rgb = rgb.copy(VImage::option()->set("xres", *dpi / 25.4)->set("yres", *dpi / 25.4));
    }
    rgb.write_to_file(encoded(path).constData());
}

void makePicturePdf(const QString &picture, const QString &pdf)
{
    image::ImagesToPDF::write({ QUrl::fromLocalFile(picture) }, QUrl::fromLocalFile(pdf));
}

void setPdfInfo(const QString &path, const QString &title, const QString &author)
{
    QPDF pdf;
    pdf.processFile(encoded(path).constData());
    // A fresh dictionary replaces the old one, so entries the file had before are gone and not
    // merged with the new ones.
    QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    if (!title.isEmpty()) {
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title.toStdString()));
    }
    if (!author.isEmpty()) {
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(author.toStdString()));
    }
    pdf.getTrailer().replaceKey("/Info", info);
    // qpdf reads objects from the source only as it needs them, even while writing, so the output
    // must not go over the file still being read.
    const QString temporary = path + QStringLiteral(".tmp");
    {
        // The writer keeps the name's pointer: the bytes must outlive it.
        const QByteArray name = encoded(temporary);
        QPDFWriter writer(pdf, name.constData());
        writer.write();
    }
    // QFile::rename() does not overwrite an existing file, so the old one has to go first.
    QFile::remove(path);
    QFile::rename(temporary, path);
}

void addMakerNote(const QString &path)
{
    auto file = Exiv2::ImageFactory::open(encoded(path).toStdString());
    file->readMetadata();
    // Exif stores maker notes as bytes of undefined type, which readers do not interpret as text.
    Exiv2::DataValue note(Exiv2::undefined);
    const std::string bytes = "OSTRELNOTE-0123456789";
    note.read(reinterpret_cast<const Exiv2::byte *>(bytes.data()), long(bytes.size()));
    file->exifData().add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &note);
    // Up to here the note exists only in memory.
    file->writeMetadata();
}

QStringList pdfPictureFilters(const QString &path)
{
    QPDF pdf;
    pdf.processFile(encoded(path).constData());
    QStringList filters;
    for (QPDFObjectHandle &object : pdf.getAllObjects()) {
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
            // A filter may be one name or an array of them, so its PDF text is kept as it is, for
            // example "/DCTDecode". A stream without a filter gives "null".
            QPDFObjectHandle filter = object.getDict().getKey("/Filter");
            filters.append(QString::fromStdString(filter.unparse()));
        }
    }
    return filters;
}

QList<QSize> pdfPictureSizes(const QString &path)
{
    QPDF pdf;
    pdf.processFile(encoded(path).constData());
    QList<QSize> sizes;
    for (QPDFObjectHandle &object : pdf.getAllObjects()) {
        // Pictures in DeviceGray are left out. Soft masks are stored that way, so a picture with
        // transparency counts once and not twice; a plain grey picture is left out too.
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image")
            && !object.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceGray")) {
            sizes.append(QSize(object.getDict().getKey("/Width").getIntValueAsInt(),
                               object.getDict().getKey("/Height").getIntValueAsInt()));
        }
    }
    return sizes;
}

int paletteSize(const QString &path)
{
    const QImage image(path);
    // A file that cannot be loaded gives an image without a valid format, and so also -1.
    return image.format() == QImage::Format_Indexed8 ? int(image.colorCount()) : -1;
}

QMap<QString, QString> metadataOf(const QString &path)
{
    QMap<QString, QString> values;
    try {
        auto file = Exiv2::ImageFactory::open(encoded(path).toStdString());
        file->readMetadata();
        for (const auto &datum : file->exifData()) {
            values.insert(QString::fromStdString(datum.key()), QString::fromStdString(datum.toString()));
        }
        for (const auto &datum : file->iptcData()) {
            const QString key = QString::fromStdString(datum.key());
            const QString value = QString::fromStdString(datum.toString());
            // IPTC repeats a key for each value, such as one entry for each keyword. A plain
            // insert would keep just the last, so the values are joined in file order.
            values.insert(key, values.contains(key) ? values[key] + u'|' + value : value);
        }
        for (const auto &datum : file->xmpData()) {
            values.insert(QString::fromStdString(datum.key()), QString::fromStdString(datum.toString()));
        }
    } catch (const Exiv2::AnyError &) {
        // An error halfway must not leave a partial map that looks like a full reading.
        values.clear();
    }
    return values;
}

QByteArray jpegScans(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    // Walk the segments (an Exif thumbnail holds markers of its own).
    qsizetype at = 2;
    // Four bytes are read in each round, two for the marker and two for the length, so the loop
    // ends when fewer are left or the next byte does not begin a marker.
    while (at + 4 <= bytes.size() && quint8(bytes[at]) == 0xFF) {
        const quint8 marker = quint8(bytes[at + 1]);
        if (marker == 0xDA) {
            return bytes.mid(at);
        }
        // The length is stored high byte first and counts its own two bytes but not the marker: FF
        // E0 00 10 moves on by 2 + 16 = 18.
        at += 2 + ((quint8(bytes[at + 2]) << 8) | quint8(bytes[at + 3]));
    }
    return {};
}

GifSummary readGif(const QString &path)
{
    startVips();
    GifSummary summary;
    try {
        // With n at -1 all frames are loaded, stacked in one tall image. Three frames 150 pixels
        // high give a height of 450, which divided by the page height is 3.
        const VImage all = VImage::new_from_file(encoded(path).constData(), VImage::option()->set("n", -1));
        const int pageHeight = vips_image_get_page_height(all.get_image());
        summary.frames = all.height() / pageHeight;
        summary.size = QSize(all.width(), pageHeight);
        if (all.get_typeof("delay") != 0) {
            for (int d : all.get_array_int("delay")) {
                summary.delays.append(d);
            }
        }
        // A missing loop field leaves the optional empty, which keeps it apart from a stored 0.
        if (all.get_typeof("loop") != 0) {
            summary.loop = all.get_int("loop");
        }
    } catch (const vips::VError &) {
        // libvips gathers its messages in a shared buffer; clearing it keeps this failure out of
        // the text of a later one. The summary is returned with 0 frames.
        vips_error_clear();
    }
    return summary;
}

} // namespace ostrel::test
