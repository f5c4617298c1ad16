#pragma once

#include <QIODevice>
#include <QString>

#include <optional>

class QFile;

namespace ostrel::foundation {

// File operations on LocalPath texts, through the system calls, so that a
// name that is not UTF-8 opens the file it names (Qt's file classes would
// look for the name with U+FFFD in it). For the user's files and outputs.
class LocalFiles final {
public:
    LocalFiles() = delete;

    // Opens `file` on `path`: ReadOnly, or WriteOnly (created with mode 0644
    // when missing, truncated unless Append is given). False with errno set.
    static bool open(QFile &file, const QString &path, QIODevice::OpenMode mode);

    // The size of the file at `path` (following links); nothing when it is
    // not a file or cannot be read.
    static std::optional<qint64> fileSize(const QString &path);
    static bool isFolder(const QString &path);
    // True when anything is at `path`, a dangling link included.
    static bool exists(const QString &path);

    // Unlinks a file or link (never a folder); false when nothing was removed.
    static bool remove(const QString &path);
    static bool rename(const QString &from, const QString &to);
    // Copies the bytes of the file `source` to `target` (made anew, mode
    // 0644, replacing what is there). False with errno set.
    static bool copy(const QString &source, const QString &target);
    // Removes a folder with everything inside it, never following a link;
    // failures are ignored.
    static void removeTree(const QString &path);
    // True when the folder at `path` holds nothing (or cannot be listed).
    static bool isEmptyFolder(const QString &path);
};

// A name by which a library that takes a text file name, and opens it once,
// opens the file at a LocalPath `path`: the path itself when it is UTF-8,
// else "/proc/self/fd/N" of a descriptor this object holds. Keep the object
// until the library has opened the file.
class LibraryFileName final {
public:
    explicit LibraryFileName(const QString &path);
    ~LibraryFileName();
    LibraryFileName(const LibraryFileName &) = delete;
    LibraryFileName &operator=(const LibraryFileName &) = delete;

    const QString &name() const { return m_name; }

private:
    int m_fd = -1;
    QString m_name;
};

} // namespace ostrel::foundation
