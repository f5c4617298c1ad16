#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QSize>
#include <QString>

#include <optional>

namespace vips {
class VImage;
}

namespace ostrel::test {

// The test picture: a red block over the top-left quarter of each side, blue
// elsewhere, so a reader can tell whether a picture is upright (and not
// mirrored).
extern const QColor markerRed;
extern const QColor markerBlue;

// The marker picture as a file with Exif `orientation` must store it so
// that it displays upright at `upright` pixels.
QImage markerPicture(QSize upright, int orientation = 1);
// True when `image` shows the marker picture upright.
bool showsUprightMarker(const QImage &image);
// True when `image` shows the picture of makeAlphaPng upright: with its
// transparency, or flattened onto white.
bool showsUprightAlphaPicture(const QImage &image, bool keptAlpha);
// True when the colours are within `tolerance` per channel.
bool near(const QColor &a, const QColor &b, int tolerance = 40);

// What a generated JPEG carries besides its pixels.
struct JpegExtras {
    int orientation = 1;
    bool make = true;      // Exif Make "OstrelCam"
    bool gps = true;       // a GPS position
    bool thumbnail = true; // an embedded Exif thumbnail
    bool xmp = true;       // an XMP packet with a title
    std::optional<double> dpi;
};

// A JPEG of the marker picture, stored for `extras.orientation`, with the
// extras written by exiv2.
void makeMarkerJpeg(const QString &path, QSize upright, const JpegExtras &extras = {});
// A PNG: the marker picture, its right half half-transparent in the colour
// (200, 100, 50), its bottom quarter fully transparent.
void makeAlphaPng(const QString &path, QSize size);
// A 16-bit RGB TIFF of the marker picture.
void make16BitTiff(const QString &path, QSize size);
// An animated GIF with one plain frame per delay (red, green, blue, ...).
void makeAnimatedGif(const QString &path, QSize size, const QList<int> &delaysMs, int loop);
// A CMYK JPEG of the marker picture (through libvips' CMYK profile).
void makeCmykJpeg(const QString &path, QSize size);
// Any picture of one colour; the format follows the extension (".png",
// ".jpg", ".tif", ".heic", ...), with a recorded resolution when given.
void makePlainPicture(const QString &path, QSize size, const QColor &colour, std::optional<double> dpi = std::nullopt);

// A PNG of one colour with more pixels than are ever held in memory here:
// libvips writes it as it makes it. Reading it takes a while.
void makeLargePng(const QString &path, QSize size);

// A photograph-like picture of 160 × 120 whose every pixel differs from its
// neighbours, so that its compressed data is long enough to cut or garble in
// the middle of the pixels.
QImage busyPicture();

// Coarse colour grain, 8-bit sRGB: its JPEG scans are long, full of stuffed
// 0xFF bytes (and of restart markers when asked for).
vips::VImage grain(int width, int height);
// `image` as libvips writes it for `suffix` (".jpg[Q=90,interlace]",
// ".png").
QByteArray savedAs(const vips::VImage &image, const char *suffix);

// What a phone appends to the JPEG of a motion photo (its video): `size`
// bytes of noise among which no JPEG end marker (FF D9) occurs.
QByteArray trailerWithoutJpegEnd(qsizetype size);

// A PNG whose header promises `width` × `height` pixels but holds almost no
// data: a decompression bomb's calling card. 8-bit samples; the colour type
// of the header's (2 RGB, 0 grey, 6 RGBA).
QByteArray pngHeaderOnly(quint32 width, quint32 height, int colourType = 2);

// Reads picture `page` of a file as stored, in 8-bit sRGB RGBA, without the
// code under test: libvips for its own formats, Qt for BMP and ICO, the PNG
// entries of an ICNS file. Null when it cannot be read.
QImage readPicture(const QString &path, int page = 0);
// The number of pictures in a file (pages, frames, icon entries).
int pictureCount(const QString &path);

// The sides of the square entries of an ICO or ICNS file, in file order.
QList<int> iconEntrySides(const QString &path);

// Previews of the whole picture that files carry in their metadata, which
// an edited copy must not keep. Each holds a text of its own, so a test can
// look for it in a file's bytes.
struct HiddenPreviews {
    QByteArray photoshop; // the Photoshop thumbnail (image resource 1036)
    QByteArray makerNote; // the preview in a camera maker's note (Exif 0x927C)
    QByteArray xmp; // the XMP thumbnail (xmpGImg), as XMP holds it: base 64

    // Those `file` still holds, by name ("photoshop", "maker note", "xmp").
    QStringList foundIn(const QByteArray &file) const;
};

// Adds to a JPEG or TIFF file, in place: a camera's Exif (Make "OstrelCam",
// DateTimeOriginal "2021:05:06 07:08:09", a GPS position) whose maker note
// holds a preview, the IPTC caption "Harbour at dawn", an XMP packet with a
// thumbnail, and Photoshop image resources holding a thumbnail beside the
// IPTC records (in the Photoshop segment of a JPEG, the image resources tag
// of a TIFF).
HiddenPreviews addHiddenPreviews(const QString &path);

// One photo (the marker picture stored for `extras.orientation`) in four
// containers, each with the metadata of addHiddenPreviews as it holds it: the
// JPEG and the TIFF through Exiv2, the PNG and the HEIC (quality 90) as
// libvips writes the JPEG's metadata into them (Exif with the maker's note,
// and XMP; no IPTC records). Named `name` with their extensions in `folder`.
struct HiddenPreviewFiles {
    HiddenPreviews previews;
    QString jpeg;
    QString png;
    QString tiff;
    QString heic;
};
HiddenPreviewFiles
makeHiddenPreviewFiles(const QString &folder, const QString &name, QSize upright, const JpegExtras &extras = {});

// Adds tEXt, zTXt and iTXt chunks to a PNG file, in place, after its header:
// one chunk per keyword and text, in that order of kinds, round robin.
void addPngTextChunks(const QString &path, const QList<QPair<QByteArray, QByteArray>> &texts);
// The types of a PNG file's chunks, in file order.
QList<QByteArray> pngChunkTypes(const QString &path);

// Exif/XMP as exiv2 sees them.
struct MetadataSummary {
    bool readable = false;
    std::optional<int> orientation;
    bool make = false;
    bool gps = false;
    bool thumbnail = false;
    bool xmp = false;
    std::optional<int> tiffCompression;
};
MetadataSummary readMetadata(const QString &path);

} // namespace ostrel::test
