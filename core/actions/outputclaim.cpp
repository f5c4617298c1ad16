/*
 * Reserves output names through locked claim folders and tracks which of them a run has written.
 * ReservedName::take() makes and locks the folder, and the reservation then waits in the
 * process-wide PendingNames map, under its final path, until it is moved out. OutputRecord notes
 * claims and writes separately; when it is destroyed, it pulls its own unwritten claims from the
 * map, and dropping them removes their folders. The map and the record each guard their data with
 * their own mutex.
 */
#include "outputclaim.h"

#include "foundation/atomicfile.h"
#include "foundation/localfiles.h"
#include "foundation/localpath.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::actions::detail
{

using foundation::LocalPath;
using foundation::UniqueFd;

namespace
{

// One claim folder per name, whatever its length: 128 bits of its digest.
QString claimName(const QString &name)
{
    return foundation::claimFolderName(QCryptographicHash::hash(LocalPath::bytes(name), QCryptographicHash::Sha256));
}

// An inode number is unique only within its device, so both must match.
bool sameEntry(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// O_NOFOLLOW refuses a symbolic link put in the claim's place. O_CLOEXEC keeps the descriptor out
// of programs started later, which would otherwise hold the lock on after this process let go.
UniqueFd openFolder(const QByteArray &path)
{
    return UniqueFd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace

ReservedName::ReservedName(QString folder, QString name, QString claimPath, UniqueFd lock)
    : m_folder(std::move(folder))
    , m_name(std::move(name))
    , m_claimPath(std::move(claimPath))
    , m_lock(std::move(lock))
{
}

ReservedName &ReservedName::operator=(ReservedName &&other) noexcept
{
    // The claim held so far is released first, or its folder would stay behind with no owner. The
    // self check keeps an object from releasing the claim it is about to keep.
    if (this != &other) {
        release();
        m_folder = std::move(other.m_folder);
        m_name = std::move(other.m_name);
        m_claimPath = std::move(other.m_claimPath);
        m_lock = std::move(other.m_lock);
    }
    return *this;
}

// The steps are ordered against other runs: look at the target, make the claim folder, lock it,
// confirm it is still the one at that path, then look at the target again. mkdir is atomic, so
// only one run can create a given claim.
std::optional<ReservedName> ReservedName::take(const QString &folder, const QString &name)
{
    const QByteArray target = LocalPath::bytes(LocalPath::joined(folder, name));
    const QString claimPath = LocalPath::joined(folder, claimName(name));
    const QByteArray claim = LocalPath::bytes(claimPath);
    // A few rounds at most: each repeats only after an abandoned claim was
    // cleared, or when a sweeping run removed the new claim before it was
    // locked.
    for (int round = 0; round < 4; ++round) {
        struct stat info {
        };
        // lstat does not follow links, so even a dangling symbolic link counts as a taken name.
        if (::lstat(target.constData(), &info) == 0) {
            return std::nullopt;
        }
        // A missing parent folder also gives ENOENT and passes here; the mkdir below then fails
        // and throws.
        if (errno != ENOENT) {
            throw std::system_error(errno, std::generic_category(), target.toStdString());
        }
        if (::mkdir(claim.constData(), 0700) != 0) {
            // Saved at once, because later calls may overwrite errno.
            const int error = errno;
            if (error != EEXIST) {
                throw std::system_error(error, std::generic_category(), claim.toStdString());
            }
            const UniqueFd existing = openFolder(claim);
            struct stat opened {
            };
            // Getting the lock without waiting shows that no live holder has the folder. It stays
            // held until `existing` closes at the end of the round, so it covers the removal too.
            if (!existing.isValid() || ::flock(existing.get(), LOCK_EX | LOCK_NB) != 0
                || ::fstat(existing.get(), &opened) != 0) {
                return std::nullopt; // a live writer's (or not a claim at all)
            }
            // Left by a writer that died: cleared under its lock.
            if (::lstat(claim.constData(), &info) == 0 && sameEntry(info, opened)) {
                // The comparison above matters because the path may by now lead to a newer claim
                // of another run, which this lock does not cover.
                foundation::LocalFiles::removeTree(claimPath);
            }
            continue;
        }
        UniqueFd lock = openFolder(claim);
        // The folder can vanish between mkdir and open when another run sweeps it away, so the
        // round starts over.
        if (!lock.isValid()) {
            continue;
        }
        // A file system without locks leaves the folder alone to claim the
        // name; a lock held by someone else is a run clearing leftovers that
        // took the new folder for one.
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            continue;
        }
        struct stat opened {
        };
        // A lock on a folder that was removed or replaced meanwhile would protect nothing, so the
        // open descriptor and the path must lead to the same entry.
        if (::fstat(lock.get(), &opened) != 0 || ::lstat(claim.constData(), &info) != 0 || !sameEntry(info, opened)) {
            continue;
        }
        // Written by another run just before this claim was made.
        if (::lstat(target.constData(), &info) == 0) {
            ::rmdir(claim.constData());
            return std::nullopt;
        }
        return ReservedName(folder, name, claimPath, std::move(lock));
    }
    // Four rounds without a settled claim count as a taken name, not as an error.
    return std::nullopt;
}

QString ReservedName::path() const
{
    return LocalPath::joined(m_folder, m_name);
}

QString ReservedName::stagingPath() const
{
    return LocalPath::joined(m_claimPath, m_name);
}

void ReservedName::release()
{
    // A valid lock marks ownership, so the destructor does nothing after an explicit release().
    if (!m_lock.isValid()) {
        return;
    }
    // Removed while still locked, so no one ever finds it unheld.
    foundation::LocalFiles::removeTree(m_claimPath);
    m_lock.reset();
}

OutputRecord::~OutputRecord()
{
    // No mutex is needed, as nobody else may use the record during its destruction. Weak pointers
    // to it have expired by now, which is why ownership is compared by address. A claim already
    // taken out of the map is left to whoever took it.
    for (const Entry &entry : m_entries) {
        if (!entry.written) {
            // Taken and dropped at once: the claim goes with it.
            PendingNames::shared().takeOwned(entry.claimed, this);
        }
    }
}

bool OutputRecord::firstVisit(const QString &folder)
{
    // Test and append share one lock, so of several threads asking about the same folder exactly
    // one gets true. Folders are compared as text.
    const std::lock_guard lock(m_mutex);
    if (m_visited.contains(folder)) {
        return false;
    }
    m_visited.append(folder);
    return true;
}

void OutputRecord::claimed(const QString &path)
{
    const std::lock_guard lock(m_mutex);
    m_entries.push_back({ path, std::nullopt });
}

void OutputRecord::written(const QString &claimedPath, const QString &path)
{
    const std::lock_guard lock(m_mutex);
    for (Entry &entry : m_entries) {
        // Filling the existing entry keeps the claiming order. A path with no open claim, such as
        // one written a second time, gets a new entry at the end.
        if (entry.claimed == claimedPath && !entry.written) {
            entry.written = path;
            return;
        }
    }
    m_entries.push_back({ claimedPath, path });
}

std::optional<QString> OutputRecord::writtenAs(const QString &claimedPath) const
{
    const std::lock_guard lock(m_mutex);
    for (const Entry &entry : m_entries) {
        if (entry.claimed == claimedPath && entry.written) {
            return entry.written;
        }
    }
    return std::nullopt;
}

QList<QString> OutputRecord::outputsOnDisk() const
{
    QList<QString> written;
    {
        // Only the copying is done under the lock; the disk checks below run without holding up
        // other threads.
        const std::lock_guard lock(m_mutex);
        for (const Entry &entry : m_entries) {
            if (entry.written) {
                written.append(*entry.written);
            }
        }
    }
    QList<QString> kept;
    for (const QString &path : std::as_const(written)) {
        if (foundation::LocalFiles::exists(path)) {
            kept.append(path);
        }
    }
    QList<QString> outermost;
    for (const QString &path : std::as_const(kept)) {
        const bool inside = std::any_of(kept.cbegin(), kept.cend(), [&](const QString &other) {
            // The added slash limits the match to real contents: beside "/out/a", "/out/a/b.png"
            // is dropped but "/out/ab" stays.
            return path.startsWith(other.endsWith(u'/') ? other : other + u'/');
        });
        if (!inside) {
            outermost.append(path);
        }
    }
    return outermost;
}

PendingNames &PendingNames::shared()
{
    // Allocated once and never destroyed, so records that go away during program exit can still
    // reach the map.
    static PendingNames *names = new PendingNames;
    return *names;
}

void PendingNames::add(const QString &path, PendingName pending)
{
    const std::lock_guard lock(m_mutex);
    m_pending.insert_or_assign(path, std::move(pending));
}

std::optional<PendingName> PendingNames::take(const QString &path)
{
    return takeOwned(path, nullptr);
}

std::optional<PendingName> PendingNames::takeOwned(const QString &path, const OutputRecord *owner)
{
    std::optional<PendingName> taken;
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_pending.find(path);
        // A null owner matches any claim, which is how take() works. Otherwise a claim made by
        // another record for the same path stays in place.
        if (found == m_pending.end() || (owner && found->second.owner != owner)) {
            return std::nullopt;
        }
        // Moved out under the lock but handed back after it, so a caller that drops the claim
        // deletes its folder without blocking the map.
        taken = std::move(found->second);
        m_pending.erase(found);
    }
    return taken;
}

} // namespace ostrel::actions::detail
