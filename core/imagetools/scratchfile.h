#pragma once

#include <QString>
#include <QUrl>

namespace ostrel::foundation
{
class ScratchFile;
}

namespace ostrel::imagetools
{

// A file's size; the largest number when it cannot be read, so an unknown
// size never counts as a gain.
qint64 fileSizeOrMax(const QString &path);

// Whether the compressor's attempt in `scratch` gained over `inputSize`: it
// holds something, and less than the input.
bool gainedOver(const foundation::ScratchFile &scratch, qint64 inputSize);

// Replaces `output` with the scratch file (the compressor's attempt, beside
// the output, when `gained`) or with a byte copy of `input`. Throws
// ActionError::cannotWrite naming the output when the file system refuses.
void settleOutput(const foundation::ScratchFile &scratch, bool gained, const QString &input, const QUrl &output);

} // namespace ostrel::imagetools
