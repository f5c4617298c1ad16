#pragma once

#include "foundation/cancellation.h"

#include <QString>

#include <functional>

namespace ostrel::documents {

// Bounds one archive's unpacking: a few small entries can unpack into a flood
// of files or bytes.
struct ExtractLimits {
    long long maxEntries = 250'000;
    long long maxTotalBytes = 32LL << 30;
};

// Unpacks archives in process (libarchive): ZIP, tar (plain or compressed
// with gzip, bzip2 or xz), 7-Zip and cpio, and a single file compressed with
// gzip, bzip2 or xz.
//
// Safety: entries are written by libarchive with its three secure-extraction
// flags (no "..", no absolute names, never through a link), relative to the
// destination, which is the working folder of a thread of our own (its
// folder state unshared, so the rest of the process never sees it). On top
// of that: names with ".." or a leading "/" are refused before anything is
// written; links whose target is absolute or leads outside the destination
// are refused; only files, folders and links are unpacked (devices, pipes and
// sockets are skipped); entry count and unpacked bytes are bounded. Names are
// read as UTF-8 whatever the process locale. An entry whose name is already
// taken by an earlier entry gets the output planner's unique name ("a 2.txt").
class ArchiveExtractor final {
public:
    ArchiveExtractor() = delete;

    // Unpacks `archivePath` into the existing folder `destination`. Blocks the
    // calling thread; `progress` gets the fraction of the archive read.
    // Throws ArchiveError or foundation::CancelledError (also ActionError when
    // no unique name is left); on failure the caller removes the destination.
    static void extract(const QString &archivePath,
                        const QString &destination,
                        const ExtractLimits &limits,
                        const foundation::CancellationToken &cancellation,
                        const std::function<void(double)> &progress);
};

} // namespace ostrel::documents
