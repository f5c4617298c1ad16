#include "pngreading.h"

#include "pngchunks.h"

#include "foundation/localfiles.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace ostrel::image {

namespace {

// The file and the walk of it, owned by the libvips source.
struct Reading {
    QFile file;
    std::shared_ptr<DataCheck> check;
    std::mutex lock;
    PngChunks walk;
    qint64 walked = 0;   // bytes of the file the walk has taken
    bool inOrder = true; // false once the reads skipped bytes it had not seen

    // Feeds what was just read at `at`: the walk takes it when it continues
    // where the walk stands (a read from the start begins a new walk).
    void readAt(qint64 at, const unsigned char *data, qint64 size)
    {
        if (at == 0 && walked > 0) {
            walk = PngChunks();
            walked = 0;
            inOrder = true;
        }
        if (!inOrder || walk.state() != PngChunks::State::reading) {
            return;
        }
        if (at > walked) {
            inOrder = false;
            return;
        }
        const qint64 skip = walked - at;
        if (size > skip) {
            walk.feed(data + skip, size - skip);
            walked += size - skip;
        }
        report();
    }

    // libpng wanted bytes the file does not have.
    void endAt(qint64 at)
    {
        if (inOrder && at == walked) {
            walk.endOfData();
            report();
        }
    }

    void report()
    {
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
};

gint64 readFile(VipsSourceCustom *, void *buffer, gint64 length, gpointer data)
{
    auto *reading = static_cast<Reading *>(data);
    std::lock_guard guard(reading->lock);
    const qint64 at = reading->file.pos();
    const qint64 got = reading->file.read(static_cast<char *>(buffer), length);
    if (got < 0) {
        return -1;
    }
    if (got == 0 && length > 0) {
        reading->endAt(at);
    } else {
        reading->readAt(at, static_cast<const unsigned char *>(buffer), got);
    }
    return got;
}

gint64 seekFile(VipsSourceCustom *, gint64 offset, int whence, gpointer data)
{
    auto *reading = static_cast<Reading *>(data);
    std::lock_guard guard(reading->lock);
    qint64 target = offset;
    if (whence == SEEK_CUR) {
        target += reading->file.pos();
    } else if (whence == SEEK_END) {
        target += reading->file.size();
    }
    if (target < 0 || !reading->file.seek(target)) {
        return -1;
    }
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
    if (!foundation::LocalFiles::open(reading->file, path, QIODevice::ReadOnly)) {
        delete reading;
        vips_error("ostrel png", "%s", "cannot open the file");
        throw vips::VError();
    }
    VipsSourceCustom *custom = vips_source_custom_new();
    g_object_set_data_full(G_OBJECT(custom), "ostrel-png-reading", reading, deleteReading);
    g_signal_connect(custom, "read", G_CALLBACK(readFile), reading);
    g_signal_connect(custom, "seek", G_CALLBACK(seekFile), reading);
    return vips::VSource(VIPS_SOURCE(custom));
}

} // namespace ostrel::image
