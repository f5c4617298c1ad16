#pragma once

#include "foundation/cancellation.h"
#include "foundation/diskspace.h"

#include <QString>

#include <functional>
#include <optional>

namespace ostrel::documents {

// Bounds one archive's unpacking: a few small entries can unpack into a flood
// of files or bytes, or fill the disk.
struct ExtractLimits {
    long long maxEntries = 250'000;
    long long maxTotalBytes = 32LL << 30;
    // Compression bombs: past `ratioFloor` unpacked bytes, an entry may not
    // unpack to more than `maxRatio` times the bytes it was read from (its
    // declared size against the whole archive, before anything is written;
    // its running size against what was read for it, while writing), nor
    // the whole archive to more than `maxRatio` times its own size.
    long long maxRatio = 1000;
    long long ratioFloor = 10LL << 20;
    // The share of the disk that must stay free: checked before unpacking,
    // against each entry's declared size, and every `spaceCheckBytes`
    // written.
    double minFreeShare = 0.05;
    long long spaceCheckBytes = 4LL << 20;
    // How the room on the destination's disk is asked (tests give their own).
    std::function<std::optional<foundation::DiskSpace>(const QString &folder)> diskSpace = foundation::DiskSpace::of;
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
// written, as is a name through an earlier link; links are made only after
// everything else, and a link that then leads outside the destination,
// resolved through the links on disk as the system resolves it (or that
// would once a missing name on its way exists), is left out, as is a hard
// link to such a link; only files, folders and links are unpacked (devices,
// pipes and sockets are skipped); entry count, unpacked bytes, the
// compression ratio and the room left on the disk are bounded
// (ExtractLimits). Every failed write ends the unpacking. Names are the
// archive's own bytes: UTF-8 names are read as UTF-8 whatever the process
// locale, other names are kept as they are. Nothing is ever replaced: an
// entry whose name an earlier entry holds gets the output planner's unique
// name ("a 2.txt", a folder "a 2", which the entries inside it follow),
// except that two folders of one name are one. Folders get at least their
// owner's read, write and search permissions.
class ArchiveExtractor final {
public:
    ArchiveExtractor() = delete;

    // Unpacks `archivePath` into the existing folder `destination` and returns
    // how many links were left out because they led outside it. Blocks the
    // calling thread; `progress` gets the fraction of the archive read.
    // Throws ArchiveError or foundation::CancelledError (also ActionError when
    // no unique name is left); on failure the caller removes the destination.
    static int extract(const QString &archivePath,
                       const QString &destination,
                       const ExtractLimits &limits,
                       const foundation::CancellationToken &cancellation,
                       const std::function<void(double)> &progress);
};

} // namespace ostrel::documents
