#include "l10n.h"

#include "tables.h"

#include <QLocale>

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

const QHash<QString, QString> &currentTable()
{
    return L10n::languageCode() == u"ar" ? L10n::arabicTable() : L10n::englishTable();
}

QString pluralCategory(QStringView code, qint64 count)
{
    if (code == u"ar") {
        if (count == 1) {
            return QStringLiteral("one");
        }
        if (count == 2) {
            return QStringLiteral("two");
        }
        if (count >= 3 && count <= 10) {
            return QStringLiteral("few");
        }
        return QStringLiteral("many");
    }
    return count == 1 ? QStringLiteral("one") : QStringLiteral("many");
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
    const QHash<QString, QString> &table = currentTable();
    auto it = table.constFind(k);
    QString text;
    if (it != table.constEnd()) {
        text = *it;
    } else {
        const QHash<QString, QString> &english = englishTable();
        auto fallback = english.constFind(k);
        text = fallback != english.constEnd() ? *fallback : k;
    }
    if (args.isEmpty()) {
        return text;
    }
    return foundation::posixFormat(text, args);
}

QString L10n::plural(QStringView baseKey, qint64 count)
{
    const QString code = languageCode();
    const QHash<QString, QString> &table = code == u"ar" ? arabicTable() : englishTable();
    QString key = baseKey + u'.' + pluralCategory(code, count);
    if (table.isEmpty() || !table.contains(key)) {
        key = baseKey + QStringLiteral(".many");
    }
    // Looked up in the same language the category was chosen for.
    auto it = table.constFind(key);
    QString text;
    if (it != table.constEnd()) {
        text = *it;
    } else {
        text = englishTable().value(key, key);
    }
    return foundation::posixFormat(text, { static_cast<qint64>(count) });
}

} // namespace ostrel::localisation
