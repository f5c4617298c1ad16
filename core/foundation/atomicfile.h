#pragma once

#include <QByteArray>
#include <QString>

namespace ostrel::foundation {

enum class WriteResult { written, unchanged, failed };

// Replaces the file at `path` with `data` so that a reader (or a crash) sees
// the old file or the new one, never a mix: writes a temporary file beside it,
// flushes it to disk and renames it over the old one. Does nothing when the
// file already holds exactly `data`. Missing parent folders are created.
WriteResult writeFileAtomically(const QString &path, const QByteArray &data);

// Creates or truncates `path` (mode 0644 when created) and writes all of
// `data`. Throws std::system_error with the system's reason (a full disk is
// ENOSPC), naming the path; what was written is left for the caller, which
// writes through actions::writeOrRemoveOutput.
void writeFile(const QString &path, const QByteArray &data);

// A temporary path beside `target`, unique, not yet existing, of the form
// ".ostrel-<uuid>" plus the target's extension (kept, since libraries choose
// the format by it).
QString scratchPathBeside(const QString &target);

} // namespace ostrel::foundation
