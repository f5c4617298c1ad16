#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace ostrel::foundation {

// The size of the file system that holds a path and the room left on it for
// us (what statvfs reports as available to unprivileged writers).
struct DiskSpace {
    qint64 total = 0;
    qint64 available = 0;

    // Below this much room, a writer that failed there most likely ran out of
    // it: libraries that write for us report a full disk as a failure of
    // their own, without the system's reason.
    static constexpr qint64 nearlyFull = qint64(1) << 20;

    // The file system of `path` (a file or folder that exists); nothing when
    // it cannot be asked.
    static std::optional<DiskSpace> of(const QString &path);
    // True when the file system of `path` has less than `nearlyFull` left.
    static bool isNearlyFull(const QString &path);
};

} // namespace ostrel::foundation
