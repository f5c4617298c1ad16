#pragma once

#include "uniquefd.h"

#include <QString>

namespace ostrel::foundation {

// A new folder filled out of sight and shown only when it is complete. It is
// made in `parent` as ".ostrel-" and a UUID (hidden, the form of the scratch
// files of scratchPathBeside()), and this object holds it locked for as long
// as it lives: a folder of that form that nobody holds was left by a process
// that died, and removeAbandonedScratchFolders() takes it away. Destroyed
// before publish() succeeded, it removes the folder with everything in it.
// Used by one thread at a time.
class ScratchFolder final {
public:
    // Throws std::system_error with the reason the folder could not be made.
    explicit ScratchFolder(const QString &parent);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const QString &path() const { return m_path; }

    // Renames the folder to `name` in its parent, or, when that name is
    // taken, to "name 2", "name 3" ... "name 10000" (the output planner's
    // numbering); it never replaces anything. Returns the new path, or an
    // empty text when every name is taken. Throws std::system_error on any
    // other failure, and the folder stays as it was.
    QString publish(const QString &name);

private:
    QString m_parent;
    QString m_path;
    UniqueFd m_lock;
    bool m_published = false;
};

// Removes from `folder` the scratch folders that their process left behind
// when it died: those of ScratchFolder's form that no live ScratchFolder
// holds, in this process or another. Returns how many were removed.
int removeAbandonedScratchFolders(const QString &folder);

} // namespace ostrel::foundation
