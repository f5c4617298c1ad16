/*
 * Writes whole files and copies one file through descriptors. copyFile keeps failures of the two
 * sides apart: source errors go through failReading, target errors through fail, so the caller can
 * tell which file was at fault. UniqueFd holds both descriptors, so a throw closes them.
 */
#include "fileio.h"

#include "filenames.h"

#include "actions/actionerror.h"
#include "foundation/atomicfile.h"
#include "foundation/localpath.h"
#include "foundation/uniquefd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::files {
namespace {

using foundation::LocalPath;

[[noreturn]] void fail(int error, const QByteArray &path)
{
    throw std::system_error(error, std::generic_category(), path.toStdString());
}

// A source that cannot be read is named in the user's terms.
[[noreturn]] void failReading(int error, const QString &source)
{
    throw actions::ActionError::readFailure(error, FileNames::fileName(source));
}

} // namespace

void FileIO::writeBytes(const QString &path, const QByteArray &data)
{
    foundation::writeFile(path, data);
}

void FileIO::copyFile(const QString &source, const QString &target)
{
    const QByteArray from = LocalPath::bytes(source);
    const QByteArray to = LocalPath::bytes(target);
    const foundation::UniqueFd in(::open(from.constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        failReading(errno, source);
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) {
        failReading(errno, source);
    }
    // Opening a directory with O_RDONLY succeeds, so it has to be turned away here.
    if (S_ISDIR(info.st_mode)) {
        failReading(EISDIR, source);
    }
    // O_EXCL makes an existing target fail with EEXIST instead of being overwritten. Mode 0600
    // keeps the data private to the owner until the source's bits are applied after the copy.
    foundation::UniqueFd out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        fail(errno, to);
    }
    bool readFailed = false;
    if (!foundation::copyAll(in.get(), out.get(), readFailed)) {
        if (readFailed) {
            failReading(errno, source);
        }
        fail(errno, to);
    }
    ::fchmod(out.get(), info.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
    // Set after the last write, because writing would move the modification time again.
    const struct timespec times[2] = { info.st_atim, info.st_mtim };
    ::futimens(out.get(), times);
    // Closed by hand because some file systems report a write error only at close, which a
    // destructor could not pass on.
    if (out.close() != 0) {
        fail(errno, to);
    }
}

} // namespace ostrel::files
