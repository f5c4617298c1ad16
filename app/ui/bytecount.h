#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace ostrel::ui {

// The units of a byte count: powers of 1000 ("KB", "MB", "GB", "TB"), or
// powers of 1024 ("KiB", "MiB", "GiB", "TiB"), the ones a speed limit is set
// and enforced in.
enum class ByteUnits { decimal, binary };

// A byte count as text: "0 B" for anything below 1, whole bytes below one
// unit (1000 or 1024), else the largest unit up to the fourth that the count
// reaches, with one decimal below 100 and none from 100 up, always with "."
// and Western digits. The unit is chosen before rounding, so 999,999 bytes
// read "1000 KB". Pure; any thread.
QString byteCountText(qint64 bytes, ByteUnits units = ByteUnits::decimal);

// The total size of dropped items, in the order given: a file counts its size
// (following a link to what it points at), a folder the size of what it holds
// (`folderByteSize`), anything unreadable or missing 0. Reads the disk: call it
// off the UI thread for drags.
qint64 totalByteSize(const QList<QUrl> &urls);

inline constexpr int folderEntryLimit = 20000;

// The sizes of the files inside a folder, hidden files and folders left out
// and links not followed, over at most its first `maxEntries` entries (folders
// count as entries), so that a huge folder costs a bounded time.
qint64 folderByteSize(const QUrl &folder, int maxEntries = folderEntryLimit);

} // namespace ostrel::ui
