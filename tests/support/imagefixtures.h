#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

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
