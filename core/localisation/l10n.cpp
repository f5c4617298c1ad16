#include "l10n.h"

#include "tables.h"

#include "foundation/outsidetext.h"

#include <QLocale>

#include <algorithm>
#include <mutex>

namespace ostrel::localisation {
namespace {

struct Override {
    std::mutex mutex;
    L10n::Language language = L10n::Language::system;
    L10n::PreferredLanguages source;
};

Override &override_()
{
    static Override instance;
    return instance;
}

QHash<QString, QString> buildTable(const TableSections &sections)
{
    QHash<QString, QString> table;
    for (const auto &section : sections) {
        for (const TextPair &pair : section) {
            table.insert(QString::fromUtf8(pair.key.data(), static_cast<qsizetype>(pair.key.size())),
                         QString::fromUtf8(pair.text.data(), static_cast<qsizetype>(pair.text.size())));
        }
    }
    return table;
}

QHash<QString, QString> downloadErrors(const TableSections &sections)
{
    QHash<QString, QString> table;
    for (const TextPair &pair : sections[4]) {
        table.insert(QString::fromUtf8(pair.key.data(), static_cast<qsizetype>(pair.key.size())),
                     QString::fromUtf8(pair.text.data(), static_cast<qsizetype>(pair.text.size())));
    }
    return table;
}

// The Unicode (CLDR) plural categories: Arabic on n = |count| and
// m = n mod 100; English "one" for 1 and "many" for every other count.
QString pluralCategory(QStringView code, qint64 count)
{
    if (code == u"ar") {
        const quint64 n = count < 0 ? 0 - quint64(count) : quint64(count);
        const quint64 m = n % 100;
        if (n == 0) {
            return QStringLiteral("zero");
        }
        if (n == 1) {
            return QStringLiteral("one");
        }
        if (n == 2) {
            return QStringLiteral("two");
        }
        if (m >= 3 && m <= 10) {
            return QStringLiteral("few");
        }
        if (m >= 11) {
            return QStringLiteral("many");
        }
        return QStringLiteral("other");
    }
    return count == 1 ? QStringLiteral("one") : QStringLiteral("many");
}

constexpr QChar rightToLeftMark(0x200F);
constexpr QChar leftToRightIsolate(0x2066);
constexpr QChar rightToLeftIsolate(0x2067);
constexpr QChar firstStrongIsolate(0x2068);
constexpr QChar popDirectionalIsolate(0x2069);

// A filled placeholder that digit runs alone make up ("42", "1.5", "2026"):
// the bidirectional algorithm already keeps such numbers left to right and
// lets a following "%" stay with them, so they need no isolate.
bool isPlainNumber(QStringView text)
{
    if (text.isEmpty() || !text.front().isDigit() || !text.back().isDigit()) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'.' || c == u',';
    });
}

bool isDirectionMark(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// Whether `text` is one isolate from its first character to its last (an
// island already): placed in another text it needs no second one.
bool isIsland(QStringView text)
{
    const auto opens = [](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2068; };
    if (text.size() < 2 || !opens(text.front()) || text.back() != popDirectionalIsolate) {
        return false;
    }
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (opens(text.at(i))) {
            ++depth;
        } else if (text.at(i) == popDirectionalIsolate && --depth == 0) {
            return i == text.size() - 1;
        }
    }
    return false;
}

bool hasRightToLeftLetter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const QChar::Direction direction = c.direction();
        return direction == QChar::DirR || direction == QChar::DirAL;
    });
}

// A text of the Arabic table, ready for a right-to-left interface: the
// paragraph reads right to left whatever its first letter, and every filled
// placeholder is an island of its own direction. A text without any Arabic
// letter and without placeholders ("PDF", "50%", "1-3, 5, 8-", a pattern) is
// written left to right: it stands whole as one island.
QString directed(const QString &text, const FormatArgs &args)
{
    if (args.isEmpty() && !hasRightToLeftLetter(text)) {
        return L10n::shown(text);
    }
    QString out = args.isEmpty() ? text : foundation::posixFormat(text, args, [](const QString &filled) {
        return L10n::island(filled);
    });
    if (!out.isRightToLeft()) {
        out.prepend(rightToLeftMark);
    }
    return out;
}

} // namespace

QString L10n::rawValue(Language language)
{
    switch (language) {
    case Language::ar:
        return QStringLiteral("ar");
    case Language::en:
        return QStringLiteral("en");
    case Language::system:
        break;
    }
    return QStringLiteral("system");
}

std::optional<L10n::Language> L10n::languageFromRaw(QStringView raw)
{
    for (Language language : allLanguages()) {
        if (rawValue(language) == raw) {
            return language;
        }
    }
    return std::nullopt;
}

QList<L10n::Language> L10n::allLanguages()
{
    return { Language::system, Language::ar, Language::en };
}

const QHash<QString, QString> &L10n::englishTable()
{
    static const QHash<QString, QString> table = buildTable(englishSections());
    return table;
}

const QHash<QString, QString> &L10n::arabicTable()
{
    static const QHash<QString, QString> table = buildTable(arabicSections());
    return table;
}

const QHash<QString, QString> &L10n::downloadErrorTexts(QStringView languageCode)
{
    static const QHash<QString, QString> english = downloadErrors(englishSections());
    static const QHash<QString, QString> arabic = downloadErrors(arabicSections());
    return languageCode == u"ar" ? arabic : english;
}

void L10n::setPreferredLanguagesSource(PreferredLanguages source)
{
    Override &o = override_();
    std::lock_guard lock(o.mutex);
    o.source = std::move(source);
}

QStringList L10n::preferredLanguages()
{
    PreferredLanguages source;
    {
        Override &o = override_();
        std::lock_guard lock(o.mutex);
        source = o.source;
    }
    if (source) {
        return source();
    }
    return QLocale::system().uiLanguages();
}

void L10n::setLanguage(Language language)
{
    Override &o = override_();
    std::lock_guard lock(o.mutex);
    o.language = language;
}

L10n::Language L10n::language()
{
    Override &o = override_();
    std::lock_guard lock(o.mutex);
    return o.language;
}

QString L10n::languageCode()
{
    if (const Language chosen = language(); chosen != Language::system) {
        return rawValue(chosen);
    }
    const QStringList preferred = preferredLanguages();
    if (!preferred.isEmpty() && preferred.first().toLower().startsWith(u"ar")) {
        return QStringLiteral("ar");
    }
    return QStringLiteral("en");
}

QString L10n::lookup(QStringView key, const FormatArgs &args)
{
    const QString k = key.toString();
    const bool arabic = languageCode() == u"ar";
    const QHash<QString, QString> &table = arabic ? arabicTable() : englishTable();
    if (auto it = table.constFind(k); it != table.constEnd()) {
        return arabic ? directed(*it, args) : (args.isEmpty() ? *it : foundation::posixFormat(*it, args));
    }
    const QHash<QString, QString> &english = englishTable();
    auto fallback = english.constFind(k);
    const QString text = fallback != english.constEnd() ? *fallback : k;
    return args.isEmpty() ? text : foundation::posixFormat(text, args);
}

QString L10n::plural(QStringView baseKey, qint64 count)
{
    const QString code = languageCode();
    const QHash<QString, QString> &table = code == u"ar" ? arabicTable() : englishTable();
    // A form the table lacks falls back to "other", then to "many".
    QString key = baseKey + u'.' + pluralCategory(code, count);
    for (const QStringView fallback : { u"other", u"many" }) {
        if (table.contains(key)) {
            break;
        }
        key = baseKey + u'.' + fallback;
    }
    // Looked up in the same language the category was chosen for.
    const FormatArgs args { static_cast<qint64>(count) };
    if (auto it = table.constFind(key); it != table.constEnd()) {
        return code == u"ar" ? directed(*it, args) : foundation::posixFormat(*it, args);
    }
    return foundation::posixFormat(englishTable().value(key, key), args);
}

QString L10n::island(const QString &text)
{
    if (text.isEmpty() || languageCode() != u"ar" || isPlainNumber(text) || isIsland(text)) {
        return text;
    }
    // A text that already reads right to left (an Arabic text of the table)
    // keeps that direction inside its island; everything else (names,
    // links, digests, signed numbers, Latin words) reads left to right.
    const QChar opening = text.front() == rightToLeftMark ? rightToLeftIsolate : leftToRightIsolate;
    return opening + text + popDirectionalIsolate;
}

QString L10n::shown(const QString &text)
{
    if (text.isEmpty() || text.isRightToLeft() || languageCode() != u"ar") {
        return text;
    }
    return rightToLeftMark + island(text);
}

QString L10n::conversion(const QString &from, const QString &to)
{
    if (languageCode() != u"ar") {
        return from + u" \u2192 " + to;
    }
    const auto side = [](const QString &text) -> QString { return firstStrongIsolate + text + popDirectionalIsolate; };
    return rightToLeftMark + side(from) + u" \u2190 " + side(to);
}

QString L10n::withoutDirectionMarks(QString text)
{
    text.removeIf(isDirectionMark);
    return text;
}

QString L10n::outsideName(const QString &text)
{
    const QString plain = foundation::withoutHiddenCharacters(text);
    if (languageCode() == u"ar") {
        return island(plain);
    }
    return hasRightToLeftLetter(plain) ? leftToRightIsolate + plain + popDirectionalIsolate : plain;
}

} // namespace ostrel::localisation
