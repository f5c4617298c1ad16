/*
 * Converts a stored hot key between its JSON form, its struct and the text shown for it, with one
 * table leading from key code to X keysym. Reading is strict: both numbers pass through one
 * checking helper, and a bad member yields nothing rather than a partly filled combination. The
 * display text looks its key up in the table and falls back to the stored label. The functions
 * work on values and a constant table, so they share no changing state.
 */
#include "hotkeycombo.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include <X11/keysym.h>

namespace ostrel::desktop {
namespace {

// JSON numbers arrive as doubles, so range and wholeness are tested before the cast; converting an
// out-of-range double to an unsigned type is undefined. 49.0 gives 49, while -1, 49.5 and
// 4294967296 give nothing.
std::optional<quint32> unsigned32(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (number < 0 || number > 4294967295.0 || std::floor(number) != number) {
        return std::nullopt;
    }
    return static_cast<quint32>(number);
}

// The stored key codes of the keys a combination may use (the positions of
// the keys on a US keyboard), with their keysyms.
struct KeyRow {
    quint32 keyCode;
    quint32 keysym;
};
// The codes have gaps and follow no alphabetical order, so rows are searched rather than indexed.
// Code 0 is the letter A, so a zero code alone does not mean off.
constexpr KeyRow keyRows[] = {
    { 0, XK_a },      { 1, XK_s },      { 2, XK_d },       { 3, XK_f },      { 4, XK_h },     { 5, XK_g },
    { 6, XK_z },      { 7, XK_x },      { 8, XK_c },       { 9, XK_v },      { 11, XK_b },    { 12, XK_q },
    { 13, XK_w },     { 14, XK_e },     { 15, XK_r },      { 16, XK_y },     { 17, XK_t },    { 18, XK_1 },
    { 19, XK_2 },     { 20, XK_3 },     { 21, XK_4 },      { 22, XK_6 },     { 23, XK_5 },    { 25, XK_9 },
    { 26, XK_7 },     { 28, XK_8 },     { 29, XK_0 },      { 31, XK_o },     { 32, XK_u },    { 34, XK_i },
    { 35, XK_p },     { 36, XK_Return }, { 37, XK_l },     { 38, XK_j },     { 40, XK_k },    { 45, XK_n },
    { 46, XK_m },     { 48, XK_Tab },   { 49, XK_space },  { 53, XK_Escape },
};

// A new row whose keysym is not a Latin-1 character needs its own case here. XK_a is 0x61, the
// character "a", and comes out as "A".
QString keyName(quint32 keysym)
{
    switch (keysym) {
    case XK_space:
        return QStringLiteral("Space");
    case XK_Return:
        return QStringLiteral("Return");
    case XK_Tab:
        return QStringLiteral("Tab");
    case XK_Escape:
        return QStringLiteral("Esc");
    default:
        // Letters and digits: their keysym is their Latin-1 character.
        return QString(QChar(char16_t(keysym))).toUpper();
    }
}

} // namespace

HotKeyCombo HotKeyCombo::defaultCombo()
{
    return HotKeyCombo { 49, control | option, QStringLiteral("\u2303\u2325Space") };
}

QList<HotKeyCombo> HotKeyCombo::presets()
{
    return {
        defaultCombo(),
        HotKeyCombo { 0, control | option, QStringLiteral("\u2303\u2325A") },
        HotKeyCombo { 49, shift | command, QStringLiteral("\u21E7\u2318Space") },
        HotKeyCombo { 17, control | option | command, QStringLiteral("\u2303\u2325\u2318T") },
        HotKeyCombo {},
    };
}

std::optional<HotKeyCombo::Key> HotKeyCombo::key(quint32 keyCode)
{
    for (const KeyRow &row : keyRows) {
        if (row.keyCode == keyCode) {
            return Key { row.keysym, keyName(row.keysym) };
        }
    }
    return std::nullopt;
}

QString HotKeyCombo::displayText() const
{
    // Tested before the lookup, because key code 0 would otherwise be shown as "A".
    if (isOff()) {
        return {};
    }
    const std::optional<Key> named = key(keyCode);
    if (!named) {
        return label;
    }
    // Key code 17 with control, option and command set gives "Ctrl+Alt+Super+T".
    QStringList parts;
    if (modifiers & control) {
        parts << QStringLiteral("Ctrl");
    }
    if (modifiers & option) {
        parts << QStringLiteral("Alt");
    }
    if (modifiers & shift) {
        parts << QStringLiteral("Shift");
    }
    if (modifiers & command) {
        parts << QStringLiteral("Super");
    }
    parts << named->name;
    return parts.join(u'+');
}

QByteArray HotKeyCombo::toJson() const
{
    // The casts select the 64-bit integer form of a JSON value, so numbers above 2^31-1 stay
    // positive.
    const QJsonObject object { { QStringLiteral("keyCode"), static_cast<qint64>(keyCode) },
                               { QStringLiteral("modifiers"), static_cast<qint64>(modifiers) },
                               { QStringLiteral("label"), label } };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<HotKeyCombo> HotKeyCombo::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // A missing member reads as undefined, which is neither a number nor a text, so it is refused
    // like a wrong type.
    const std::optional<quint32> keyCode = unsigned32(object.value(QStringLiteral("keyCode")));
    const std::optional<quint32> modifiers = unsigned32(object.value(QStringLiteral("modifiers")));
    const QJsonValue label = object.value(QStringLiteral("label"));
    if (!keyCode || !modifiers || !label.isString()) {
        return std::nullopt;
    }
    return HotKeyCombo { *keyCode, *modifiers, label.toString() };
}

} // namespace ostrel::desktop
