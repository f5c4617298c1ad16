#include "pngreading.h"

#include "pngchunks.h"

#include "foundation/localfiles.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace ostrel::image {

namespace {

constexpr qint64 kReadSize = 64 * 1024;

// The file, read in pieces through a buffer of its own, and the walk of it,
// owned by the libvips source. The walk takes each piece as it comes from the
// file, so it runs a little ahead of libpng: by the time libpng has read the
// last pixels, the walk has passed the end chunk (or the end of a file that
// has none).
struct Reading {
    QFile file;
    qint64 size = 0;
    std::shared_ptr<DataCheck> check;
    std::mutex lock;
    qint64 position = 0;       // where libpng reads next
    std::vector<char> buffer;  // the file's bytes from `bufferAt` on
    qint64 bufferAt = 0;
    PngChunks walk;
    qint64 walked = 0;         // bytes of the file the walk has taken
    bool inOrder = true;       // false once the file was read past bytes the walk had not taken

    // Reads the piece of the file at `position` into the buffer, and walks
    // it; false at the end of the file or on a read error (none read).
    bool fill()
    {
        buffer.resize(size_t(kReadSize));
        const bool at = file.pos() == position || file.seek(position);
        const qint64 got = at ? file.read(buffer.data(), kReadSize) : -1;
        buffer.resize(size_t(std::max<qint64>(got, 0)));
        bufferAt = position;
        if (got < 0) {
            return false;
        }
        walkPiece(bufferAt + got >= size);
        return got > 0;
    }

    // The walk takes the buffer when it continues where the walk stands (a
    // read from the start begins a new walk).
    void walkPiece(bool lastOfFile)
    {
        if (bufferAt == 0 && walked > 0) {
            walk = PngChunks();
            walked = 0;
            inOrder = true;
        }
        if (!inOrder || bufferAt > walked) {
            inOrder = false;
            return;
        }
        const qint64 skip = walked - bufferAt;
        const qint64 size = qint64(buffer.size());
        if (size > skip) {
            walk.feed(reinterpret_cast<const unsigned char *>(buffer.data()) + skip, size - skip);
            walked += size - skip;
        }
        if (lastOfFile) {
            walk.endOfData();
        }
        switch (walk.state()) {
        case PngChunks::State::ended:
            check->foundWhole();
            break;
        case PngChunks::State::damaged:
            check->foundDamaged();
            break;
        case PngChunks::State::reading:
            break;
        }
    }

    gint64 read(char *out, gint64 length)
    {
        gint64 done = 0;
        while (done < length) {
            const qint64 offset = position - bufferAt;
            if (offset < 0 || offset >= qint64(buffer.size())) {
                if (!fill()) {
                    break;
                }
                continue;
            }
            const qint64 take = std::min<qint64>(length - done, qint64(buffer.size()) - offset);
            std::memcpy(out + done, buffer.data() + offset, size_t(take));
            done += take;
            position += take;
        }
        return done;
    }
};

gint64 readFile(VipsSourceCustom *, void *buffer, gint64 length, gpointer data)
{
    auto *reading = static_cast<Reading *>(data);
    std::lock_guard guard(reading->lock);
    return reading->read(static_cast<char *>(buffer), length);
}

gint64 seekFile(VipsSourceCustom *, gint64 offset, int whence, gpointer data)
{
    auto *reading = static_cast<Reading *>(data);
    std::lock_guard guard(reading->lock);
    qint64 target = offset;
    if (whence == SEEK_CUR) {
        target += reading->position;
    } else if (whence == SEEK_END) {
        target += reading->size;
    }
    if (target < 0) {
        return -1;
    }
    reading->position = target;
    return target;
}

void deleteReading(gpointer data)
{
    delete static_cast<Reading *>(data);
}

} // namespace

vips::VSource PngReading::source(const QString &path, std::shared_ptr<DataCheck> check)
{
    auto *reading = new Reading;
    reading->check = std::move(check);
    if (!foundation::LocalFiles::open(reading->file, path, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        delete reading;
        vips_error("ostrel png", "%s", "cannot open the file");
        throw vips::VError();
    }
    reading->size = reading->file.size();
    VipsSourceCustom *custom = vips_source_custom_new();
    g_object_set_data_full(G_OBJECT(custom), "ostrel-png-reading", reading, deleteReading);
    g_signal_connect(custom, "read", G_CALLBACK(readFile), reading);
    g_signal_connect(custom, "seek", G_CALLBACK(seekFile), reading);
    return vips::VSource(VIPS_SOURCE(custom));
}

} // namespace ostrel::image
