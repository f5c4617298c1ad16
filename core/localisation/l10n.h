#pragma once

#include "foundation/posixformat.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ostrel::localisation {

using foundation::FormatArg;
using foundation::FormatArgs;

// The one lookup of every user-visible text, in Arabic or English. Safe from
// any thread: the tables are built once and never change; the language
// override is guarded by its own lock.
class L10n final {
public:
    L10n() = delete;

    enum class Language { system, ar, en };
    static QString rawValue(Language language);
    static std::optional<Language> languageFromRaw(QStringView raw);
    static QList<Language> allLanguages();

    // The key's text in the current language, else in English, else the key
    // itself. Formatted (POSIX locale) only when arguments are given.
    // A text of the Arabic table comes ready for the right-to-left
    // interface: it reads right to left as a paragraph whatever its first
    // letter (a leading right-to-left mark where the first letter would say
    // otherwise), and each filled placeholder is an island(). Texts that
    // become file names take fileNameText() instead.
    static QString lookup(QStringView key, const FormatArgs &args = {});

    template <typename... Args>
    static QString text(QStringView key, Args &&...args)
    {
        if constexpr (sizeof...(Args) == 0) {
            return lookup(key);
        } else {
            return lookup(key, FormatArgs { toArg(std::forward<Args>(args))... });
        }
    }

    // The texts of a key for a file or folder name: as text(), without the
    // direction marks of the Arabic lookup.
    template <typename... Args>
    static QString fileNameText(QStringView key, Args &&...args)
    {
        return withoutDirectionMarks(text(key, std::forward<Args>(args)...));
    }

    // The counted form of a key family ("files", "toast.saved", ...): the
    // plural category of `count` in the current language (Unicode's rules:
    // Arabic zero, one, two, few, many and other; English one and many),
    // falling back to the ".other" form, then the ".many" form; `count` is
    // the format argument.
    static QString plural(QStringView baseKey, qint64 count);

    // In Arabic, `text` as an island inside a right-to-left text: isolated
    // left to right (names, links, digests, signed numbers, Latin words), or
    // right to left when it is itself a directed Arabic text. Plain digit
    // runs, and everything in English, come back unchanged. The lookup
    // treats every filled placeholder so; callers use it for names they
    // show on their own or put into a text themselves.
    static QString island(const QString &text);
    // A text that no table holds (a folder path, a file name, a link) shown
    // on its own: in Arabic, an island() in a right-to-left paragraph, so it
    // lines up with the Arabic texts around it; otherwise unchanged.
    static QString shown(const QString &text);
    // "from → to", a conversion's label ("Image → ICNS"). In Arabic the
    // arrow points the way the line reads (←) and each side is an isolate
    // of its own direction, so `from` stands first, at the right, whatever
    // script either side is written in.
    static QString conversion(const QString &from, const QString &to);
    // `text` without any bidirectional mark, embedding or isolate.
    static QString withoutDirectionMarks(QString text);
    // A name or title from outside (a server's file name, a playlist entry,
    // the name of a file someone else made) as shown anywhere: its hidden
    // characters dropped (foundation::withoutHiddenCharacters) and set as a
    // left-to-right island, so nothing in it can reorder it or the text
    // around it. In Arabic as island() sets it; in English only when it
    // holds a right-to-left letter (otherwise it reads left to right as it
    // stands).
    static QString outsideName(const QString &text);

    // "ar" or "en", worked out anew on every call.
    static QString languageCode();
    static QString uiLanguageCode() { return languageCode(); }

    static void setLanguage(Language language);
    static Language language();

    // The "dlerr." section of one language ("ar" or "en").
    static const QHash<QString, QString> &downloadErrorTexts(QStringView languageCode);

    // Where the system's preferred languages come from; tests replace it.
    // The default reads the desktop's list (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
    using PreferredLanguages = std::function<QStringList()>;
    static void setPreferredLanguagesSource(PreferredLanguages source);
    static QStringList preferredLanguages();

    static const QHash<QString, QString> &englishTable();
    static const QHash<QString, QString> &arabicTable();

private:
    static FormatArg toArg(const QString &s) { return s; }
    static FormatArg toArg(QStringView s) { return s.toString(); }
    static FormatArg toArg(const char16_t *s) { return QString::fromUtf16(s); }
    static FormatArg toArg(double d) { return d; }
    static FormatArg toArg(float f) { return static_cast<double>(f); }
    template <typename I>
        requires std::is_integral_v<std::remove_cvref_t<I>>
    static FormatArg toArg(I i)
    {
        return static_cast<qint64>(i);
    }
};

} // namespace ostrel::localisation
