#pragma once

#include "foundation/cancellation.h"

#include <QList>
#include <QString>

#include <functional>

namespace ostrel::documents {

// One dropped item and the name it has at the archive's top level.
struct ZipItem {
    QString sourcePath;
    QString entryName;
};

// Writes ZIP archives in process (libarchive), straight from the sources:
// nothing is copied first.
class ZipWriter final {
public:
    ZipWriter() = delete;

    // Writes a new archive at `outputPath` (created here; it must not exist)
    // holding each item under its entry name: a file as one entry, a folder
    // as an entry with everything inside it. Links inside folders are stored
    // as links and never followed; an item that is itself a link is followed.
    // Sockets, pipes and devices are left out, as is the archive itself.
    // Names are stored as UTF-8, with the format's UTF-8 flag on names that
    // are not plain ASCII. Runs on the calling thread; `progress` gets the
    // fraction of bytes written. Throws ArchiveError, or
    // foundation::CancelledError; on failure the caller removes the output.
    static void write(const QList<ZipItem> &items,
                      const QString &outputPath,
                      const foundation::CancellationToken &cancellation,
                      const std::function<void(double)> &progress);
};

} // namespace ostrel::documents
