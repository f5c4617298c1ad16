#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <locale.h>
#include <memory>
#include <string>

namespace ostrel::documents {

struct ArchiveReadDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct ArchiveWriteDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};
struct ArchiveEntryDeleter {
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};

using ArchiveReader = std::unique_ptr<archive, ArchiveReadDeleter>;
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriteDeleter>;
using ArchiveEntry = std::unique_ptr<archive_entry, ArchiveEntryDeleter>;

// Makes the calling thread's character set UTF-8 until destroyed, whatever
// the process locale is: libarchive converts entry names to and from the
// thread's character set, and names on disk are UTF-8 bytes. Other threads
// keep their locale.
class ThreadUtf8Locale final {
public:
    ThreadUtf8Locale()
    {
        for (const char *name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" }) {
            m_locale = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
            if (m_locale) {
                m_previous = ::uselocale(m_locale);
                return;
            }
        }
    }
    ~ThreadUtf8Locale()
    {
        if (m_locale) {
            ::uselocale(m_previous);
            ::freelocale(m_locale);
        }
    }
    ThreadUtf8Locale(const ThreadUtf8Locale &) = delete;
    ThreadUtf8Locale &operator=(const ThreadUtf8Locale &) = delete;

private:
    locale_t m_locale = static_cast<locale_t>(nullptr);
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

} // namespace ostrel::documents
