#include "pngwriter.h"

#include "foundation/handover.h"
#include "foundation/localpath.h"

#include <QScopeGuard>
#include <QtEndian>

#include <isa-l/igzip_lib.h>
#include <vips/vips8>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ostrel::image {

using vips::VImage;

namespace {

using Bytes = std::vector<unsigned char>;

// The rows every choice between the compressors is made on.
constexpr size_t kSampleBytes = 512 * 1024;
// The rows handed to the compressor at once: ISA-L ends a block, and starts
// a new code table, with each call.
constexpr size_t kFeedBytes = 1024 * 1024;
// ISA-L's output is kept when it is at most this much larger than zlib's.
constexpr double kSizeTolerance = 1.02;
// libvips' default PNG compression level.
constexpr int kZlibLevel = 6;
constexpr int kIsalLevel = 2;
// The most deflated bytes one IDAT chunk carries.
constexpr size_t kChunkBytes = 256 * 1024;
constexpr size_t kStep = 64 * 1024;

// Thrown when the bytes libvips writes are not a PNG file.
struct DamagedStream final : std::runtime_error {
    DamagedStream()
        : std::runtime_error("png stream")
    { }
};

// One zlib stream (header, deflated data, Adler-32 trailer) made by zlib or
// by ISA-L: `feed` takes the uncompressed bytes in order, the last call with
// `last` set, and appends what is ready to `out`.
class Deflater {
public:
    virtual ~Deflater() = default;
    virtual void feed(const unsigned char *data, size_t size, bool last, Bytes &out) = 0;
};

class ZlibDeflater final : public Deflater {
public:
    ZlibDeflater()
    {
        if (deflateInit(&m_stream, kZlibLevel) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~ZlibDeflater() override { deflateEnd(&m_stream); }
    Q_DISABLE_COPY_MOVE(ZlibDeflater)

    void feed(const unsigned char *data, size_t size, bool last, Bytes &out) override
    {
        Bytes &buffer = m_buffer;
        m_stream.next_in = const_cast<unsigned char *>(data);
        m_stream.avail_in = uInt(size);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            m_stream.next_out = buffer.data();
            m_stream.avail_out = uInt(buffer.size());
            status = deflate(&m_stream, flush);
            if (status == Z_STREAM_ERROR) {
                throw DamagedStream();
            }
            out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - m_stream.avail_out));
        } while (m_stream.avail_out == 0 || (last && status != Z_STREAM_END));
    }

private:
    z_stream m_stream {};
    Bytes m_buffer = Bytes(kStep);
};

class IsalDeflater final : public Deflater {
public:
    IsalDeflater()
        : m_level(ISAL_DEF_LVL2_DEFAULT)
    {
        isal_deflate_init(&m_stream);
        m_stream.level = kIsalLevel;
        m_stream.level_buf = m_level.data();
        m_stream.level_buf_size = uint32_t(m_level.size());
        m_stream.gzip_flag = IGZIP_ZLIB;
        m_stream.flush = NO_FLUSH;
    }
    Q_DISABLE_COPY_MOVE(IsalDeflater)

    void feed(const unsigned char *data, size_t size, bool last, Bytes &out) override
    {
        Bytes &buffer = m_buffer;
        m_stream.next_in = const_cast<unsigned char *>(data);
        m_stream.avail_in = uint32_t(size);
        m_stream.end_of_stream = last ? 1 : 0;
        do {
            m_stream.next_out = buffer.data();
            m_stream.avail_out = uint32_t(buffer.size());
            if (isal_deflate(&m_stream) != COMP_OK) {
                throw DamagedStream();
            }
            out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - m_stream.avail_out));
        } while (m_stream.avail_out == 0 || (last && m_stream.internal_state.state != ZSTATE_END));
    }

private:
    Bytes m_level;
    isal_zstream m_stream {};
    Bytes m_buffer = Bytes(kStep);
};

size_t deflatedSize(Deflater &deflater, const Bytes &data)
{
    Bytes out;
    deflater.feed(data.data(), data.size(), true, out);
    return out.size();
}

// The bytes of a PNG file written by libvips at compression 0, on their way
// to `file`: chunks other than IDAT go on unchanged; the zlib stream the
// IDAT chunks carry is inflated (stored blocks: little more than a copy) and
// deflated again into IDAT chunks of our own, in the same place.
class Recompressor final {
public:
    explicit Recompressor(VipsTarget *file)
        : m_file(file)
    {
        if (inflateInit(&m_inflate) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Recompressor() { inflateEnd(&m_inflate); }
    Q_DISABLE_COPY_MOVE(Recompressor)

    // Takes the next bytes of libvips' file.
    void take(const unsigned char *data, size_t size)
    {
        while (size > 0) {
            const size_t used = step(data, size);
            data += used;
            size -= used;
        }
    }

    // After the last byte: true when the file was whole.
    bool finished() const { return m_part == Part::chunkHeader && m_chunkType == "IEND" && m_rowsEnded; }

private:
    enum class Part { signature, chunkHeader, chunkData, chunkCRC };

    VipsTarget *m_file;
    Part m_part = Part::signature;
    Bytes m_pending; // a fixed-size field being gathered
    QByteArray m_chunkType;
    size_t m_chunkLeft = 0;

    z_stream m_inflate {};
    Bytes m_inflated = Bytes(kStep);
    bool m_rowsStarted = false;
    bool m_rowsEnded = false;
    Bytes m_rows; // rows not yet compressed
    std::unique_ptr<Deflater> m_deflater;
    Bytes m_deflated;

    void write(const void *data, size_t size)
    {
        if (size > 0 && vips_target_write(m_file, data, size) != 0) {
            throw vips::VError();
        }
    }

    // Gathers `want` bytes into m_pending; returns how many it took.
    size_t gather(const unsigned char *data, size_t size, size_t want)
    {
        const size_t used = std::min(size, want - m_pending.size());
        m_pending.insert(m_pending.end(), data, data + used);
        return used;
    }

    size_t step(const unsigned char *data, size_t size)
    {
        switch (m_part) {
        case Part::signature: {
            const size_t used = gather(data, size, 8);
            if (m_pending.size() == 8) {
                write(m_pending.data(), 8);
                m_pending.clear();
                m_part = Part::chunkHeader;
            }
            return used;
        }
        case Part::chunkHeader: {
            const size_t used = gather(data, size, 8);
            if (m_pending.size() == 8) {
                m_chunkLeft = qFromBigEndian<quint32>(m_pending.data());
                m_chunkType = QByteArray(reinterpret_cast<const char *>(m_pending.data()) + 4, 4);
                if (m_chunkType == "IDAT") {
                    m_rowsStarted = true;
                } else {
                    if (m_rowsStarted && !m_rowsEnded) {
                        throw DamagedStream(); // the rows' stream was cut short
                    }
                    write(m_pending.data(), 8);
                }
                m_pending.clear();
                m_part = Part::chunkData;
            }
            return used;
        }
        case Part::chunkData: {
            const size_t used = std::min(size, m_chunkLeft);
            if (m_chunkType == "IDAT") {
                inflateRows(data, used);
            } else {
                write(data, used);
            }
            m_chunkLeft -= used;
            if (m_chunkLeft == 0) {
                m_part = Part::chunkCRC;
            }
            return used;
        }
        case Part::chunkCRC: {
            const size_t used = gather(data, size, 4);
            if (m_pending.size() == 4) {
                // Our own IDAT chunks carry their own check values.
                if (m_chunkType != "IDAT") {
                    write(m_pending.data(), 4);
                }
                m_pending.clear();
                m_part = Part::chunkHeader;
            }
            return used;
        }
        }
        return size;
    }

    void inflateRows(const unsigned char *data, size_t size)
    {
        if (m_rowsEnded) {
            return; // nothing follows the stream's end
        }
        Bytes &buffer = m_inflated;
        m_inflate.next_in = const_cast<unsigned char *>(data);
        m_inflate.avail_in = uInt(size);
        do {
            m_inflate.next_out = buffer.data();
            m_inflate.avail_out = uInt(buffer.size());
            const int status = inflate(&m_inflate, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                throw DamagedStream();
            }
            m_rowsEnded = status == Z_STREAM_END;
            rows(buffer.data(), buffer.size() - m_inflate.avail_out, m_rowsEnded);
        } while (!m_rowsEnded && (m_inflate.avail_in > 0 || m_inflate.avail_out == 0));
    }

    // The filtered rows, in order; `last` with the final bytes.
    void rows(const unsigned char *data, size_t size, bool last)
    {
        m_rows.insert(m_rows.end(), data, data + size);
        if (!m_deflater) {
            if (m_rows.size() < kSampleBytes && !last) {
                return;
            }
            choose();
        }
        if (m_rows.size() >= kFeedBytes || last) {
            m_deflater->feed(m_rows.data(), m_rows.size(), last, m_deflated);
            m_rows.clear();
            flushChunks(last);
        }
    }

    // Photographs gain almost nothing from zlib's longer search: ISA-L makes
    // them as small several times faster. Flat colours and repeats pack
    // tighter with zlib.
    void choose()
    {
        const Bytes sample(m_rows.begin(), m_rows.begin() + qsizetype(std::min(m_rows.size(), kSampleBytes)));
        ZlibDeflater zlibTrial;
        IsalDeflater isalTrial;
        const size_t zlibSize = deflatedSize(zlibTrial, sample);
        const size_t isalSize = deflatedSize(isalTrial, sample);
        if (double(isalSize) <= double(zlibSize) * kSizeTolerance) {
            m_deflater = std::make_unique<IsalDeflater>();
        } else {
            m_deflater = std::make_unique<ZlibDeflater>();
        }
    }

    void flushChunks(bool last)
    {
        size_t at = 0;
        while (m_deflated.size() - at >= kChunkBytes || (last && at < m_deflated.size())) {
            const size_t length = std::min(kChunkBytes, m_deflated.size() - at);
            writeIDAT(m_deflated.data() + at, length);
            at += length;
        }
        m_deflated.erase(m_deflated.begin(), m_deflated.begin() + qsizetype(at));
    }

    void writeIDAT(const unsigned char *data, size_t length)
    {
        unsigned char header[8];
        qToBigEndian(quint32(length), header);
        std::memcpy(header + 4, "IDAT", 4);
        uLong crc = crc32(0L, header + 4, 4);
        crc = crc32_z(crc, data, length);
        unsigned char check[4];
        qToBigEndian(quint32(crc), check);
        write(header, 8);
        write(data, length);
        write(check, 4);
    }
};

struct TargetState {
    Recompressor *recompressor = nullptr;
    bool failed = false;
};

gint64 onWrite(VipsTargetCustom *, const void *data, gint64 length, void *user)
{
    auto *state = static_cast<TargetState *>(user);
    // libvips calls from its own workers, one after another.
    foundation::markTaken(state);
    const auto done = qScopeGuard([state] { foundation::markGiven(state); });
    if (state->failed) {
        return -1;
    }
    try {
        state->recompressor->take(static_cast<const unsigned char *>(data), size_t(length));
        return length;
    } catch (...) {
        // libvips reports the write as failed; the file is the caller's to remove.
        state->failed = true;
        return -1;
    }
}

int onEnd(VipsTargetCustom *, void *)
{
    return 0;
}

} // namespace

void PngWriter::save(const VImage &image, const QString &path)
{
    const QByteArray name = foundation::LocalPath::bytes(path);
    vips::VTarget file = vips::VTarget::new_to_file(name.constData());
    Recompressor recompressor(file.get_target());
    TargetState state { &recompressor };
    vips::VTarget custom(VIPS_TARGET(vips_target_custom_new()));
    g_signal_connect(custom.get_target(), "write", G_CALLBACK(onWrite), &state);
    g_signal_connect(custom.get_target(), "end", G_CALLBACK(onEnd), &state);
    {
        // libvips' workers take the state over, and it is read here next, also
        // on a failure.
        foundation::markGiven(&state);
        const auto settled = qScopeGuard([&state] { foundation::markTaken(&state); });
        image.pngsave_target(custom, VImage::option()->set("strip", false)->set("compression", 0));
    }
    if (!recompressor.finished()) {
        vips_error("PngWriter", "the file ended early");
        throw vips::VError();
    }
    if (vips_target_end(file.get_target()) != 0) {
        throw vips::VError();
    }
}

} // namespace ostrel::image
