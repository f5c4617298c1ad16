#pragma once

// Pictures and PDFs the tool tests make for themselves.

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include "actions/fileaction.h"

#include <optional>

namespace ostrel::test {

// The declaration of the tool row `id` in the catalogue (empty when none).
actions::ActionDeclaration toolDeclaration(const QString &id);

// An opaque PNG whose pixels are drawn at random (seeded) from `colours`
// distinct colours, each in its own 15-bit bucket, so it barely deflates.
void makeNoisyPalettePng(const QString &path, QSize size, int colours);
// An RGB picture of coloured noise softened a little (photo-like), in the
// format of the extension, with a resolution when given.
void makeNoisePicture(const QString &path, QSize size, std::optional<double> dpi = std::nullopt);
// A PDF with one page showing `picture` (any picture file), Flate-encoded.
void makePicturePdf(const QString &picture, const QString &pdf);
// Sets the PDF's document information (empty values left out) in place.
void setPdfInfo(const QString &path, const QString &title, const QString &author);
// Adds an opaque maker note to a JPEG's Exif data in place.
void addMakerNote(const QString &path);

// The filters of every picture stream of a PDF, in object order.
QStringList pdfPictureFilters(const QString &path);
// The pixel size of every picture stream of a PDF, in object order.
QList<QSize> pdfPictureSizes(const QString &path);

// The entries of an indexed PNG's colour table; -1 when it has none.
int paletteSize(const QString &path);

// Exif, IPTC and XMP of a file as Exiv2 reads them ("Exif.Image.Artist" ->
// its text); empty when Exiv2 cannot read the file.
QMap<QString, QString> metadataOf(const QString &path);
// The bytes from the first start-of-scan marker of a JPEG to its end: the
// compressed picture data.
QByteArray jpegScans(const QString &path);

// Frames of an animated GIF as libvips reads them: their count, delays in
// milliseconds and loop count.
struct GifSummary {
    int frames = 0;
    QSize size;
    QList<int> delays;
    std::optional<int> loop;
};
GifSummary readGif(const QString &path);

} // namespace ostrel::test
