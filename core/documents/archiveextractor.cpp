#include "archiveextractor.h"

#include "archiveerror.h"
#include "archivehandles.h"

#include "actions/outputplanner.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ostrel::documents {
namespace {

using Reason = ArchiveError::Reason;

std::vector<std::string> components(const std::string &path)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path) {
        if (c == '/') {
            if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty() && part != ".") {
        parts.push_back(part);
    }
    return parts;
}

std::string joined(const std::vector<std::string> &parts, std::size_t count)
{
    std::string path;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
        if (!path.empty()) {
            path += '/';
        }
        path += parts[i];
    }
    return path;
}

// An entry name as a clean relative path; refuses absolute names and "..".
std::string safeRelative(const std::string &name)
{
    if (!name.empty() && name[0] == '/') {
        throw ArchiveError(Reason::unsafeEntry, "absolute name: " + name);
    }
    const std::vector<std::string> parts = components(name);
    for (const std::string &part : parts) {
        if (part == "..") {
            throw ArchiveError(Reason::unsafeEntry, "name with ..: " + name);
        }
    }
    return joined(parts, parts.size());
}

// True when a link at `linkPath` with the relative `target` stays inside the
// destination, read without following anything.
bool staysInside(const std::string &linkPath, const std::string &target)
{
    long depth = static_cast<long>(components(linkPath).size()) - 1;
    for (const std::string &part : components(target)) {
        depth += part == ".." ? -1 : 1;
        if (depth < 0) {
            return false;
        }
    }
    return true;
}

bool isSingleFileExtension(const std::string &archive)
{
    const auto dot = archive.find_last_of('.');
    if (dot == std::string::npos) {
        return false;
    }
    std::string ext = archive.substr(dot + 1);
    for (char &c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext == "gz" || ext == "bz2" || ext == "xz";
}

// The archive's file name without its last extension ("notes.txt.gz" gives
// "notes.txt").
std::string nameWithoutExtension(const std::string &archive)
{
    std::string name = archive.substr(archive.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name.empty() ? std::string("data") : name;
}

class Extraction final {
public:
    Extraction(std::string archive,
               std::string destination,
               const ExtractLimits &limits,
               const foundation::CancellationToken &cancellation,
               const std::function<void(double)> &progress)
        : m_archive(std::move(archive))
        , m_destination(std::move(destination))
        , m_limits(limits)
        , m_cancellation(cancellation)
        , m_progress(progress)
    {
        struct stat info {};
        if (::stat(m_archive.c_str(), &info) == 0) {
            m_archiveSize = info.st_size;
        }
    }

    // Refuses before anything is written when the disk has less than its
    // free share left.
    void checkRoomBefore()
    {
        measureRoom();
        requireRoom(0);
    }

    // Runs with the destination as the working folder.
    void run()
    {
        checkRoomBefore();
        if (!unpack(false)) {
            if (!isSingleFileExtension(m_archive)) {
                throw ArchiveError(Reason::unreadable, "not an archive we read");
            }
            unpack(true);
        }
        verifyLinks();
    }

private:
    // Returns false when the format is not recognised, the very first
    // header cannot be read or there is no entry (nothing was written then):
    // the file may be a single compressed file instead.
    bool unpack(bool singleFile)
    {
        ArchiveReader reader(archive_read_new());
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_filter_bzip2(reader.get());
        archive_read_support_filter_xz(reader.get());
        archive_read_support_filter_lzma(reader.get());
        if (singleFile) {
            archive_read_support_format_raw(reader.get());
        } else {
            archive_read_support_format_zip(reader.get());
            archive_read_support_format_tar(reader.get());
            archive_read_support_format_7zip(reader.get());
            archive_read_support_format_cpio(reader.get());
        }
        // Opening already reads the first header to recognise the format.
        if (archive_read_open_filename(reader.get(), m_archive.c_str(), 1 << 16) != ARCHIVE_OK) {
            if (!singleFile) {
                return false;
            }
            throw ArchiveError(Reason::unreadable, errorText(reader.get()));
        }
        ArchiveWriter disk(archive_write_disk_new());
        archive_write_disk_set_options(disk.get(),
                                       ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                           | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS
                                           | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
        bool first = true;
        for (;;) {
            m_cancellation.throwIfCancelled();
            archive_entry *entry = nullptr;
            const int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF) {
                // No entry at all: the tar reader takes data that begins with
                // two zero blocks (a disk image, any zero-filled file) for an
                // empty archive, so such a file may well be one compressed
                // file instead.
                if (first && !singleFile) {
                    return false;
                }
                break;
            }
            if (status < ARCHIVE_WARN) {
                if (first && !singleFile) {
                    return false;
                }
                throw ArchiveError(Reason::unreadable, errorText(reader.get()));
            }
            first = false;
            if (singleFile) {
                requireCompression(reader.get());
                archive_entry_copy_pathname(entry, nameWithoutExtension(m_archive).c_str());
            }
            unpackEntry(reader.get(), disk.get(), entry);
        }
        if (archive_write_close(disk.get()) != ARCHIVE_OK) {
            throw writeError(disk.get(), false);
        }
        return true;
    }

    // A single file is only taken from a file that really is compressed:
    // anything else would come out unchanged under a new name.
    static void requireCompression(archive *reader)
    {
        for (int i = 0; i < archive_filter_count(reader); ++i) {
            const int code = archive_filter_code(reader, i);
            if (code == ARCHIVE_FILTER_GZIP || code == ARCHIVE_FILTER_BZIP2 || code == ARCHIVE_FILTER_XZ
                || code == ARCHIVE_FILTER_LZMA) {
                return;
            }
        }
        throw ArchiveError(Reason::unreadable, "not compressed");
    }

    static std::string errorText(archive *a)
    {
        const char *text = archive_error_string(a);
        return text ? text : "archive error";
    }

    void unpackEntry(archive *reader, archive *disk, archive_entry *entry)
    {
        const char *rawName = archive_entry_pathname(entry);
        if (!rawName) {
            rawName = archive_entry_pathname_utf8(entry);
        }
        if (!rawName || !*rawName) {
            throw ArchiveError(Reason::unreadable, "an entry without a readable name");
        }
        if (++m_entries > m_limits.maxEntries) {
            throw ArchiveError(Reason::tooManyEntries, "too many entries");
        }
        std::string path = safeRelative(rawName);
        const mode_t type = archive_entry_filetype(entry);
        const char *hardlink = archive_entry_hardlink(entry);
        if (path.empty()) {
            if (type == AE_IFDIR) {
                return; // the archive's own top, "./"
            }
            throw ArchiveError(Reason::unreadable, "an entry without a name");
        }
        if (hardlink) {
            const std::string target = safeRelative(hardlink);
            if (target.empty()) {
                throw ArchiveError(Reason::unsafeEntry, "a hard link to nothing");
            }
            requireNoLinkOnTheWay(target);
            archive_entry_copy_hardlink(entry, target.c_str());
        } else if (type == AE_IFLNK) {
            const char *target = archive_entry_symlink(entry);
            if (!target || !*target) {
                target = archive_entry_symlink_utf8(entry);
            }
            if (!target || !*target) {
                throw ArchiveError(Reason::unreadable, "a link without a target");
            }
            if (target[0] == '/' || !staysInside(path, target)) {
                throw ArchiveError(Reason::unsafeEntry, std::string("a link out of the folder: ") + target);
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return; // devices, pipes and sockets are not unpacked
        }
        requireNoLinkOnTheWay(path);
        struct stat existing {};
        if (type != AE_IFDIR && ::lstat(path.c_str(), &existing) == 0) {
            path = uniqueName(path);
        }
        archive_entry_copy_pathname(entry, path.c_str());
        if (archive_entry_size_is_set(entry)) {
            checkDeclaredSize(archive_entry_size(entry));
        }

        if (archive_write_header(disk, entry) < ARCHIVE_WARN) {
            throw writeError(disk, true);
        }
        if (type == AE_IFLNK && !hardlink) {
            m_links.push_back(path);
        }
        if (type != AE_IFDIR) {
            copyData(reader, disk);
        }
        if (archive_write_finish_entry(disk) < ARCHIVE_WARN) {
            throw writeError(disk, false);
        }
    }

    // Why the disk writer failed: the system's reason when there is one (an
    // overlong name is the archive's doing); else, for a header, one of
    // libarchive's own refusals of an unsafe entry.
    static ArchiveError writeError(archive *disk, bool header)
    {
        const int error = archive_errno(disk);
        if (error == ENAMETOOLONG) {
            return ArchiveError(Reason::unsafeEntry, "an overlong name");
        }
        if (error > 0) {
            return ArchiveError(Reason::cannotWrite, errorText(disk), error);
        }
        return ArchiveError(header ? Reason::unsafeEntry : Reason::cannotWrite, errorText(disk));
    }

    // Before an entry is written: what it says it holds must fit the limits.
    void checkDeclaredSize(long long size)
    {
        if (size > m_limits.maxTotalBytes - m_bytes) {
            throw ArchiveError(Reason::tooLarge, "the archive unpacks to too many bytes");
        }
        // No entry can have been packed into more than the whole archive.
        if (size > m_limits.ratioFloor && size / m_limits.maxRatio > std::max<long long>(1, m_archiveSize)) {
            throw ArchiveError(Reason::tooLarge, "an entry far larger than the archive");
        }
        requireRoom(size);
    }

    // Asks the disk how much room is left.
    void measureRoom()
    {
        const std::optional<foundation::DiskSpace> space
            = m_limits.diskSpace(foundation::LocalPath::fromBytes(QByteArray::fromStdString(m_destination)));
        m_room = space ? std::optional(*space) : std::nullopt;
        m_sinceMeasured = 0;
    }

    // Refuses when writing `more` bytes would leave less than the free share.
    void requireRoom(long long more) const
    {
        if (!m_room) {
            return;
        }
        const auto keep = static_cast<long long>(static_cast<double>(m_room->total) * m_limits.minFreeShare);
        if (m_room->available - m_sinceMeasured - more < keep) {
            throw ArchiveError(Reason::noRoom, "the disk would be left without room");
        }
    }

    void copyData(archive *reader, archive *disk)
    {
        const long long readBefore = archive_filter_bytes(reader, -1);
        long long entryBytes = 0;
        for (;;) {
            m_cancellation.throwIfCancelled();
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF) {
                return;
            }
            if (status < ARCHIVE_WARN) {
                throw ArchiveError(Reason::unreadable, errorText(reader));
            }
            m_bytes += static_cast<long long>(size);
            entryBytes += static_cast<long long>(size);
            if (m_bytes > m_limits.maxTotalBytes) {
                throw ArchiveError(Reason::tooLarge, "the archive unpacks to too many bytes");
            }
            checkRatio(entryBytes, archive_filter_bytes(reader, -1) - readBefore);
            m_sinceMeasured += static_cast<long long>(size);
            if (m_sinceMeasured >= m_limits.spaceCheckBytes) {
                measureRoom();
            }
            requireRoom(static_cast<long long>(size));
            // The disk writer answers a failed write with a warning and pads
            // the file to its declared size later: anything but success is a
            // failure here.
            if (archive_write_data_block(disk, block, size, offset) != ARCHIVE_OK) {
                const int error = archive_errno(disk);
                throw ArchiveError(error > 0 ? Reason::cannotWrite : Reason::unreadable, errorText(disk), error);
            }
            if (m_progress && m_archiveSize > 0) {
                const auto read = archive_filter_bytes(reader, -1);
                m_progress(std::min(1.0, static_cast<double>(read) / static_cast<double>(m_archiveSize)));
            }
        }
    }

    // While unpacking: the entry against the archive bytes read for it, and
    // everything so far against the whole archive.
    void checkRatio(long long entryBytes, long long entryRead) const
    {
        const long long ratio = m_limits.maxRatio;
        if ((entryBytes > m_limits.ratioFloor && entryBytes / ratio > std::max<long long>(1, entryRead))
            || (m_bytes > m_limits.ratioFloor && m_bytes / ratio > std::max<long long>(1, m_archiveSize))) {
            throw ArchiveError(Reason::tooLarge, "the archive unpacks to far more than it holds");
        }
    }

    // Refuses a path whose folders include a link: nothing is ever written,
    // or even looked up, through one.
    static void requireNoLinkOnTheWay(const std::string &path)
    {
        const std::vector<std::string> parts = components(path);
        for (std::size_t i = 1; i < parts.size(); ++i) {
            struct stat info {};
            const std::string prefix = joined(parts, i);
            if (::lstat(prefix.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
                throw ArchiveError(Reason::unsafeEntry, "a name through a link: " + path);
            }
        }
    }

    // The planner's unique name beside the taken one: "a.txt" gives "a 2.txt".
    std::string uniqueName(const std::string &path) const
    {
        const auto slash = path.find_last_of('/');
        const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const auto dot = name.find_last_of('.');
        const bool hasExtension = dot != std::string::npos && dot > 0;
        const QString base = foundation::LocalPath::fromBytes(QByteArray::fromStdString(hasExtension ? name.substr(0, dot) : name));
        const QString extension = hasExtension ? foundation::LocalPath::fromBytes(QByteArray::fromStdString(name.substr(dot + 1))) : QString();
        const std::string folder = parent.empty() ? m_destination : m_destination + '/' + parent;
        const QUrl reserved
            = actions::OutputPlanner::createUniqueFile(foundation::LocalPath::url(foundation::LocalPath::fromBytes(QByteArray::fromStdString(folder))),
                                                base,
                                                extension);
        const std::string full = foundation::LocalPath::bytes(foundation::LocalPath::ofUrl(reserved)).toStdString();
        return full.substr(m_destination.size() + 1);
    }

    // After everything is unpacked, every link must still resolve inside the
    // destination: links to links could otherwise climb out together.
    void verifyLinks() const
    {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path root = fs::canonical(m_destination, error);
        if (error) {
            throw ArchiveError(Reason::cannotWrite, "the destination went away");
        }
        for (const std::string &link : m_links) {
            const fs::path target = fs::read_symlink(fs::path(m_destination) / link, error);
            if (error) {
                continue; // replaced by a later entry
            }
            const fs::path resolved
                = fs::weakly_canonical((fs::path(m_destination) / link).parent_path() / target, error);
            const auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
            if (error || rootEnd != root.end()) {
                throw ArchiveError(Reason::unsafeEntry, "a link out of the folder: " + link);
            }
        }
    }

    const std::string m_archive;
    const std::string m_destination;
    const ExtractLimits m_limits;
    const foundation::CancellationToken m_cancellation;
    const std::function<void(double)> m_progress;
    long long m_archiveSize = 0;
    long long m_entries = 0;
    long long m_bytes = 0;
    std::optional<foundation::DiskSpace> m_room; // as last measured
    long long m_sinceMeasured = 0; // bytes written since
    std::vector<std::string> m_links;
};

} // namespace

void ArchiveExtractor::extract(const QString &archivePath,
                               const QString &destination,
                               const ExtractLimits &limits,
                               const foundation::CancellationToken &cancellation,
                               const std::function<void(double)> &progress)
{
    std::string archive = foundation::LocalPath::bytes(archivePath).toStdString();
    if (!archive.empty() && archive[0] != '/') {
        archive = std::filesystem::absolute(archive).string();
    }
    const std::string folder = std::filesystem::absolute(foundation::LocalPath::bytes(destination).toStdString()).string();
    std::exception_ptr failure;
    // libarchive writes relative to the working folder (and may change it for
    // very long names), so it runs on a thread whose folder state is its own.
    std::thread worker([&] {
        try {
            if (::unshare(CLONE_FS) != 0) {
                throw ArchiveError(Reason::cannotWrite, "cannot give the thread a folder of its own");
            }
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::fchdir(fd) != 0) {
                if (fd >= 0) {
                    ::close(fd);
                }
                throw ArchiveError(Reason::cannotWrite, "cannot enter the destination");
            }
            ::close(fd);
            const ThreadUtf8Locale utf8;
            Extraction(archive, folder, limits, cancellation, progress).run();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace ostrel::documents
