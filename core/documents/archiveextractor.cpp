#include "archiveextractor.h"

#include "archiveerror.h"
#include "archivehandles.h"

#include "actions/outputplanner.h"
#include "foundation/localpath.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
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

// True when the name says the file is a compressed tar ("backup.tar.gz").
bool namesCompressedTar(const std::string &archive)
{
    std::string name = archive.substr(archive.find_last_of('/') + 1);
    for (char &c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char *ending : { ".tar.gz", ".tar.bz2", ".tar.xz" }) {
        const std::string_view end(ending);
        if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) {
            return true;
        }
    }
    return false;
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

    // Runs with the destination as the working folder. Returns how many links
    // were left out because they led outside it.
    int run()
    {
        checkRoomBefore();
        switch (unpack(false)) {
        case Unpacked::done:
            break;
        case Unpacked::empty:
            // A compressed tar with no entry is an empty archive, not a
            // compressed file of zeros.
            if (namesCompressedTar(m_archive)) {
                throw ArchiveError(Reason::unreadable, "an empty archive");
            }
            [[fallthrough]];
        case Unpacked::notThisFormat:
            if (!isSingleFileExtension(m_archive)) {
                throw ArchiveError(Reason::unreadable, "not an archive we read");
            }
            unpack(true);
            break;
        }
        return m_linksLeftOut;
    }

private:
    enum class Unpacked {
        done,
        notThisFormat, // the format is not recognised or the very first header cannot be read
        empty, // a recognised format without a single entry
    };

    // Nothing has been written when it returns anything but `done`: the file
    // may be a single compressed file instead.
    Unpacked unpack(bool singleFile)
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
                return Unpacked::notThisFormat;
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
                    return Unpacked::empty;
                }
                break;
            }
            if (status < ARCHIVE_WARN) {
                if (first && !singleFile) {
                    return Unpacked::notThisFormat;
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
        // Before the folders get their times: making links touches them.
        makeLinks();
        if (archive_write_close(disk.get()) != ARCHIVE_OK) {
            throw writeError(disk.get(), false);
        }
        return Unpacked::done;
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
        const std::string name = safeRelative(rawName);
        const mode_t type = archive_entry_filetype(entry);
        const char *hardlink = archive_entry_hardlink(entry);
        if (name.empty()) {
            if (type == AE_IFDIR) {
                return; // the archive's own top, "./"
            }
            throw ArchiveError(Reason::unreadable, "an entry without a name");
        }
        std::optional<std::string> linkTarget; // of a link, or of the link a hard link copies
        std::string hardTarget; // on disk
        if (hardlink) {
            const std::string target = safeRelative(hardlink);
            if (target.empty()) {
                throw ArchiveError(Reason::unsafeEntry, "a hard link to nothing");
            }
            // A hard link names an earlier entry, as the archive calls it.
            const auto earlier = m_placed.find(target);
            if (earlier == m_placed.end()) {
                throw ArchiveError(Reason::unreadable, "a hard link to no earlier entry: " + target);
            }
            if (earlier->second.link) {
                linkTarget = earlier->second.target;
            } else {
                hardTarget = earlier->second.disk;
            }
        } else if (type == AE_IFLNK) {
            const char *target = archive_entry_symlink(entry);
            if (!target || !*target) {
                target = archive_entry_symlink_utf8(entry);
            }
            if (!target || !*target) {
                throw ArchiveError(Reason::unreadable, "a link without a target");
            }
            linkTarget = target;
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return; // devices, pipes and sockets are not unpacked
        }
        const bool folder = type == AE_IFDIR && !hardlink;
        const std::string path = place(name, folder);
        if (linkTarget) {
            holdLinkName(disk, entry, path, *linkTarget);
            m_placed[name] = { path, true, *linkTarget };
            return;
        }
        archive_entry_copy_pathname(entry, path.c_str());
        if (hardlink) {
            archive_entry_copy_hardlink(entry, hardTarget.c_str());
        }
        if (folder) {
            // A folder its owner cannot list, enter or change could be
            // neither used nor removed.
            archive_entry_set_perm(entry, archive_entry_perm(entry) | S_IRWXU);
        }
        if (archive_entry_size_is_set(entry)) {
            checkDeclaredSize(archive_entry_size(entry));
        }

        if (archive_write_header(disk, entry) < ARCHIVE_WARN) {
            throw writeError(disk, true);
        }
        if (!folder) {
            copyData(reader, disk);
        }
        if (archive_write_finish_entry(disk) < ARCHIVE_WARN) {
            throw writeError(disk, false);
        }
        if (!folder) {
            m_placed[name] = { path, false, {} };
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

    // Where the entry `name` goes, relative to the destination. Its folders
    // are those of earlier entries, under the names they were given; a
    // folder whose name an earlier file or link holds takes a numbered name
    // of its own, so nothing that is there is ever replaced; and a name
    // through a link is refused. A file or link whose name is taken gets the
    // planner's unique name beside it; two folders of one name are one.
    std::string place(const std::string &name, bool folder)
    {
        const std::vector<std::string> parts = components(name);
        std::string disk;
        std::string inArchive;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            inArchive = inArchive.empty() ? parts[i] : inArchive + '/' + parts[i];
            std::string candidate = disk.empty() ? parts[i] : disk + '/' + parts[i];
            struct stat existing {};
            const bool taken = ::lstat(candidate.c_str(), &existing) == 0;
            if (last && !folder) {
                return taken ? uniqueName(candidate, false) : candidate;
            }
            if (const auto moved = m_folders.find(inArchive); moved != m_folders.end()) {
                disk = moved->second;
                continue;
            }
            if (taken && !S_ISDIR(existing.st_mode)) {
                if (!last && m_linkNames.contains(candidate)) {
                    throw ArchiveError(Reason::unsafeEntry, "a name through a link: " + name);
                }
                candidate = uniqueName(candidate, true);
                m_folders.emplace(inArchive, candidate);
            }
            disk = candidate;
        }
        return disk;
    }

    // The planner's unique name beside the taken `path`, reserved: a file
    // "a.txt" gives "a 2.txt", a folder "a" the folder "a 2".
    std::string uniqueName(const std::string &path, bool folder) const
    {
        using foundation::LocalPath;
        const auto slash = path.find_last_of('/');
        const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
        const QString name = LocalPath::fromBytes(QByteArray::fromStdString(path.substr(slash + 1)));
        const QUrl parentUrl = LocalPath::url(LocalPath::fromBytes(
            QByteArray::fromStdString(parent.empty() ? m_destination : m_destination + '/' + parent)));
        QUrl reserved;
        if (folder) {
            reserved = actions::OutputPlanner(parentUrl, parentUrl).makeFolder(parentUrl, name);
        } else {
            const qsizetype dot = name.lastIndexOf(u'.');
            reserved = dot > 0 ? actions::OutputPlanner::createUniqueFile(parentUrl, name.left(dot), name.mid(dot + 1))
                               : actions::OutputPlanner::createUniqueFile(parentUrl, name, QString());
        }
        const std::string full = LocalPath::bytes(LocalPath::ofUrl(reserved)).toStdString();
        return full.substr(m_destination.size() + 1);
    }

    // A link is made only once everything else is on disk, so that nothing
    // is ever written through one; until then an empty file holds its name.
    void holdLinkName(archive *disk, archive_entry *entry, const std::string &path, const std::string &target)
    {
        const ArchiveEntry holder(archive_entry_new());
        archive_entry_copy_pathname(holder.get(), path.c_str());
        archive_entry_set_filetype(holder.get(), AE_IFREG);
        archive_entry_set_perm(holder.get(), 0600);
        archive_entry_set_size(holder.get(), 0);
        if (archive_write_header(disk, holder.get()) < ARCHIVE_WARN) {
            throw writeError(disk, true);
        }
        if (archive_write_finish_entry(disk) < ARCHIVE_WARN) {
            throw writeError(disk, false);
        }
        m_linkNames.insert(path);
        PendingLink link { path, target, {} };
        if (archive_entry_mtime_is_set(entry)) {
            link.mtime = timespec { archive_entry_mtime(entry), archive_entry_mtime_nsec(entry) };
        }
        m_links.push_back(std::move(link));
    }

    // Puts every link in place of the file that held its name, then takes
    // away, until none is left, the links that lead outside the destination
    // (taking one away changes where others lead).
    void makeLinks()
    {
        for (const PendingLink &link : m_links) {
            m_cancellation.throwIfCancelled();
            if (::unlink(link.path.c_str()) != 0 || ::symlink(link.target.c_str(), link.path.c_str()) != 0) {
                if (errno == ENAMETOOLONG) {
                    throw ArchiveError(Reason::unsafeEntry, "an overlong link");
                }
                throw ArchiveError(Reason::cannotWrite, "cannot make the link " + link.path, errno);
            }
            if (link.mtime) {
                const timespec times[2] = { *link.mtime, *link.mtime };
                ::utimensat(AT_FDCWD, link.path.c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
        }
        std::vector<bool> gone(m_links.size(), false);
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t i = 0; i < m_links.size(); ++i) {
                if (!gone[i] && !leadsInside(m_links[i].path)) {
                    if (::unlink(m_links[i].path.c_str()) != 0) {
                        throw ArchiveError(Reason::cannotWrite, "cannot remove the link " + m_links[i].path, errno);
                    }
                    gone[i] = true;
                    changed = true;
                    ++m_linksLeftOut;
                }
            }
        }
    }

    // Whether the link at `path` (relative to the destination, the working
    // folder) leads to a place inside the destination, resolved as the system
    // resolves it: name by name, through the links on disk. Once a name on
    // the way is missing (or is not a folder), the rest of the way is read as
    // text and must not climb out either: a link that leads nowhere today
    // may lead somewhere once that name exists. A target from the root leads
    // out; so does a ".." above the destination. A loop leads nowhere.
    static bool leadsInside(const std::string &path)
    {
        std::vector<std::string> at = components(path);
        std::deque<std::string> way { at.back() };
        at.pop_back();
        bool onDisk = true;
        int followed = 0;
        while (!way.empty()) {
            std::string part = std::move(way.front());
            way.pop_front();
            if (part == "..") {
                if (at.empty()) {
                    return false;
                }
                at.pop_back();
                continue;
            }
            at.push_back(std::move(part));
            if (!onDisk) {
                continue;
            }
            const std::string here = joined(at, at.size());
            struct stat info {};
            if (::lstat(here.c_str(), &info) != 0) {
                onDisk = false;
            } else if (S_ISLNK(info.st_mode)) {
                if (++followed > 40) {
                    return true;
                }
                std::string target(static_cast<std::size_t>(std::max<off_t>(info.st_size, 255)) + 1, '\0');
                const ssize_t n = ::readlink(here.c_str(), target.data(), target.size() - 1);
                if (n <= 0 || target[0] == '/') {
                    return false;
                }
                target.resize(static_cast<std::size_t>(n));
                at.pop_back();
                const std::vector<std::string> parts = components(target);
                way.insert(way.begin(), parts.begin(), parts.end());
            } else if (!S_ISDIR(info.st_mode)) {
                onDisk = false;
            }
        }
        return true;
    }

    // A link waiting to be made.
    struct PendingLink {
        std::string path; // relative to the destination
        std::string target;
        std::optional<timespec> mtime;
    };
    // Where an entry of a file or link went, by its name in the archive (the
    // last entry of a name wins, as hard links expect).
    struct Placed {
        std::string disk;
        bool link = false;
        std::string target; // of a link
    };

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
    std::unordered_map<std::string, Placed> m_placed;
    // Folders that took a numbered name, by their name in the archive.
    std::unordered_map<std::string, std::string> m_folders;
    std::vector<PendingLink> m_links;
    std::unordered_set<std::string> m_linkNames; // where links will be
    int m_linksLeftOut = 0;
};

} // namespace

int ArchiveExtractor::extract(const QString &archivePath,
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
    int linksLeftOut = 0;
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
            linksLeftOut = Extraction(archive, folder, limits, cancellation, progress).run();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return linksLeftOut;
}

} // namespace ostrel::documents
