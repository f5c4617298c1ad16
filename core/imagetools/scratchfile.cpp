/*
 * Decides whether a compressor's scratch file is worth keeping and puts either it or the unchanged
 * input in the output's place.
 */
#include "scratchfile.h"

#include "actions/actionerror.h"
#include "foundation/atomicfile.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <limits>

namespace ostrel::imagetools
{

qint64 fileSizeOrMax(const QString &path)
{
    return foundation::LocalFiles::fileSize(path).value_or(std::numeric_limits<qint64>::max());
}

bool gainedOver(const foundation::ScratchFile &scratch, qint64 inputSize)
{
    // Made empty before the attempt: an attempt that wrote nothing is none.
    const qint64 size = fileSizeOrMax(scratch.path());
    // For an input of 1000 bytes, 999 is a gain, while 1000 and 0 are not.
    return size > 0 && size < inputSize;
}

void settleOutput(const foundation::ScratchFile &scratch, bool gained, const QString &input, const QUrl &output)
{
    const QString target = foundation::LocalPath::ofUrl(output);
    // The target is removed before the input is copied, so input and output must be different
    // files.
    foundation::LocalFiles::remove(target);
    const bool done
        = gained ? foundation::LocalFiles::rename(scratch.path(), target) : foundation::LocalFiles::copy(input, target);
    if (!done) {
        throw actions::ActionError::cannotWrite(foundation::LocalPath::fileName(target));
    }
}

} // namespace ostrel::imagetools
