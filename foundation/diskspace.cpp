/*
 * Asks statvfs about a file system and turns its block counts into bytes; a failed query counts as
 * not nearly full.
 */
#include "diskspace.h"

#include "localpath.h"

#include <sys/statvfs.h>

namespace ostrel::foundation {

std::optional<DiskSpace> DiskSpace::of(const QString &path)
{
    struct statvfs info {};
    if (::statvfs(LocalPath::bytes(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    // Counts are in f_frsize units: 256 blocks of 4096 give 1048576 bytes, just not below
    // nearlyFull.
    const auto unit = static_cast<qint64>(info.f_frsize ? info.f_frsize : info.f_bsize);
    return DiskSpace { static_cast<qint64>(info.f_blocks) * unit, static_cast<qint64>(info.f_bavail) * unit };
}

bool DiskSpace::isNearlyFull(const QString &path)
{
    const std::optional<DiskSpace> space = of(path);
    return space && space->available < nearlyFull;
}

} // namespace ostrel::foundation
