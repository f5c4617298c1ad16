#pragma once

#include <stdexcept>
#include <string>

namespace ostrel::documents {

// Why an archive could not be written or read.
class ArchiveError final : public std::runtime_error {
public:
    enum class Reason {
        unreadable, // damaged, truncated or of a format we do not read
        unsafeEntry, // a name or link that would reach outside the destination
        tooManyEntries,
        tooLarge,
        cannotWrite,
    };
    ArchiveError(Reason reason, const std::string &detail)
        : std::runtime_error(detail)
        , m_reason(reason)
    {
    }
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

} // namespace ostrel::documents
