#pragma once

#include "foundation/cancellation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <limits>
#include <memory>

namespace ostrel::files {

// A SHA-256 fed in order, from memory or from a file's bytes. One thread at a
// time.
class Sha256Hasher final {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher &) = delete;
    Sha256Hasher &operator=(const Sha256Hasher &) = delete;

    // Adds the bytes of the open file `fd` from `offset` up to `end` or the
    // end of the file, whichever comes first, 1 MiB at a time with positioned
    // reads (the descriptor's own position does not move). Returns the offset
    // reached. Throws std::system_error when reading fails, CancelledError
    // when `cancellation` asks between two reads.
    qint64 addFile(int fd,
                   qint64 offset,
                   qint64 end = std::numeric_limits<qint64>::max(),
                   const foundation::CancellationToken &cancellation = {});

    // The digest of everything added, as 64 lowercase hexadecimal digits.
    // Ends the hasher: add nothing more afterwards.
    QString hexDigest();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The SHA-256 of the bytes of the file at `url`, as 64 lowercase hexadecimal
// digits. Reads 1 MiB at a time, so files of any size hash in bounded memory.
// Throws std::system_error with the file system's error when the file cannot
// be opened or read, and CancelledError when `cancellation` asks between two
// chunks. Keeps no state: safe from any thread.
QString fileSHA256Hex(const QUrl &url, const foundation::CancellationToken &cancellation = {});

// The SHA-256 of `data`, as 64 lowercase hexadecimal digits. Safe from any
// thread.
QString sha256Hex(QByteArrayView data);

// Each byte of a digest as two lowercase hexadecimal digits, in byte order.
QStringList sha256HexDigits(const QByteArray &digest);

} // namespace ostrel::files
