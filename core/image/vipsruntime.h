#pragma once

#include "actions/actionerror.h"
#include "foundation/cancellation.h"

#include <QString>

#include <vips/vips8>

#include <cstdint>

namespace ostrel::image {

// libvips, started once per process on first use, from any thread. Every
// entry point of this library calls `ensure` before touching libvips. Its
// start writes to the environment (libvips' install prefix), which another
// thread reading the environment at that moment does not survive: programs
// call `ensure` first thing, while they have no other thread.
//
// Pictures come from untrusted files, so the start-up also blocks the loaders
// and savers libvips marks as unsafe (ImageMagick among them) and switches off
// the operation cache: a file changed between two runs is read afresh, and
// nothing of one run's pictures outlives it.
class VipsRuntime final {
public:
    VipsRuntime() = delete;

    static void ensure();
    // Whether `ensure` has run in this process.
    static bool started();

    // The most pixels a decoded picture may have, all of its frames counted.
    // A file whose header promises more is refused as unreadable before a
    // single pixel is decoded, so a decompression bomb costs nothing.
    static constexpr std::int64_t maxPixels = std::int64_t(1) << 28;

    // `image` as the last step of a pipeline that is about to be computed
    // (saved, written to memory): libvips then runs it on this picture's
    // share of the cores. Each pipeline would otherwise start a worker per
    // core, and the pictures of a run that are handled at once on the CPU
    // pool (foundation::cpuPool) would ask for cores × cores threads. No
    // pixels are copied.
    static vips::VImage withThreadShare(const vips::VImage &image);
    // The workers that share: the cores divided among the CPU pool's busy
    // threads, at least 1.
    static int threadShare();

    // vips_sink_disc for a `write` that keeps state of ours: libvips calls it
    // from its own workers, one strip after another in order, and hands over
    // between them (and back to the caller) with locks of GLib's that the
    // thread sanitizer cannot see; each call is marked for it. 0 on success.
    static int sinkInOrder(VipsImage *image, VipsRegionWrite write, void *state);

    // The text of libvips' error buffer, which is cleared. libvips keeps one
    // buffer for all threads, so the text is for diagnosis only.
    static QString takeError();

    // What a failed libvips call becomes: CancelledError when `token` was
    // cancelled (the kill flag stopped the work), `error` otherwise. Clears
    // libvips' error buffer either way.
    [[noreturn]] static void fail(const foundation::CancellationToken &token, const actions::ActionError &error);
};

} // namespace ostrel::image
