/*
 * Hashes a growing file on a worker thread while other threads report how far it is written. run()
 * sleeps until the prefix passes what it has hashed, or until the digest is invalidated or
 * completed, then hashes the new stretch without holding the mutex. The mutex guards the progress
 * counters, the flags and the result; digest() joins the thread before it reads that result.
 */
#include "partfiledigest.h"

#include "files/filesha256.h"

#include <limits>

namespace ostrel::downloads
{
namespace
{

// The reader is woken once this much more is on disk, not for every chunk.
constexpr qint64 wakeStep = 1 << 20;

} // namespace

PartFileDigest::PartFileDigest(std::shared_ptr<foundation::UniqueFd> file)
    : m_file(std::move(file))
{
    // Started in the body, when all the members run() uses are constructed.
    m_thread = std::thread([this] { run(); });
}

PartFileDigest::~PartFileDigest()
{
    // Both signals are needed: the token reaches a hashing call in progress, the flag a thread
    // waiting on the condition.
    m_stop.cancel();
    {
        const std::lock_guard lock(m_mutex);
        m_invalid = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void PartFileDigest::advance(qint64 prefix)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        // Reports may arrive out of order; a smaller prefix never takes the mark back.
        m_prefix = std::max(m_prefix, prefix);
        wake = m_prefix - m_signalled >= wakeStep;
        if (wake) {
            m_signalled = m_prefix;
        }
    }
    if (wake) {
        m_wake.notify_one();
    }
}

void PartFileDigest::invalidate()
{
    {
        const std::lock_guard lock(m_mutex);
        m_invalid = true;
    }
    m_stop.cancel();
    m_wake.notify_one();
}

void PartFileDigest::complete()
{
    {
        const std::lock_guard lock(m_mutex);
        m_complete = true;
    }
    m_wake.notify_one();
}

std::optional<QString> PartFileDigest::digest()
{
    complete();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    const std::lock_guard lock(m_mutex);
    return m_invalid ? std::nullopt : m_result;
}

void PartFileDigest::run()
{
    try {
        files::Sha256Hasher hasher;
        qint64 hashed = 0;
        for (;;) {
            qint64 until = 0;
            bool last = false;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_invalid || m_complete || m_prefix > hashed; });
                if (m_invalid) {
                    return;
                }
                last = m_complete;
                // With no upper limit on the last round, hashing runs to the end of the file.
                until = last ? std::numeric_limits<qint64>::max() : m_prefix;
            }
            const qint64 reached = hasher.addFile(m_file->get(), hashed, until, m_stop.token());
            if (!last && reached < until) {
                // Bytes counted as written are not in the file: no digest
                // can be trusted from here.
                const std::lock_guard lock(m_mutex);
                m_invalid = true;
                return;
            }
            hashed = reached;
            if (last) {
                const std::lock_guard lock(m_mutex);
                m_result = hasher.hexDigest();
                return;
            }
        }
    } catch (...) {
        // Stopped, or the file could not be read: no digest from here.
        const std::lock_guard lock(m_mutex);
        // An exception leaving the thread function would end the process, so it becomes an empty
        // result.
        m_result.reset();
    }
}

} // namespace ostrel::downloads
