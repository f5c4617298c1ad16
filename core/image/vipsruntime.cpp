#include "vipsruntime.h"

#include <vips/vips8>

#include <mutex>

namespace ostrel::image {

void VipsRuntime::ensure()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("ostreltools") != 0) {
            // Every later call fails and is reported as unreadable or not
            // writable; there is nothing better to do without libvips.
            takeError();
            return;
        }
        vips_block_untrusted_set(TRUE);
        vips_cache_set_max(0);
        vips_cache_set_max_files(0);
        vips_leak_set(FALSE);
    });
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
