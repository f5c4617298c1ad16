#pragma once

#include "foundation/cancellation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace ostrel::files {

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
