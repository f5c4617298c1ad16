#pragma once

#include "foundation/localpath.h"

#include <QString>
#include <QUrl>

namespace ostrel::imagetools {

// The hidden file a compressor writes its attempt to, beside the output:
// ".ostrel-<UUID>.<extension>". Removed with the object unless it was moved
// away; every name carries a new UUID, so runs in one folder never meet.
class ScratchFile final {
public:
    ScratchFile(const QUrl &output, const QString &extension);
    ~ScratchFile();
    Q_DISABLE_COPY_MOVE(ScratchFile)

    const QString &path() const { return m_path; }
    QUrl url() const { return foundation::LocalPath::url(m_path); }
    // The file's size; the largest number when it cannot be read.
    qint64 size() const;

private:
    QString m_path;
};

// A file's size; the largest number when it cannot be read, so an unknown
// size never counts as a gain.
qint64 fileSizeOrMax(const QString &path);

// Replaces `output` with the scratch file (when `gained`) or with a byte copy
// of `input`. Throws ActionError::cannotWrite naming the output when the file
// system refuses.
void settleOutput(ScratchFile &scratch, bool gained, const QString &input, const QUrl &output);

} // namespace ostrel::imagetools
