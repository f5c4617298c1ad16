/*
 * Binds each preference's key to the functions that read and write it through UserDefaults and
 * supply its fallback. Setting::load runs the reader and takes the fallback when that returns
 * nothing; Setting::store runs the writer, which updates the store at once and queues the file
 * write. A value set in this process keeps its type, but after a reload the INI file gives numbers
 * and booleans back as text, so the readers must accept both forms. The readers and writers of one
 * row must therefore agree on the stored form, and changing a key or a form affects files already
 * on disk.
 */
#include "settingstable.h"

#include "userdefaults.h"

#include <QMetaType>

#include <algorithm>

namespace ostrel::shell {

using localisation::L10n;

// These texts are the stored form, and the outputLocation reader compares against "folder"
// literally, so the two must change together.
QString rawValue(OutputLocation location)
{
    return location == OutputLocation::folder ? QStringLiteral("folder") : QStringLiteral("nextToSource");
}

namespace {

// Tests the type held, not whether it converts: an int 5 set in this process is not text, while a
// "5" read from the file is.
bool isText(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QString || type == QMetaType::QByteArray;
}

// The store's own reading of a boolean: any stored value counts, "false",
// "0" and the empty text (in any case) read as false.
std::optional<bool> readBool(const UserDefaults &defaults, const QString &key)
{
    if (!defaults.contains(key)) {
        return std::nullopt;
    }
    return defaults.value(key).toBool();
}

// The bool comes by reference because Setting<bool>::write is a pointer to a function taking const
// T &.
void writeBool(UserDefaults &defaults, const QString &key, const bool &value)
{
    defaults.setValue(key, value);
}

// A list of texts as the INI file gives it back: a list, one text (a list of
// one) or nothing (the empty list).
std::optional<QStringList> textList(const QVariant &value)
{
    const int type = value.metaType().id();
    // QSettings writes an empty list to an INI file as an invalid value, so this is how one
    // returns after a reload. It can't mean a missing key here, since the callers pass only keys
    // that exist.
    if (!value.isValid()) {
        return QStringList();
    }
    if (type == QMetaType::QStringList) {
        return value.toStringList();
    }
    // The INI format doesn't mark a list of one, so a stored list holding just "a" returns as the
    // plain text "a".
    if (isText(value)) {
        return QStringList { value.toString() };
    }
    // One item that is not text rejects the whole list instead of being dropped: "a" with the
    // number 3 gives nothing.
    if (type == QMetaType::QVariantList) {
        QStringList texts;
        for (const QVariant &item : value.toList()) {
            if (!isText(item)) {
                return std::nullopt;
            }
            texts.append(item.toString());
        }
        return texts;
    }
    return std::nullopt;
}

// Keeps a missing key (nothing) apart from a stored empty set (a set without elements). Duplicates
// in the file collapse.
std::optional<QSet<QString>> readTextSet(const UserDefaults &defaults, const QString &key)
{
    if (!defaults.contains(key)) {
        return std::nullopt;
    }
    const std::optional<QStringList> texts = textList(defaults.value(key));
    if (!texts) {
        return std::nullopt;
    }
    return QSet<QString>(texts->cbegin(), texts->cend());
}

void writeTextSet(UserDefaults &defaults, const QString &key, const QSet<QString> &value)
{
    QStringList texts(value.cbegin(), value.cend());
    // QSet's iteration order can differ between runs; sorting makes equal sets give the same text
    // in the file.
    std::sort(texts.begin(), texts.end());
    defaults.setValue(key, texts);
}

// Accepts the integer types a value has before a reload and the decimal text it has after one. "
// 12 " gives 12, while "0x10", "12.0" and empty text give nothing, as do booleans and doubles.
std::optional<qint64> wholeNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<wheel::ModeBindings> readBindings(const UserDefaults &defaults, const QString &key)
{
    const QStringList keys = defaults.childKeys(key);
    if (keys.isEmpty()) {
        return std::nullopt;
    }
    QHash<QString, qint64> stored;
    // Every key of the group is checked, even one that names no mode: a stray key holding "abc"
    // discards all stored bindings, while a stray number is merely ignored below.
    for (const QString &name : keys) {
        const std::optional<qint64> mask = wholeNumber(defaults.value(key + u'/' + name));
        if (!mask) {
            return std::nullopt;
        }
        stored.insert(name, *mask);
    }
    wheel::ModeBindings bindings;
    // Going through the modes rather than the stored keys gives every mode an entry. A stored 0 is
    // kept as a real mask; -1 is replaced by that mode's default.
    for (actions::ActionMode mode : actions::ActionMode::allCases()) {
        const auto found = stored.constFind(mode.rawValue());
        bindings.insert(mode,
                        found != stored.constEnd() && *found >= 0 ? wheel::ModifierBinding(static_cast<quint64>(*found))
                                                                  : wheel::defaultBinding(mode));
    }
    return bindings;
}

// Writes a mask for every mode. It is stored signed and a negative number reads back as missing,
// so a mask must stay below 2^63.
void writeBindings(UserDefaults &defaults, const QString &key, const wheel::ModeBindings &value)
{
    QVariantMap group;
    for (actions::ActionMode mode : actions::ActionMode::allCases()) {
        group.insert(mode.rawValue(), static_cast<qint64>(wheel::effectiveBinding(value, mode).raw()));
    }
    defaults.setGroup(key, group);
}

// Keeps the order of the ids and any duplicates, and doesn't check the names against the modes.
// One unreadable list discards the whole map.
std::optional<QMap<QString, QStringList>> readPetalOrder(const UserDefaults &defaults, const QString &key)
{
    const QStringList keys = defaults.childKeys(key);
    if (keys.isEmpty()) {
        return std::nullopt;
    }
    QMap<QString, QStringList> order;
    for (const QString &name : keys) {
        const std::optional<QStringList> ids = textList(defaults.value(key + u'/' + name));
        if (!ids) {
            return std::nullopt;
        }
        order.insert(name, *ids);
    }
    return order;
}

// setGroup removes the old group first, so modes absent from `value` disappear from the store. An
// empty map leaves no keys at all and loads as the fallback, which is empty too.
void writePetalOrder(UserDefaults &defaults, const QString &key, const QMap<QString, QStringList> &value)
{
    QVariantMap group;
    for (auto it = value.constBegin(); it != value.constEnd(); ++it) {
        group.insert(it.key(), it.value());
    }
    defaults.setGroup(key, group);
}

} // namespace

// The rows are built during static initialisation, so a static object in another source file must
// not use them in its own initialiser.
const Setting<L10n::Language> SettingsTable::language {
    QStringLiteral("language"),
    [] { return L10n::Language::system; },
    [](const UserDefaults &d, const QString &key) -> std::optional<L10n::Language> {
        if (!d.contains(key)) {
            return std::nullopt;
        }
        const QVariant value = d.value(key);
        // A value that is not text skips the lookup, and an unknown text finds nothing; both end
        // as system on the next line.
        const auto language = isText(value) ? L10n::languageFromRaw(value.toString()) : std::nullopt;
        return language.value_or(L10n::Language::system);
    },
    [](UserDefaults &d, const QString &key, const L10n::Language &value) { d.setValue(key, L10n::rawValue(value)); },
};

// For the booleans the fallback covers only a missing key: "maybe" reads as true even where the
// fallback is false, as for soundsEnabled.
const Setting<bool> SettingsTable::wheelEnabled { QStringLiteral("wheelEnabled"), [] { return true; }, readBool, writeBool };
const Setting<bool> SettingsTable::soundsEnabled { QStringLiteral("soundsEnabled"), [] { return false; }, readBool, writeBool };
const Setting<bool> SettingsTable::hapticsEnabled { QStringLiteral("hapticsEnabled"), [] { return true; }, readBool, writeBool };
const Setting<bool> SettingsTable::onboardingDone { QStringLiteral("onboardingDone"), [] { return false; }, readBool, writeBool };

const Setting<OutputLocation> SettingsTable::outputLocation {
    QStringLiteral("outputLocation"),
    [] { return OutputLocation::nextToSource; },
    [](const UserDefaults &d, const QString &key) -> std::optional<OutputLocation> {
        if (!d.contains(key)) {
            return std::nullopt;
        }
        const QVariant value = d.value(key);
        // The comparison is exact, so "Folder" reads as nextToSource.
        return isText(value) && value.toString() == u"folder" ? OutputLocation::folder : OutputLocation::nextToSource;
    },
    [](UserDefaults &d, const QString &key, const OutputLocation &value) { d.setValue(key, rawValue(value)); },
};

const Setting<QString> SettingsTable::outputFolderPath {
    QStringLiteral("outputFolderPath"),
    [] { return QString(); },
    [](const UserDefaults &d, const QString &key) -> std::optional<QString> {
        // A missing key needs no test of its own: it gives an invalid value, which is not text. A
        // hand-edited path with an unquoted comma arrives as a list and also falls back to the
        // empty path.
        const QVariant value = d.value(key);
        return isText(value) ? std::optional<QString>(value.toString()) : std::nullopt;
    },
    [](UserDefaults &d, const QString &key, const QString &value) { d.setValue(key, value); },
};

const Setting<QSet<QString>> SettingsTable::disabledPetals {
    QStringLiteral("disabledPetals"), [] { return QSet<QString>(); }, readTextSet, writeTextSet
};

const Setting<wheel::ModeBindings> SettingsTable::bindings {
    QStringLiteral("bindings"), wheel::defaultBindings, readBindings, writeBindings
};

const Setting<bool> SettingsTable::orbEnabled { QStringLiteral("orbEnabled"), [] { return false; }, readBool, writeBool };

const Setting<desktop::HotKeyCombo> SettingsTable::orbHotKey {
    QStringLiteral("orbHotKey"),
    desktop::HotKeyCombo::defaultCombo,
    [](const UserDefaults &d, const QString &key) -> std::optional<desktop::HotKeyCombo> {
        const QVariant value = d.value(key);
        if (!isText(value)) {
            return std::nullopt;
        }
        return desktop::HotKeyCombo::fromJson(value.toString().toUtf8());
    },
    [](UserDefaults &d, const QString &key, const desktop::HotKeyCombo &value) {
        // Stored as QString because QSettings would wrap a QByteArray in "@ByteArray(...)" in the
        // INI file.
        d.setValue(key, QString::fromUtf8(value.toJson()));
    },
};

const Setting<bool> SettingsTable::watchClipboardLinks {
    QStringLiteral("watchClipboardLinks"), [] { return false; }, readBool, writeBool
};
const Setting<bool> SettingsTable::thermalAware { QStringLiteral("thermalAware"), [] { return true; }, readBool, writeBool };

// Being a set, this doesn't remember the order in which favourites were added.
const Setting<QSet<QString>> SettingsTable::favouritePetals {
    QStringLiteral("favouritePetals"), [] { return QSet<QString>(); }, readTextSet, writeTextSet
};

const Setting<QMap<QString, QStringList>> SettingsTable::petalOrder {
    QStringLiteral("petalOrder"), [] { return QMap<QString, QStringList>(); }, readPetalOrder, writePetalOrder
};

} // namespace ostrel::shell
