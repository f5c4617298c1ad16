/*
 * Streams a three-band picture into a bottom-up bitmap file without holding it in memory. write()
 * checks the format and size, writes the header, extends the file to its full length and then lets
 * libvips call writeStrip(), which swaps the channels and places each row by its offset. SinkState
 * carries the descriptor and geometry to that callback and brings back the errno of a failed
 * write, which write() turns into an exception.
 */
#include "bmpwriter.h"

#include "foundation/uniquefd.h"
#include "foundation/localpath.h"
#include "vipsruntime.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ostrel::image {

using vips::VImage;

namespace {

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;
constexpr double kMillimetresPerMetre = 1000.0;

// Writes at an explicit offset and leaves the descriptor's own position alone. A short write
// continues with the remainder; on false, errno holds the reason, so the caller must read it
// before any other call.
bool writeAll(int fd, const char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= size_t(written);
        offset += written;
    }
    return true;
}

struct SinkState {
    int fd = -1;
    int width = 0;
    int height = 0;
    size_t stride = 0;
    // One row with its padding, reused for every row.
    std::vector<char> row;
    int error = 0; // the errno of a failed write
};

[[noreturn]] void failWriting(int error, const QString &path)
{
    throw std::system_error(error, std::generic_category(), foundation::LocalPath::bytes(path).toStdString());
}

// Called by libvips with strips of rows in order, from its write-behind
// thread; places each row at its bottom-up offset.
int writeStrip(VipsRegion *region, VipsRect *area, void *data)
{
    // The loop reads `width` pixels from the strip's left edge, so strips must span the full width
    // of the picture.
    auto *state = static_cast<SinkState *>(data);
    for (int y = area->top; y < area->top + area->height; ++y) {
        const auto *pixels = reinterpret_cast<const unsigned char *>(VIPS_REGION_ADDR(region, area->left, y));
        char *out = state->row.data();
        for (int x = 0; x < state->width; ++x) {
            // Bitmaps store blue, green, red. Only the first width * 3 bytes are touched, so the
            // padding keeps the zeros write() put there.
            out[x * 3 + 0] = char(pixels[x * 3 + 2]);
            out[x * 3 + 1] = char(pixels[x * 3 + 1]);
            out[x * 3 + 2] = char(pixels[x * 3 + 0]);
        }
        // With 3 rows and a stride of 16, row 0 goes to 54 + 2 * 16 = 86 and row 2 to 54, right
        // after the headers.
        const off_t offset = off_t(kFileHeader + kInfoHeader) + off_t(state->height - 1 - y) * off_t(state->stride);
        if (!writeAll(state->fd, state->row.data(), state->stride, offset)) {
            // Kept here because the callback can only return -1, and errno belongs to the thread
            // it was set on.
            state->error = errno;
            return -1;
        }
    }
    return 0;
}

} // namespace

bool BmpWriter::write(const VImage &rgb, const QString &path)
{
    if (rgb.bands() != 3 || rgb.format() != VIPS_FORMAT_UCHAR) {
        return false;
    }
    const int width = rgb.width();
    const int height = rgb.height();
    // Rounds a row up to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives
    // 16.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    const quint64 imageSize = quint64(stride) * quint64(height);
    const quint64 fileSize = kFileHeader + kInfoHeader + imageSize;
    // The header holds the file size in 32 bits. The test comes before the file is opened, as
    // O_TRUNC would empty an existing one.
    if (fileSize > 0xFFFFFFFFull) {
        return false;
    }

    foundation::UniqueFd file(
        ::open(foundation::LocalPath::bytes(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        failWriting(errno, path);
    }

    QByteArray header(kFileHeader + kInfoHeader, '\0');
    char *h = header.data();
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian(quint32(fileSize), h + 2);
    qToLittleEndian(quint32(kFileHeader + kInfoHeader), h + 10);
    char *info = h + kFileHeader;
    qToLittleEndian(quint32(kInfoHeader), info + 0);
    qToLittleEndian(qint32(width), info + 4);
    qToLittleEndian(qint32(height), info + 8); // positive: bottom-up rows
    qToLittleEndian(quint16(1), info + 12);    // planes
    qToLittleEndian(quint16(24), info + 14);   // bits per pixel
    qToLittleEndian(quint32(0), info + 16);    // no compression
    qToLittleEndian(quint32(imageSize), info + 20);
    // libvips counts pixels per millimetre, the header pixels per metre: 11.811 becomes 11811.
    qToLittleEndian(qint32(std::lround(rgb.xres() * kMillimetresPerMetre)), info + 24);
    qToLittleEndian(qint32(std::lround(rgb.yres() * kMillimetresPerMetre)), info + 28);
    if (!writeAll(file.get(), header.constData(), size_t(header.size()), 0)) {
        failWriting(errno, path);
    }
    // Sizes the file up front, so the padding bytes of every row are zero.
    if (::ftruncate(file.get(), off_t(fileSize)) != 0) {
        failWriting(errno, path);
    }

    SinkState state;
    state.fd = file.get();
    state.width = width;
    state.height = height;
    state.stride = stride;
    state.row.assign(stride, '\0');
    if (VipsRuntime::sinkInOrder(rgb.get_image(), writeStrip, &state) != 0) {
        // An errno means that writing the file failed; without one the failure came from libvips
        // itself.
        if (state.error != 0) {
            failWriting(state.error, path);
        }
        throw vips::VError();
    }
    // Closed explicitly because some file systems report a failed write only at this point.
    if (file.close() != 0) {
        failWriting(errno, path);
    }
    return true;
}

} // namespace ostrel::image
