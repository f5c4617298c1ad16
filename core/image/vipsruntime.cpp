#include "vipsruntime.h"

#include "foundation/handover.h"
#include "foundation/task.h"

#include <QThread>
#include <QThreadPool>

#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace ostrel::image {

namespace {

std::atomic<bool> hasStarted { false };

void discardMessage(const gchar *, GLogLevelFlags, const gchar *, gpointer) { }

struct MarkedWrite {
    VipsRegionWrite write;
    void *state;
};

int markedWrite(VipsRegion *region, VipsRect *area, void *data)
{
    foundation::markTaken(data);
    const auto *marked = static_cast<const MarkedWrite *>(data);
    const int result = marked->write(region, area, marked->state);
    foundation::markGiven(data);
    return result;
}

} // namespace

void VipsRuntime::ensure()
{
    static std::once_flag once;
    std::call_once(once, [] {
        hasStarted = true;
        if (VIPS_INIT("ostreltools") != 0) {
            // Every later call fails and is reported as unreadable or not
            // writable; there is nothing better to do without libvips.
            takeError();
            return;
        }
        // libvips reports recoverable decoder trouble ("ignoring nclx
        // profile", a truncated file read up to its end) as GLib warnings on
        // the console; the program keeps no console log, and failures reach
        // the user as errors.
        g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), discardMessage, nullptr);
        vips_block_untrusted_set(TRUE);
        vips_cache_set_max(0);
        vips_cache_set_max_files(0);
        vips_leak_set(FALSE);
    });
}

bool VipsRuntime::started()
{
    return hasStarted;
}

int VipsRuntime::threadShare()
{
    QThreadPool &pool = foundation::cpuPool();
    const int cores = std::max(1, pool.maxThreadCount());
    const int busy = std::clamp(pool.activeThreadCount(), 1, cores);
    return std::max(1, (cores + busy - 1) / busy);
}

vips::VImage VipsRuntime::withThreadShare(const vips::VImage &image)
{
    vips::VImage shared = image.copy();
    shared.set(VIPS_META_CONCURRENCY, threadShare());
    return shared;
}

int VipsRuntime::sinkInOrder(VipsImage *image, VipsRegionWrite write, void *state)
{
    MarkedWrite marked { write, state };
    foundation::markGiven(&marked);
    const int result = vips_sink_disc(image, markedWrite, &marked);
    foundation::markTaken(&marked);
    return result;
}

QString VipsRuntime::takeError()
{
    const QString text = QString::fromUtf8(vips_error_buffer()).trimmed();
    vips_error_clear();
    return text;
}

void VipsRuntime::fail(const foundation::CancellationToken &token, const actions::ActionError &error)
{
    takeError();
    token.throwIfCancelled();
    throw error;
}

} // namespace ostrel::image
