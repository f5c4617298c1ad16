#pragma once

#include "uniquefd.h"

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

// Every hidden file or folder a writer of ours keeps beside what it makes
// is named with this prefix, and is held locked (flock) by its writer from
// the moment it is made until it is renamed or removed: the lock goes with
// the writer's descriptor, so an entry of ours that nobody holds was left by
// a writer that died.
inline constexpr QStringView leftoverPrefix = u".ostrel-";

// Removes from `folder` the hidden entries of ours that no live writer, in
// this process or another, holds locked: files, and folders with all they
// hold. Each is locked, checked to be still the entry that was found, and
// removed under that lock. Links, devices and entries on a file system
// without locks are left alone. Returns how many were removed.
int removeAbandonedLeftovers(const QString &folder);

// The same, for the temporary files only that writeFileAtomically() of a
// file of `path`'s kind (same extension, scratchPathBeside()'s form) left
// in its folder.
int removeAbandonedScratchFiles(const QString &path);

// Creates or truncates `path` (mode 0644 when created) and writes all of
// `data`. Throws std::system_error with the system's reason (a full disk is
// ENOSPC), naming the path; what was written is left for the caller, which
// writes through actions::writeOrRemoveOutput.
void writeFile(const QString &path, const QByteArray &data);

// Creates the new file `path` (a scratchPathBeside() name) for its writer
// and locks it, as every hidden entry of ours is held (leftoverPrefix):
// invalid, with errno set, when it cannot be made. A descriptor whose file
// was removed before it was locked (taken for a leftover) is never handed
// out. The lock goes when the descriptor is closed.
UniqueFd createHeldFile(const QString &path, int mode);

// A temporary path beside `target`, unique, not yet existing, of the form
// ".ostrel-<uuid>" plus the target's extension (kept, since libraries choose
// the format by it).
QString scratchPathBeside(const QString &target);

} // namespace ostrel::foundation
