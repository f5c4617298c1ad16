#include "imageend.h"

#include "jpegmarkers.h"

#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ostrel::image {

namespace {

// Reads a device forward through a buffer of its own, skipping what is not
// needed by moving the device instead of reading it.
class Reader final {
public:
    explicit Reader(QIODevice &device)
        : m_device(device)
        , m_origin(device.pos())
        , m_buffer(kChunk)
    {
    }

    // Bytes read or skipped since the start.
    qint64 position() const { return m_device.pos() - m_origin - (m_size - m_at); }

    // False when the data ends first.
    bool read(unsigned char *out, qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i) {
            if (m_at == m_size && !refill()) {
                return false;
            }
            out[i] = static_cast<unsigned char>(m_buffer[size_t(m_at++)]);
        }
        return true;
    }

    bool skip(qint64 count)
    {
        const qint64 buffered = m_size - m_at;
        if (count <= buffered) {
            m_at += qsizetype(count);
            return true;
        }
        count -= buffered;
        m_at = m_size;
        if (m_device.isSequential()) {
            return m_device.skip(count) == count;
        }
        const qint64 target = m_device.pos() + count;
        return target <= m_device.size() && m_device.seek(target);
    }

    // Hands the next `count` bytes to `take` (a pointer and a length), in
    // pieces; false when the data ends first.
    template <typename Take> bool pass(qint64 count, Take take)
    {
        while (count > 0) {
            if (m_at == m_size && !refill()) {
                return false;
            }
            const qsizetype piece = qsizetype(std::min<qint64>(count, m_size - m_at));
            take(reinterpret_cast<const unsigned char *>(m_buffer.data() + m_at), piece);
            m_at += piece;
            count -= piece;
        }
        return true;
    }

    // Moves just past the next 0xFF byte; false when there is none.
    bool passMarkerStart()
    {
        for (;;) {
            const char *from = m_buffer.data() + m_at;
            const void *found = std::memchr(from, jpegmarker::prefix, size_t(m_size - m_at));
            if (found) {
                m_at += qsizetype(static_cast<const char *>(found) - from) + 1;
                return true;
            }
            m_at = m_size;
            if (!refill()) {
                return false;
            }
        }
    }

private:
    static constexpr qsizetype kChunk = 64 * 1024;

    bool refill()
    {
        const qint64 got = m_device.read(m_buffer.data(), kChunk);
        m_at = 0;
        m_size = got > 0 ? qsizetype(got) : 0;
        return m_size > 0;
    }

    QIODevice &m_device;
    const qint64 m_origin;
    std::vector<char> m_buffer;
    qsizetype m_at = 0;
    qsizetype m_size = 0;
};

// The code of the next marker, as a decoder finds it: bytes before a 0xFF
// (a scan's entropy-coded data, or stray bytes) are passed over, as are
// fill bytes (0xFF repeated) and stuffed zeros (0xFF 0x00, data inside a
// scan). None when the data ends first.
std::optional<unsigned char> nextMarker(Reader &in)
{
    for (;;) {
        if (!in.passMarkerStart()) {
            return std::nullopt;
        }
        unsigned char code = jpegmarker::prefix;
        while (code == jpegmarker::prefix) {
            if (!in.read(&code, 1)) {
                return std::nullopt;
            }
        }
        if (code != 0x00) {
            return code;
        }
    }
}

quint32 bigEndian(const unsigned char *bytes, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

} // namespace

std::optional<qint64> ImageEnd::jpeg(QIODevice &device)
{
    Reader in(device);
    unsigned char start[2];
    if (!in.read(start, 2) || start[0] != jpegmarker::prefix || start[1] != jpegmarker::soi) {
        return std::nullopt;
    }
    // Segments are passed over by their lengths, so a picture inside one (the
    // Exif thumbnail) is never mistaken for the end; the data of a scan runs
    // to the next marker that is not a restart.
    for (;;) {
        const auto marker = nextMarker(in);
        if (!marker || *marker == jpegmarker::soi) {
            return std::nullopt;
        }
        if (*marker == jpegmarker::eoi) {
            return in.position();
        }
        if (jpegmarker::standsAlone(*marker)) {
            continue; // a restart marker or TEM
        }
        unsigned char length[2];
        if (!in.read(length, 2)) {
            return std::nullopt;
        }
        const quint32 bytes = bigEndian(length, 2);
        if (bytes < 2 || !in.skip(bytes - 2)) {
            return std::nullopt;
        }
    }
}

std::optional<qint64> ImageEnd::png(QIODevice &device)
{
    static constexpr unsigned char kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    Reader in(device);
    unsigned char signature[8];
    if (!in.read(signature, 8) || std::memcmp(signature, kSignature, 8) != 0) {
        return std::nullopt;
    }
    for (;;) {
        // Length, type, data, CRC.
        unsigned char header[8];
        if (!in.read(header, 8)) {
            return std::nullopt;
        }
        const quint32 length = bigEndian(header, 4);
        if (length > 0x7FFFFFFFu) {
            return std::nullopt;
        }
        // A critical chunk (its type begins with a capital) whose CRC does
        // not match is damaged, as libpng has it; an ancillary one is only
        // ignored by decoders.
        const bool critical = (header[4] & 0x20) == 0;
        if (critical) {
            uLong crc = crc32(0L, header + 4, 4);
            unsigned char stored[4];
            if (!in.pass(length,
                    [&crc](const unsigned char *data, qsizetype size) { crc = crc32_z(crc, data, size_t(size)); })
                || !in.read(stored, 4) || bigEndian(stored, 4) != quint32(crc)) {
                return std::nullopt;
            }
        } else if (!in.skip(qint64(length) + 4)) {
            return std::nullopt;
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0) {
            return in.position();
        }
    }
}

} // namespace ostrel::image
