#pragma once

#include <QByteArray>
#include <QString>

namespace ostrel::files {

// Plain file writing and copying for outputs that are written through a
// scratch file (actions::writeOrRemoveOutput). A failed write is the file
// system's own error, as std::system_error naming the path, which
// writeOrRemoveOutput tells in the user's terms; a source that cannot be read
// is ActionError::readFailure naming it. Paths are LocalPath texts.
class FileIO final {
public:
    FileIO() = delete;

    // Creates or truncates `path` (mode 0644 when created) and writes `data`.
    static void writeBytes(const QString &path, const QByteArray &data);

    // Copies the bytes of `source` into the new file `target` (which must not
    // exist), with the source's permission bits and modification time. The
    // kernel copies (sharing extents where the file system can).
    static void copyFile(const QString &source, const QString &target);
};

} // namespace ostrel::files
