/*
 * Writes files, folders and links into a new ZIP file with libarchive. `write` first creates the
 * output, then has `plan` walk the sources into a flat list, and then copies the entries one after
 * another. Bytes travel from the source through a shared buffer to libarchive, which hands its
 * output to Sink. As Sink hides write failures from libarchive, `write` has to ask it after each
 * step. Sources are examined twice, once when planned and again when opened, because they may
 * change in between.
 */
#include "zipwriter.h"

#include "archiveerror.h"
#include "archivehandles.h"
#include "actions/actionerror.h"
#include "foundation/uniquefd.h"
#include "foundation/localpath.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel::documents {
namespace {

// One entry to write. `info` is the state found while planning: the target's for a dropped item,
// the link's own for a link found inside a folder.
struct Planned {
    std::string path; // on disk
    std::string name; // in the archive
    struct stat info {};
    bool followLink = false; // a dropped item that is a link
};

[[noreturn]] void fail(const std::string &detail)
{
    throw ArchiveError(ArchiveError::Reason::cannotWrite, detail);
}

// A source that cannot be read, named as the user knows it.
[[noreturn]] void failReading(const std::string &path)
{
    // errno is saved before anything else, as the conversions below may change it. For the same
    // reason callers must come here straight after the call that failed.
    const int error = errno;
    const QString text = foundation::LocalPath::fromBytes(QByteArray::fromStdString(path));
    throw actions::ActionError::readFailure(error, text.mid(text.lastIndexOf(u'/') + 1));
}

// A failed write of the archive: the system's reason, which the caller's
// actions::writeOrRemoveOutput tells in the user's terms.
[[noreturn]] void failWriting(archive *zip, const char *step)
{
    const int error = archive_errno(zip);
    const char *text = archive_error_string(zip);
    // A positive number is a system error and is thrown as one, so the reason survives. Otherwise
    // libarchive has no such reason to give and the failure becomes an ArchiveError with its text,
    // or with the name of the step if there is none.
    if (error > 0) {
        throw std::system_error(error, std::generic_category(), text ? text : step);
    }
    fail(text ? text : step);
}

// Where the archive's bytes go. It never tells libarchive of a failed write:
// a writer that has seen one frees itself without ending the open entry's
// deflate stream, whose buffers are then lost. The first failure is kept here,
// everything after it is dropped, and the caller asks after every step.
struct Sink {
    int fd = -1;
    int error = 0;

    static la_ssize_t write(archive *, void *data, const void *buffer, std::size_t length)
    {
        Sink &sink = *static_cast<Sink *>(data);
        // Once an error is stored nothing more is written, so a later failure can't replace the
        // first reason. The full length is returned either way, which libarchive takes as success.
        if (!sink.error && !foundation::writeAll(sink.fd, buffer, length)) {
            sink.error = errno;
        }
        return static_cast<la_ssize_t>(length);
    }
};

std::vector<std::string> sortedChildren(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) {
        failReading(folder);
    }
    while (const dirent *item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the order of entries depend on the names alone.
    // The comparison is by bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

// Pipes, sockets and devices are left out without an error. Opening a named pipe for reading could
// wait forever for a writer.
bool isStored(const struct stat &info)
{
    return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode);
}

// Every entry of the archive, in writing order, folders before their contents.
std::vector<Planned> plan(const QList<ZipItem> &items, const struct stat &output)
{
    std::vector<Planned> planned;
    // The output may lie inside a folder being packed, and it exists by the time the walk starts.
    // Device and inode identify it whatever path leads to it; without this test the archive would
    // take itself in.
    const auto isOutput = [&](const struct stat &info) {
        return info.st_dev == output.st_dev && info.st_ino == output.st_ino;
    };
    for (const ZipItem &item : items) {
        Planned top;
        top.path = foundation::LocalPath::bytes(item.sourcePath).toStdString();
        top.name = item.entryName.toUtf8().toStdString();
        // A dropped link stands for what it points to, hence stat here. Children are examined with
        // lstat and stored as links, so a link back to a parent folder can't send the walk round
        // in circles.
        top.followLink = true;
        if (::stat(top.path.c_str(), &top.info) != 0) {
            failReading(top.path);
        }
        if (!isStored(top.info) || isOutput(top.info)) {
            continue;
        }
        planned.push_back(top);
        if (!S_ISDIR(top.info.st_mode)) {
            continue;
        }
        // Depth first without recursion: deep trees cannot exhaust the stack.
        std::vector<std::pair<std::string, std::string>> folders { { top.path, top.name } };
        while (!folders.empty()) {
            // The pair is copied, not referenced, because pop_back destroys the element.
            const auto [folderPath, folderName] = folders.back();
            folders.pop_back();
            std::vector<std::pair<std::string, std::string>> subfolders;
            for (const std::string &child : sortedChildren(folderPath)) {
                Planned entry;
                entry.path = folderPath + '/' + child;
                entry.name = folderName + '/' + child;
                if (::lstat(entry.path.c_str(), &entry.info) != 0) {
                    failReading(entry.path);
                }
                if (!isStored(entry.info) || isOutput(entry.info)) {
                    continue;
                }
                planned.push_back(entry);
                if (S_ISDIR(entry.info.st_mode)) {
                    subfolders.emplace_back(entry.path, entry.name);
                }
            }
            // Reversed, so the stack hands them out in name order.
            folders.insert(folders.end(), subfolders.rbegin(), subfolders.rend());
        }
    }
    return planned;
}

} // namespace

void ZipWriter::write(const QList<ZipItem> &items,
                      const QString &outputPath,
                      const foundation::CancellationToken &cancellation,
                      const std::function<void(double)> &progress)
{
    const ThreadUtf8Locale utf8;
    const std::string output = foundation::LocalPath::bytes(outputPath).toStdString();
    // O_EXCL makes an existing file an error instead of overwriting it.
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), output);
    }
    // Declared before the writer and so closed after it: freeing the writer may still send bytes
    // to this descriptor.
    const foundation::UniqueFd closeOutput(fd);
    struct stat outputInfo {};
    ::fstat(fd, &outputInfo);

    // Must follow the open above, since `plan` needs the device and inode of the finished output
    // file to skip it.
    const std::vector<Planned> entries = plan(items, outputInfo);
    long long total = 0;
    for (const Planned &entry : entries) {
        if (S_ISREG(entry.info.st_mode)) {
            total += entry.info.st_size;
        }
    }

    Sink sink { fd };
    const auto checkSink = [&] {
        if (sink.error) {
            throw std::system_error(sink.error, std::generic_category(), output);
        }
    };
    // Declared after the sink: freeing the writer finishes the archive into it.
    ArchiveWriter zip(archive_write_new());
    // A last block size of 1 turns off padding, so the file ends with the archive's own last byte.
    if (!zip || archive_write_set_format_zip(zip.get()) != ARCHIVE_OK
        || archive_write_set_bytes_in_last_block(zip.get(), 1) != ARCHIVE_OK
        || archive_write_open(zip.get(), &sink, nullptr, &Sink::write, nullptr) != ARCHIVE_OK) {
        fail("cannot start the archive");
    }

    long long written = 0;
    std::vector<char> buffer(1 << 20);
    for (const Planned &planned : entries) {
        cancellation.throwIfCancelled();
        ArchiveEntry entry(archive_entry_new());
        // Takes over type, permissions, times and size from the plan; the size is set again below
        // for each kind of entry.
        archive_entry_copy_stat(entry.get(), &planned.info);
        archive_entry_copy_pathname(entry.get(), planned.name.c_str());

        int input = -1;
        if (S_ISLNK(planned.info.st_mode)) {
            // readlink adds no ending zero, so one byte is kept free for it. The reported length
            // may be too small on some file systems, hence the floor of 255: a link of 12 bytes
            // gets a buffer of 256, one of 300 gets 301.
            std::vector<char> target(static_cast<std::size_t>(std::max<off_t>(planned.info.st_size, 255)) + 1);
            const ssize_t n = ::readlink(planned.path.c_str(), target.data(), target.size() - 1);
            if (n < 0) {
                failReading(planned.path);
            }
            target[static_cast<std::size_t>(n)] = '\0';
            archive_entry_copy_symlink(entry.get(), target.data());
            archive_entry_set_size(entry.get(), 0);
        } else if (S_ISDIR(planned.info.st_mode)) {
            archive_entry_set_size(entry.get(), 0);
        } else {
            // O_NOFOLLOW makes the open fail if a file found inside a folder has been replaced by
            // a link since planning. A dropped item may be a link, so there it is left off.
            input = ::open(planned.path.c_str(), O_RDONLY | O_CLOEXEC | (planned.followLink ? 0 : O_NOFOLLOW));
            if (input < 0) {
                failReading(planned.path);
            }
            struct stat now {};
            ::fstat(input, &now);
            // The header states the size before the data follows, so it is taken from the open
            // file and not from the plan, which may be out of date.
            archive_entry_set_size(entry.get(), now.st_size);
        }
        // Links and folders leave `input` at -1, which also skips the copying below.
        const foundation::UniqueFd closeInput(input);

        // libarchive's codes fall with severity: 0 is success, -20 a warning, -25 and -30
        // failures. Warnings are let through here and when an entry is finished.
        if (archive_write_header(zip.get(), entry.get()) < ARCHIVE_WARN) {
            failWriting(zip.get(), "header");
        }
        checkSink();
        if (input >= 0) {
            // Reading stops at the size given in the header, even if the file has grown. A file of
            // 2621440 bytes takes at least three reads with the 1048576-byte buffer, the last
            // asking for 524288.
            long long left = archive_entry_size(entry.get());
            while (left > 0) {
                cancellation.throwIfCancelled();
                const ssize_t n = ::read(input, buffer.data(), std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(left)));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    failReading(planned.path);
                }
                if (n == 0) {
                    break; // the file shrank while we read it
                }
                if (archive_write_data(zip.get(), buffer.data(), static_cast<std::size_t>(n)) < 0) {
                    failWriting(zip.get(), "write");
                }
                checkSink();
                left -= n;
                written += n;
                // `total` counts regular files as planned; when it is 0 nothing is reported, which
                // also avoids dividing by zero.
                if (progress && total > 0) {
                    progress(static_cast<double>(written) / static_cast<double>(total));
                }
            }
        }
        if (archive_write_finish_entry(zip.get()) < ARCHIVE_WARN) {
            failWriting(zip.get(), "entry");
        }
        checkSink();
    }
    // Closing writes the ZIP's central directory, without which the file is incomplete. It is done
    // here because a failure while the writer is being freed could no longer be thrown; not even a
    // warning is accepted.
    if (archive_write_close(zip.get()) != ARCHIVE_OK) {
        failWriting(zip.get(), "close");
    }
    checkSink();
    // Some write errors show up only when the data reaches the disk, so success is not reported
    // before that.
    if (::fsync(fd) != 0) {
        throw std::system_error(errno, std::generic_category(), output);
    }
}

} // namespace ostrel::documents
