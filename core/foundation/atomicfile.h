#pragma once

#include <QByteArray>
#include <QString>

namespace ostrel::foundation {

enum class WriteResult { written, unchanged, failed };

// Replaces the file at `path` with `data` so that a reader (or a crash) sees
// the old file or the new one, never a mix: writes a temporary file beside it
// (a scratchPathBeside() name, locked by the writer until it is renamed),
// flushes it to disk and renames it over the old one. Does nothing when the
// file already holds exactly `data`. Missing parent folders are created.
WriteResult writeFileAtomically(const QString &path, const QByteArray &data);

// Removes, from the folder of `path`, the temporary files that
// writeFileAtomically() of a file of its kind (same extension) left behind
// when its process died mid-write: those of scratchPathBeside()'s form that
// no open writer holds locked. A writer at work, in this process or
// another, keeps its file. Returns how many were removed.
int removeAbandonedScratchFiles(const QString &path);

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
