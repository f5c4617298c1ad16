/*
 * Holds a picture's metadata as a list of named, immutable libvips values and carries it between
 * libvips images. ImageProperties::of reads the fields, resolution and frame size of an image;
 * callers then edit the list, and appliedTo puts the result on a copy of the image to be written.
 * Copies of the properties share the values, so an edit swaps a list entry for a new one and
 * leaves the old value alone. Resolution is kept apart from the fields, in dots per inch, while
 * libvips counts pixels per millimetre.
 */
#include "imageproperties.h"

#include "exifblock.h"

#include <vips/vips8>

#include <cstring>

namespace ostrel::image {

using vips::VImage;

namespace {

// Release callback for blobs handed to libvips. It pairs with g_memdup2, whose memory must go back
// through g_free, and runs once the last holder of the blob lets go.
int freeBlob(void *data, void *)
{
    g_free(data);
    return 0;
}

} // namespace

// One field's value as libvips holds it; immutable once made.
struct PropertyField {
    QByteArray name;
    GValue value = G_VALUE_INIT;

    PropertyField(QByteArray n, const GValue &v)
        : name(std::move(n))
    {
        // A GValue needs its type before anything can be stored in it, so the type is taken from
        // the source value.
        g_value_init(&value, G_VALUE_TYPE(&v));
        if (G_VALUE_HOLDS(&v, VIPS_TYPE_BLOB)) {
            // A loader may lend a blob's bytes only while its image is open
            // (the HEIF loader's Exif and XMP): the field keeps its own copy.
            size_t length = 0;
            const void *data = vips_value_get_blob(&v, &length);
            vips_value_set_blob(&value, freeBlob, g_memdup2(data, gsize(length)), length);
        } else {
            g_value_copy(&v, &value);
        }
    }
    ~PropertyField() { g_value_unset(&value); }
    Q_DISABLE_COPY_MOVE(PropertyField)
};

namespace {

constexpr double kMillimetresPerInch = 25.4;
// What libvips reports when a file records no resolution (1 pixel per mm);
// PNG and JPEG loaders report 72 dpi instead, which means the same.
constexpr double kUnknownResolution = 1.0;
constexpr double kDefaultDPI = 72.0;

// True for the fields that describe the image itself rather than its metadata. libvips lists them
// along with the rest, but appliedTo must neither remove nor copy them; xres and yres travel as
// the dpi members instead.
bool isHeaderField(const char *name)
{
    static const char *const header[] = { "width",  "height",  "bands", "format", "coding", "interpretation",
                                          "xoffset", "yoffset", "xres",  "yres",   "filename" };
    for (const char *h : header) {
        if (std::strcmp(h, name) == 0) {
            return true;
        }
    }
    return false;
}

// The names are copied into a list of their own, so a caller can remove fields from the image
// while walking it.
QList<QByteArray> metadataFields(const VImage &image)
{
    QList<QByteArray> names;
    gchar **fields = vips_image_get_fields(image.get_image());
    for (gchar **f = fields; f && *f; ++f) {
        if (!isHeaderField(*f)) {
            names.append(QByteArray(*f));
        }
    }
    g_strfreev(fields);
    return names;
}

// The embedded Exif thumbnail: its pixels and its directory (IFD1).
bool isThumbnailField(const QByteArray &name)
{
    return name == "jpeg-thumbnail-data" || name.startsWith("exif-ifd1-");
}

std::shared_ptr<const PropertyField> makeField(const QByteArray &name, const GValue &value)
{
    return std::make_shared<const PropertyField>(name, value);
}

} // namespace

ImageProperties::ImageProperties() = default;
ImageProperties::~ImageProperties() = default;
ImageProperties::ImageProperties(const ImageProperties &) = default;
ImageProperties &ImageProperties::operator=(const ImageProperties &) = default;
ImageProperties::ImageProperties(ImageProperties &&) noexcept = default;
ImageProperties &ImageProperties::operator=(ImageProperties &&) noexcept = default;

ImageProperties ImageProperties::of(const VImage &image)
{
    ImageProperties properties;
    for (const QByteArray &name : metadataFields(image)) {
        GValue value = G_VALUE_INIT;
        // On success libvips has initialised the value, which must be unset once makeField has
        // copied it; on failure there is nothing to release and the field is skipped.
        if (vips_image_get(image.get_image(), name.constData(), &value) == 0) {
            properties.m_fields.append(makeField(name, value));
            g_value_unset(&value);
        }
    }
    const double xres = image.xres();
    const double yres = image.yres();
    // Exactly 1.0 counts as no resolution. A 300 dpi file arrives as about 11.81 pixels per
    // millimetre, and multiplying by 25.4 gives back 300.
    if (xres > 0 && xres != kUnknownResolution) {
        properties.m_dpiWidth = xres * kMillimetresPerInch;
    }
    if (yres > 0 && yres != kUnknownResolution) {
        properties.m_dpiHeight = yres * kMillimetresPerInch;
    }
    // libvips holds several pages as one tall strip: ten frames of 200 rows have a height of 2000
    // and a page height of 200, and 200 is what is kept.
    properties.m_pixelSize = QSize(image.width(), vips_image_get_page_height(image.get_image()));
    return properties;
}

VImage ImageProperties::appliedTo(const VImage &image) const
{
    // Metadata is changed on a copy, because a libvips image may be shared and its other holders
    // must not see the change.
    VImage out = image.copy();
    for (const QByteArray &name : metadataFields(out)) {
        // The profile and the page height describe the pixels being written, so the image keeps
        // its own.
        if (name != VIPS_META_ICC_NAME && name != VIPS_META_PAGE_HEIGHT) {
            out.remove(name.constData());
        }
    }
    // The Exif block goes first: libvips parses a block set on an image into
    // fields (orientation, resolution and the thumbnail's among them), which
    // the fields below then override. libvips 8.14 also writes the thumbnail
    // of the block whatever became of the picture (a crop keeps the whole
    // original in it), so the block loses its thumbnail here: no output
    // carries one.
    if (const auto exif = blob(VIPS_META_EXIF_NAME)) {
        const QByteArray clean = ExifBlock::withoutThumbnail(*exif);
        void *copy = g_memdup2(clean.constData(), gsize(clean.size()));
        vips_image_set_blob(out.get_image(), VIPS_META_EXIF_NAME, freeBlob, copy, size_t(clean.size()));
    }
    for (const auto &field : m_fields) {
        // Exif was already set above without its thumbnail, the profile and page height stay those
        // of the image, and a thumbnail field would bring the thumbnail back.
        if (field->name == VIPS_META_EXIF_NAME || field->name == VIPS_META_ICC_NAME
            || field->name == VIPS_META_PAGE_HEIGHT || isThumbnailField(field->name)) {
            continue;
        }
        // libvips stores a copy of the value; the cast only satisfies its C signature, and the
        // shared field stays unchanged.
        vips_image_set(out.get_image(), field->name.constData(), const_cast<GValue *>(&field->value));
    }
    // Parsing the Exif block can add fields that these properties lack. An orientation that came
    // only from the block would make viewers turn a picture that is already upright, so it is
    // removed unless it is one of the properties.
    for (const QByteArray &name : metadataFields(out)) {
        if (isThumbnailField(name) || (name == VIPS_META_ORIENTATION && !contains(VIPS_META_ORIENTATION))) {
            out.remove(name.constData());
        }
    }
    // One known side stands in for the other: with only a height of 150, both become 150; with
    // neither, both become 72.
    const double dpiX = m_dpiWidth.value_or(m_dpiHeight.value_or(kDefaultDPI));
    const double dpiY = m_dpiHeight.value_or(dpiX);
    return out.copy(VImage::option()
                        ->set("xres", dpiX / kMillimetresPerInch)
                        ->set("yres", dpiY / kMillimetresPerInch));
}

// The pixel size does not count, since appliedTo does not write it.
bool ImageProperties::isEmpty() const
{
    return m_fields.isEmpty() && !m_dpiWidth && !m_dpiHeight && !lossyCompressionQuality && !tiffCompression
        && !frameDelayMilliseconds;
}

// A missing, non-integer, zero or negative value reads as 1, which means upright.
quint32 ImageProperties::orientation() const
{
    const auto value = integer(VIPS_META_ORIENTATION);
    return value && *value > 0 ? quint32(*value) : 1;
}

// Tells a stored orientation from the default: a stored 0 answers true here although orientation()
// returns 1.
bool ImageProperties::hasOrientation() const
{
    return integer(VIPS_META_ORIENTATION).has_value();
}

void ImageProperties::setOrientation(quint32 orientation)
{
    setInteger(VIPS_META_ORIENTATION, int(orientation));
    // libvips writes Exif's orientation from the field above; a stale Exif
    // field must not say otherwise.
    if (contains("exif-ifd0-Orientation")) {
        setText("exif-ifd0-Orientation", QString::number(orientation));
    }
}

// Replaces both sides; an empty one clears what was recorded, and appliedTo then fills it in.
void ImageProperties::setDPI(std::optional<double> width, std::optional<double> height)
{
    m_dpiWidth = width;
    m_dpiHeight = height;
}

QList<QByteArray> ImageProperties::fieldNames() const
{
    QList<QByteArray> names;
    names.reserve(m_fields.size());
    for (const auto &field : m_fields) {
        names.append(field->name);
    }
    return names;
}

bool ImageProperties::contains(const QByteArray &name) const
{
    for (const auto &field : m_fields) {
        if (field->name == name) {
            return true;
        }
    }
    return false;
}

// The result is a copy of the bytes, so it outlives this object. A field of another type answers
// nothing, just like a missing one; text() and integer() follow the same rule.
std::optional<QByteArray> ImageProperties::blob(const QByteArray &name) const
{
    for (const auto &field : m_fields) {
        if (field->name != name) {
            continue;
        }
        if (G_VALUE_HOLDS(&field->value, VIPS_TYPE_BLOB)) {
            size_t length = 0;
            const void *data = vips_value_get_blob(&field->value, &length);
            return QByteArray(static_cast<const char *>(data), qsizetype(length));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> ImageProperties::text(const QByteArray &name) const
{
    for (const auto &field : m_fields) {
        if (field->name != name) {
            continue;
        }
        // libvips keeps its own strings as reference-counted ones, but a field can also hold a
        // plain GLib string, so both are accepted.
        if (G_VALUE_HOLDS(&field->value, VIPS_TYPE_REF_STRING)) {
            return QString::fromUtf8(vips_value_get_ref_string(&field->value, nullptr));
        }
        if (G_VALUE_HOLDS_STRING(&field->value)) {
            return QString::fromUtf8(g_value_get_string(&field->value));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> ImageProperties::integer(const QByteArray &name) const
{
    for (const auto &field : m_fields) {
        if (field->name != name) {
            continue;
        }
        if (G_VALUE_HOLDS_INT(&field->value)) {
            return g_value_get_int(&field->value);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Keeps names unique, which the lookups rely on when they stop at the first match. A field of the
// same name is replaced in its place in the list; the pointer is exchanged, so other copies of
// these properties keep the old value.
void ImageProperties::set(std::shared_ptr<const PropertyField> field)
{
    for (auto &existing : m_fields) {
        if (existing->name == field->name) {
            existing = std::move(field);
            return;
        }
    }
    m_fields.append(std::move(field));
}

void ImageProperties::setBlob(const QByteArray &name, const QByteArray &value)
{
    GValue v = G_VALUE_INIT;
    g_value_init(&v, VIPS_TYPE_BLOB);
    // The temporary value owns this copy and frees it when unset; the field made from it has its
    // own.
    void *copy = g_memdup2(value.constData(), gsize(value.size()));
    vips_value_set_blob(&v, freeBlob, copy, size_t(value.size()));
    set(makeField(name, v));
    g_value_unset(&v);
}

void ImageProperties::setText(const QByteArray &name, const QString &value)
{
    GValue v = G_VALUE_INIT;
    g_value_init(&v, VIPS_TYPE_REF_STRING);
    vips_value_set_ref_string(&v, value.toUtf8().constData());
    set(makeField(name, v));
    g_value_unset(&v);
}

void ImageProperties::setInteger(const QByteArray &name, int value)
{
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_TYPE_INT);
    g_value_set_int(&v, value);
    set(makeField(name, v));
    g_value_unset(&v);
}

// Does nothing when there is no such field. Resolution and writer settings are not fields and
// stay.
void ImageProperties::remove(const QByteArray &name)
{
    m_fields.removeIf([&](const auto &field) { return field->name == name; });
}

// Shares the other object's value instead of duplicating it. When the other has no such field, the
// one held here is left as it was.
void ImageProperties::copyField(const ImageProperties &other, const QByteArray &name)
{
    for (const auto &field : other.m_fields) {
        if (field->name == name) {
            set(field);
            return;
        }
    }
}

void ImageProperties::filterFields(const std::function<bool(const QByteArray &name)> &keep)
{
    m_fields.removeIf([&](const auto &field) { return !keep(field->name); });
}

} // namespace ostrel::image
