#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vips {
class VImage;
}

namespace ostrel::image {

struct PropertyField;

// The properties of one picture in a file, and what is written back with it:
// its metadata (Exif with its GPS block, IPTC, XMP, ...) as libvips names and
// holds it ("exif-data", "exif-ifd0-Make", "exif-ifd3-GPSLatitude",
// "iptc-data", "xmp-data", ...), its orientation, its resolution and its
// pixel size, plus the writer settings a frame can carry (compression
// quality, TIFF compression, animation delay). A value; copies share the
// immutable field values.
//
// The colour profile is not a property here: it belongs to the pixels and
// stays with the Image.
class ImageProperties final {
public:
    enum class TIFFCompression { none, lzw };

    ImageProperties();
    ~ImageProperties();
    ImageProperties(const ImageProperties &);
    ImageProperties &operator=(const ImageProperties &);
    ImageProperties(ImageProperties &&) noexcept;
    ImageProperties &operator=(ImageProperties &&) noexcept;

    // Every metadata field of `image`, its resolution and the size of one
    // of its frames.
    static ImageProperties of(const vips::VImage &image);

    // A copy of `image` whose metadata are exactly these properties: every
    // metadata field of the image that is not one of them is removed (the
    // embedded thumbnail and the XMP packet included), except the colour
    // profile; the resolution is set (72 dpi when there is none).
    vips::VImage appliedTo(const vips::VImage &image) const;

    bool isEmpty() const;

    // The stored orientation, 1 to 8 as Exif counts; 1 when there is none.
    quint32 orientation() const;
    bool hasOrientation() const;
    void setOrientation(quint32 orientation);

    // Dots per inch, when the file records a resolution.
    std::optional<double> dpiWidth() const { return m_dpiWidth; }
    std::optional<double> dpiHeight() const { return m_dpiHeight; }
    void setDPI(std::optional<double> width, std::optional<double> height);

    // The pixel size of the picture as stored; empty when unknown.
    QSize pixelSize() const { return m_pixelSize; }
    void setPixelSize(QSize size) { m_pixelSize = size; }

    // Metadata fields by their libvips name.
    QList<QByteArray> fieldNames() const;
    bool contains(const QByteArray &name) const;
    std::optional<QByteArray> blob(const QByteArray &name) const;
    std::optional<QString> text(const QByteArray &name) const;
    std::optional<int> integer(const QByteArray &name) const;
    void setBlob(const QByteArray &name, const QByteArray &value);
    void setText(const QByteArray &name, const QString &value);
    void setInteger(const QByteArray &name, int value);
    void remove(const QByteArray &name);
    // Copies field `name` of `other` as it is, when it has one.
    void copyField(const ImageProperties &other, const QByteArray &name);
    // Keeps the fields `keep` answers true for.
    void filterFields(const std::function<bool(const QByteArray &name)> &keep);

    // Writer settings of this frame.
    std::optional<double> lossyCompressionQuality; // 0 to 1
    std::optional<TIFFCompression> tiffCompression;
    std::optional<int> frameDelayMilliseconds; // animated GIF frames

private:
    void set(std::shared_ptr<const PropertyField> field);

    QList<std::shared_ptr<const PropertyField>> m_fields;
    std::optional<double> m_dpiWidth;
    std::optional<double> m_dpiHeight;
    QSize m_pixelSize;
};

// The properties of a whole file written at once.
struct DestinationProperties {
    // How often an animated GIF repeats; 0 repeats for ever.
    std::optional<int> gifLoopCount;

    bool isEmpty() const { return !gifLoopCount; }
};

} // namespace ostrel::image
