#pragma once

#include "foundation/cancellation.h"
#include "foundation/uniquefd.h"

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ostrel::downloads
{

// The SHA-256 of a part file, made while its segments are still arriving: a
// thread of its own reads the file from its start up to the end of the bytes
// counted as received (they are written before they are counted), so when the
// last segment ends only what lies past the first unfinished segment is left
// to read. Without it the whole file would be read once more after the
// transfer.
//
// The bytes read must not change afterwards. A transfer that counts received
// bytes down again (it starts over from an earlier byte) calls invalidate();
// the digest is then made afresh from the finished file by the caller.
//
// Threads: advance() and invalidate() from any thread; digest() once, from
// the job. The destructor stops the reading thread and waits for it.
class PartFileDigest final
{
public:
    explicit PartFileDigest(std::shared_ptr<foundation::UniqueFd> file);
    ~PartFileDigest();
    PartFileDigest(const PartFileDigest &) = delete;
    PartFileDigest &operator=(const PartFileDigest &) = delete;

    // Bytes 0 to `prefix` − 1 are written and stay as they are.
    void advance(qint64 prefix);
    void invalidate();
    // Every segment has ended: read on to the end of the file, without
    // waiting for it.
    void complete();
    // complete(), then waits: the digest of the whole file as 64 lowercase
    // hexadecimal digits, or none when invalidated or the file could not be
    // read.
    std::optional<QString> digest();

private:
    void run();

    const std::shared_ptr<foundation::UniqueFd> m_file;
    foundation::CancellationSource m_stop;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    qint64 m_prefix = 0;
    qint64 m_signalled = 0;
    bool m_complete = false;
    bool m_invalid = false;
    std::optional<QString> m_result;
    std::thread m_thread;
};

} // namespace ostrel::downloads
