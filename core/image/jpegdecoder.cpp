#include "jpegdecoder.h"

#include "foundation/localfiles.h"

#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include <jpeglib.h>
// After the library's own header, whose configuration it reads.
#include <jerror.h>

namespace ostrel::image {

using vips::VImage;

namespace {

constexpr size_t kReadSize = 64 * 1024;

// What libjpeg reports while it decodes. Warnings that mean lost data end the
// decode as an error does; the others are what a decoder recovers from
// without loss, and are let be.
struct Messages {
    jpeg_error_mgr manager; // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    bool damaged = false;
};

bool losesData(int code)
{
    switch (code) {
    case JWRN_HIT_MARKER: // a scan's data ends before its last block
    case JWRN_JPEG_EOF: // the file ends before its end-of-image marker
    case JWRN_HUFF_BAD_CODE: // entropy-coded data that decodes to nothing
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC: // a restart marker missing or out of turn
        return true;
    default:
        return false;
    }
}

[[noreturn]] void onError(j_common_ptr info)
{
    auto *messages = reinterpret_cast<Messages *>(info->err);
    messages->damaged = true;
    std::longjmp(messages->jump, 1);
}

void onMessage(j_common_ptr info, int level)
{
    if (level >= 0) {
        return; // tracing
    }
    ++info->err->num_warnings;
    if (losesData(info->err->msg_code)) {
        onError(info);
    }
}

void quiet(j_common_ptr) { }

// Where libjpeg's bytes come from: a file read in pieces, or bytes in memory.
// The decoder's client data points to it. Each piece read from a file is
// handed to `copy` too, when there is one; once it refuses one, the bytes
// end there.
struct Input {
    jpeg_source_mgr manager;
    QFile file;
    std::vector<JOCTET> buffer;
    std::function<bool(QByteArrayView)> copy;
    bool copyRefused = false;
};

void startInput(j_decompress_ptr) { }
void endInput(j_decompress_ptr) { }

// At the end of the bytes: a decoder that still wants some was cut short.
// libjpeg is handed an end-of-image marker to stop at, as its own file
// reader does, after the warning that fails the decode.
boolean endOfBytes(j_decompress_ptr info)
{
    static const JOCTET end[2] = { 0xFF, JPEG_EOI };
    info->err->msg_code = JWRN_JPEG_EOF;
    info->err->emit_message(reinterpret_cast<j_common_ptr>(info), -1);
    info->src->next_input_byte = end;
    info->src->bytes_in_buffer = sizeof end;
    return TRUE;
}

boolean fillFromFile(j_decompress_ptr info)
{
    auto *input = static_cast<Input *>(info->client_data);
    const qint64 got = input->file.read(reinterpret_cast<char *>(input->buffer.data()), qint64(input->buffer.size()));
    if (got > 0 && input->copy && !input->copy(QByteArrayView(input->buffer.data(), got))) {
        input->copyRefused = true;
    }
    if (got <= 0 || input->copyRefused) {
        return endOfBytes(info);
    }
    input->manager.next_input_byte = input->buffer.data();
    input->manager.bytes_in_buffer = size_t(got);
    return TRUE;
}

boolean fillFromMemory(j_decompress_ptr info)
{
    return endOfBytes(info);
}

void skipInput(j_decompress_ptr info, long count)
{
    jpeg_source_mgr *source = info->src;
    while (count > 0 && size_t(count) > source->bytes_in_buffer) {
        count -= long(source->bytes_in_buffer);
        source->bytes_in_buffer = 0;
        source->fill_input_buffer(info);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= size_t(count);
    }
}

// One pass of libjpeg over one file, top to bottom. Each step returns false
// when the decode failed; `damaged` then tells whether the data was found
// damaged. Used from one thread at a time.
//
// libjpeg leaves a failing call by a long jump back into the step that made
// it; the steps hold nothing that needs destroying across the jump.
class Decoding final {
public:
    Decoding()
    {
        m_info.err = jpeg_std_error(&m_messages.manager);
        m_messages.manager.error_exit = onError;
        m_messages.manager.emit_message = onMessage;
        m_messages.manager.output_message = quiet;
        m_input.manager.init_source = startInput;
        m_input.manager.skip_input_data = skipInput;
        m_input.manager.resync_to_restart = jpeg_resync_to_restart;
        m_input.manager.term_source = endInput;
    }
    ~Decoding()
    {
        if (m_created) {
            jpeg_destroy_decompress(&m_info);
        }
    }
    Decoding(const Decoding &) = delete;
    Decoding &operator=(const Decoding &) = delete;

    // Whether the pieces read went to the copy, and then the rest of the
    // file after the picture's end.
    bool copiedTheRest()
    {
        if (m_input.copyRefused) {
            return false;
        }
        for (;;) {
            const qint64 got = m_input.file.read(reinterpret_cast<char *>(m_input.buffer.data()),
                                                 qint64(m_input.buffer.size()));
            if (got < 0) {
                return false;
            }
            if (got == 0) {
                return true;
            }
            if (!m_input.copy(QByteArrayView(m_input.buffer.data(), got))) {
                return false;
            }
        }
    }

    bool openFile(const QString &path, std::function<bool(QByteArrayView)> copy = {})
    {
        m_input.copy = std::move(copy);
        if (!foundation::LocalFiles::open(m_input.file, path, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            return false;
        }
        m_input.buffer.resize(kReadSize);
        m_input.manager.fill_input_buffer = fillFromFile;
        m_input.manager.next_input_byte = nullptr;
        m_input.manager.bytes_in_buffer = 0;
        return create();
    }

    bool openBytes(QByteArrayView bytes)
    {
        m_input.manager.fill_input_buffer = fillFromMemory;
        m_input.manager.next_input_byte = reinterpret_cast<const JOCTET *>(bytes.data());
        m_input.manager.bytes_in_buffer = size_t(bytes.size());
        return create();
    }

    // Reads the header and starts decoding at 1/`shrink` of the size (a
    // progressive picture's scans are all read here).
    bool start(int shrink)
    {
        if (setjmp(m_messages.jump)) {
            return false;
        }
        if (jpeg_read_header(&m_info, TRUE) != JPEG_HEADER_OK) {
            m_messages.damaged = true;
            return false;
        }
        m_info.scale_num = 1;
        m_info.scale_denom = unsigned(shrink);
        jpeg_start_decompress(&m_info);
        // Photoshop writes CMYK inverted, and says so with its Adobe segment.
        m_inverted = m_info.out_color_space == JCS_CMYK && m_info.saw_Adobe_marker;
        return true;
    }

    int width() const { return int(m_info.output_width); }
    int height() const { return int(m_info.output_height); }
    int bands() const { return m_info.output_components; }
    int nextRow() const { return int(m_info.output_scanline); }
    bool damaged() const { return m_messages.damaged; }
    bool copyRefused() const { return m_input.copyRefused; }

    // The next `count` rows, each of width() × bands() samples.
    bool read(JSAMPROW *rows, int count)
    {
        if (setjmp(m_messages.jump)) {
            return false;
        }
        for (int done = 0; done < count;) {
            const JDIMENSION got = jpeg_read_scanlines(&m_info, rows + done, JDIMENSION(count - done));
            if (got == 0) {
                m_messages.damaged = true;
                return false;
            }
            done += int(got);
        }
        if (m_inverted) {
            const size_t samples = size_t(width()) * size_t(bands());
            for (int y = 0; y < count; ++y) {
                for (size_t x = 0; x < samples; ++x) {
                    rows[y][x] = JSAMPLE(255 - rows[y][x]);
                }
            }
        }
        return true;
    }

    // After the last row: the markers after the scans, up to the end of the
    // picture.
    bool finish()
    {
        if (setjmp(m_messages.jump)) {
            return false;
        }
        jpeg_finish_decompress(&m_info);
        return true;
    }

private:
    bool create()
    {
        if (setjmp(m_messages.jump)) {
            return false;
        }
        jpeg_create_decompress(&m_info);
        m_created = true;
        m_info.src = &m_input.manager;
        m_info.client_data = &m_input;
        return true;
    }

    jpeg_decompress_struct m_info {};
    Messages m_messages {};
    Input m_input;
    bool m_created = false;
    bool m_inverted = false;
};

// Decodes every row at 1/8 of the size and reads through to the end.
bool readsThrough(Decoding &decoding)
{
    if (!decoding.start(8)) {
        return false;
    }
    std::vector<JSAMPLE> row(size_t(decoding.width()) * size_t(decoding.bands()));
    JSAMPROW rows[1] = { row.data() };
    while (decoding.nextRow() < decoding.height()) {
        if (!decoding.read(rows, 1)) {
            return false;
        }
    }
    return decoding.finish();
}

// The decoding behind one picture's pixels, owned by its libvips image.
// libvips asks for its rows from its workers, strip after strip from the top
// (vips_sequential orders them); the lock keeps one decoder busy at a time.
//
// libvips gives a picture decoded smaller the size rounded down, where
// libjpeg's rounds up: the row and the column beyond are decoded (the data is
// read through to its end all the same) and left out.
struct PixelSource {
    QString path;
    int shrink = 1;
    int width = 0;
    int height = 0;
    int bands = 0;
    std::shared_ptr<DataCheck> check;

    std::mutex lock;
    std::unique_ptr<Decoding> decoding;
    std::vector<JSAMPLE> spare; // a decoded row wider than the picture's
    int row = 0;
    bool failed = false;

    int fail(bool damaged, const char *what)
    {
        failed = true;
        decoding.reset();
        if (damaged) {
            check->foundDamaged();
        }
        vips_error("ostrel jpeg", "%s", what);
        return -1;
    }

    bool started()
    {
        if (decoding) {
            return true;
        }
        decoding = std::make_unique<Decoding>();
        if (!decoding->openFile(path) || !decoding->start(shrink)) {
            return false;
        }
        const int extraColumns = decoding->width() - width;
        const int extraRows = decoding->height() - height;
        if (decoding->bands() != bands || extraColumns < 0 || extraColumns > 1 || extraRows < 0 || extraRows > 1) {
            return false;
        }
        spare.resize(extraColumns > 0 || extraRows > 0 ? size_t(decoding->width()) * size_t(bands) : 0);
        return true;
    }

    // Decodes `count` rows into `rows`, through the spare row when the
    // decoded ones are wider.
    bool read(VipsRegion *region, int top, int count)
    {
        const bool wider = decoding->width() != width;
        std::vector<JSAMPROW> rows(static_cast<size_t>(count));
        for (int y = 0; y < count; ++y) {
            rows[size_t(y)] = wider ? spare.data() : reinterpret_cast<JSAMPROW>(VIPS_REGION_ADDR(region, 0, top + y));
        }
        if (!wider) {
            return decoding->read(rows.data(), count);
        }
        const size_t rowBytes = size_t(width) * size_t(bands);
        for (int y = 0; y < count; ++y) {
            if (!decoding->read(rows.data(), 1)) {
                return false;
            }
            std::copy_n(spare.data(), rowBytes, reinterpret_cast<JSAMPLE *>(VIPS_REGION_ADDR(region, 0, top + y)));
        }
        return true;
    }

    // After the picture's last row: the rows left out, and the markers up to
    // the end of the data.
    bool finished()
    {
        JSAMPROW rows[1] = { spare.data() };
        while (decoding->nextRow() < decoding->height()) {
            if (!decoding->read(rows, 1)) {
                return false;
            }
        }
        return decoding->finish();
    }

    int generate(VipsRegion *region)
    {
        const VipsRect &area = region->valid;
        std::lock_guard guard(lock);
        if (failed) {
            vips_error("ostrel jpeg", "%s", "decode failed");
            return -1;
        }
        if (area.left != 0 || area.width != width || area.top != row) {
            return fail(false, "out of order read");
        }
        if (!started()) {
            return fail(decoding->damaged(), "cannot start decoding");
        }
        if (!read(region, area.top, area.height)) {
            return fail(decoding->damaged(), "damaged data");
        }
        row += area.height;
        if (row == height) {
            if (!finished()) {
                return fail(decoding->damaged(), "damaged data");
            }
            decoding.reset();
            check->foundWhole();
        }
        return 0;
    }
};

int generatePixels(VipsRegion *region, void *, void *source, void *, gboolean *)
{
    return static_cast<PixelSource *>(source)->generate(region);
}

// A picture read in any order: its sequential decode written whole into
// memory (or a temporary file) when a region of it is first asked for, as
// libvips' own loaders do, shared by every region after.
struct WholePicture {
    VipsImage *sequential = nullptr;
    std::mutex lock;
    VipsImage *decoded = nullptr;
    bool failed = false;

    ~WholePicture()
    {
        if (decoded) {
            g_object_unref(decoded);
        }
        g_object_unref(sequential);
    }

    VipsImage *pixels()
    {
        std::lock_guard guard(lock);
        if (decoded || failed) {
            return decoded;
        }
        const guint64 size = VIPS_IMAGE_SIZEOF_IMAGE(sequential);
        VipsImage *target
            = size > vips_get_disc_threshold() ? vips_image_new_temp_file("%s.v") : vips_image_new_memory();
        if (!target || vips_image_write(sequential, target) != 0) {
            if (target) {
                g_object_unref(target);
            }
            failed = true;
            return nullptr;
        }
        decoded = target;
        return decoded;
    }
};

void *startRegion(VipsImage *, void *picture, void *)
{
    VipsImage *pixels = static_cast<WholePicture *>(picture)->pixels();
    return pixels ? vips_region_new(pixels) : nullptr;
}

int generateFromWhole(VipsRegion *region, void *sequence, void *, void *, gboolean *)
{
    auto *from = static_cast<VipsRegion *>(sequence);
    VipsRect area = region->valid;
    if (vips_region_prepare(from, &area) != 0) {
        return -1;
    }
    return vips_region_region(region, from, &area, area.left, area.top);
}

int stopRegion(void *sequence, void *, void *)
{
    g_object_unref(sequence);
    return 0;
}

// The fields libvips keeps in the image header itself, set apart from the
// metadata fields that are copied one by one.
bool isHeaderField(const char *name)
{
    static const char *const fields[] = { "width",
        "height",
        "bands",
        "format",
        "coding",
        "interpretation",
        "xoffset",
        "yoffset",
        "xres",
        "yres",
        "filename",
        VIPS_META_SEQUENTIAL };
    for (const char *field : fields) {
        if (g_str_equal(name, field)) {
            return true;
        }
    }
    return false;
}

void *copyField(VipsImage *, const char *name, GValue *value, void *target)
{
    if (!isHeaderField(name)) {
        vips_image_set(static_cast<VipsImage *>(target), name, value);
    }
    return nullptr;
}

// A new image with the header's size, bands, interpretation, resolution and
// metadata, and no pixels yet.
VipsImage *describedAs(const VImage &header)
{
    VipsImage *image = vips_image_new();
    vips_image_init_fields(image,
                           header.width(),
                           header.height(),
                           header.bands(),
                           VIPS_FORMAT_UCHAR,
                           VIPS_CODING_NONE,
                           header.interpretation(),
                           header.xres(),
                           header.yres());
    vips_image_map(header.get_image(), copyField, image);
    return image;
}

template <typename T> void deleteOwned(gpointer owned)
{
    delete static_cast<T *>(owned);
}

} // namespace

VImage JpegDecoder::picture(
    const QString &path, const VImage &header, int shrink, bool sequential, std::shared_ptr<DataCheck> check)
{
    if (header.format() != VIPS_FORMAT_UCHAR || header.get_image()->Coding != VIPS_CODING_NONE) {
        throw vips::VError("not an 8-bit JPEG");
    }
    auto *source = new PixelSource;
    source->path = path;
    source->shrink = shrink;
    source->width = header.width();
    source->height = header.height();
    source->bands = header.bands();
    source->check = std::move(check);

    VipsImage *rows = describedAs(header);
    g_object_set_data_full(G_OBJECT(rows), "ostrel-jpeg-source", source, deleteOwned<PixelSource>);
    VipsImage *ordered = nullptr;
    if (vips_image_pipelinev(rows, VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0
        || vips_image_generate(rows, nullptr, generatePixels, nullptr, source, nullptr) != 0
        || vips_sequential(rows, &ordered, "tile_height", 8, nullptr) != 0) {
        g_object_unref(rows);
        throw vips::VError();
    }
    g_object_unref(rows);
    if (sequential) {
        return VImage(ordered);
    }

    auto *whole = new WholePicture;
    whole->sequential = ordered;
    VipsImage *any = describedAs(header);
    g_object_set_data_full(G_OBJECT(any), "ostrel-jpeg-whole", whole, deleteOwned<WholePicture>);
    if (vips_image_pipelinev(any, VIPS_DEMAND_STYLE_SMALLTILE, nullptr) != 0
        || vips_image_generate(any, startRegion, generateFromWhole, stopRegion, whole, nullptr) != 0) {
        g_object_unref(any);
        throw vips::VError();
    }
    return VImage(any);
}

bool JpegDecoder::isWhole(QByteArrayView file)
{
    Decoding decoding;
    return decoding.openBytes(file) && readsThrough(decoding);
}

JpegDecoder::Copied JpegDecoder::copyChecking(const QString &path, const std::function<bool(QByteArrayView)> &copy)
{
    Decoding decoding;
    const bool whole = decoding.openFile(path, copy) && readsThrough(decoding);
    if (!whole) {
        return decoding.copyRefused() ? Copied::notWritten : Copied::damaged;
    }
    return decoding.copiedTheRest() ? Copied::whole : Copied::notWritten;
}

bool JpegDecoder::isFileWhole(const QString &path)
{
    Decoding decoding;
    return decoding.openFile(path) && readsThrough(decoding);
}

} // namespace ostrel::image
