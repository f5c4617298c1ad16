#pragma once

#include "uniquefd.h"

#include <QByteArray>
#include <QString>

namespace ostrel::foundation
{

enum class WriteResult { written, unchanged, failed };

// Replaces the file at `path` with `data` so that a reader (or a crash, or a
// power cut) sees the old file or the new one, never a mix nor an empty
// file: writes a temporary file beside it (a scratchPathBeside() name,
// locked by the writer until it is renamed), flushes it to disk, renames it
// over the old one and flushes the folder, so that the new name lasts too.
// Does nothing when the file already holds exactly `data`. Missing parent
// folders are created.
WriteResult writeFileAtomically(const QString &path, const QByteArray &data);

// Flushes what is at `path` to the disk before it is given a name people
// see: the data of a file, or a folder with everything in it. Throws
// std::system_error with the system's reason (EIO, ENOSPC), naming the path.
// A file system that has nothing to flush (no such operation) counts as
// flushed.
void flushToDisk(const QString &path);

// Flushes the entries of `folder` (a name just given, a rename), so that
// they last through a power cut. Best effort: false when the system refuses.
bool flushFolder(const QString &folder);

// Every hidden file or folder a writer of ours keeps beside what it makes
// is named in one of two forms, and is held locked (flock) by its writer
// from the moment it is made until it is renamed or removed: the lock goes
// with the writer's descriptor, so an entry of ours that nobody holds was
// left by a writer that died.
//  - a scratch file: ".ostrel-" + a UUID in lower-case hexadecimal (8-4-4-4-12),
//    then "." and an extension or nothing (scratchPathBeside());
//  - a held output name: the folder ".ostrel-claim-" + 32 lower-case
//    hexadecimal digits (claimFolderName()).
// Nothing else is ours: a user's ".ostrel-notes.txt" is the user's.
inline constexpr QStringView leftoverPrefix = u".ostrel-";
bool isScratchFileName(QStringView name);
bool isClaimFolderName(QStringView name);
// The claim folder's name for 16 bytes of a digest.
QString claimFolderName(const QByteArray &digest);

// Removes from `folder` the entries of ours (the two forms above, each of
// its own kind: a file, a folder) that no live writer, in this process or
// another, holds locked: files, and folders with all they hold. Each is
// locked, checked to be still the entry that was found, and removed under
// that lock. Links, devices, other names and entries on a file system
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

// A scratch file of ours beside `target` (scratchPathBeside()), made empty
// (mode 0644) and held (createHeldFile()) while the object lives, so that
// no run clearing leftovers takes it for one. Removed with the object
// unless it was moved away meanwhile; a writer that died leaves it for the
// next run into the folder to remove. Not thread-safe; one owner.
class ScratchFile final
{
public:
    // Throws std::system_error with the system's reason when it cannot be made.
    explicit ScratchFile(const QString &target);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    const QString &path() const { return m_path; }
    // Open for reading and writing at offset 0.
    int fd() const { return m_held.get(); }

private:
    QString m_path;
    UniqueFd m_held;
};

// A private folder for the intermediate files of one piece of work (a
// document's page handed to the office, the office's output under a plain
// name), inside `root`, named by a UUID (mode 0700) and held locked while
// the object lives; removed with everything in it when the object goes.
// Making one first removes the folders in `root` that no live holder
// keeps: what a killed run left goes with the next run. Not thread-safe;
// one owner. Many may live at once, in this process or others.
class ScratchFolder final
{
public:
    // The root of the folders, in the user's cache ("OstrelTools/scratch"):
    // never the shared temporary folder, which nobody clears of a killed
    // run's copy of a document.
    static QString standardRoot();

    // Makes the root when missing. Throws std::system_error with the
    // system's reason when the folder cannot be made.
    explicit ScratchFolder(const QString &root = standardRoot());
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const;

    // Removes from `root` the folders no live holder keeps. Returns how many.
    static int removeAbandoned(const QString &root = standardRoot());

private:
    QString m_path;
    UniqueFd m_held;
};

} // namespace ostrel::foundation
