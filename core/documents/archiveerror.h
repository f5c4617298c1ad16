#pragma once

#include <stdexcept>
#include <string>

namespace ostrel::documents {

// Why an archive could not be written or read.
class ArchiveError final : public std::runtime_error {
public:
    enum class Reason {
        unreadable, // damaged, truncated or of a format we do not read
        unsafeEntry, // a name or link that would reach outside the destination, or an overlong name
        tooManyEntries,
        tooLarge, // more bytes than the limit, or far more than the archive holds
        noRoom, // unpacking would leave the disk (nearly) full
        cannotWrite, // `systemError` says why, when the system said
    };
    ArchiveError(Reason reason, const std::string &detail, int systemError = 0)
        : std::runtime_error(detail)
        , m_reason(reason)
        , m_systemError(systemError)
    {
    }
    Reason reason() const { return m_reason; }
    // The errno of a failed write; 0 when unknown.
    int systemError() const { return m_systemError; }

private:
    Reason m_reason;
    int m_systemError;
};

} // namespace ostrel::documents
