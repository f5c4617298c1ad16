#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace ostrel::desktop {

// The stored global hot key of the floating orb. The key code and modifier
// mask keep the values of the stored settings (virtual key 49 is Space; the
// mask bits are 0x100 Command, 0x200 Shift, 0x800 Option, 0x1000 Control);
// the hot-key layer maps them to this desktop's keys. Key code 0 with no
// modifiers is "off": nothing is registered.
struct HotKeyCombo {
    // The modifier bits of the stored mask.
    static constexpr quint32 command = 0x100;
    static constexpr quint32 shift = 0x200;
    static constexpr quint32 option = 0x800;
    static constexpr quint32 control = 0x1000;

    // What a stored key code stands for on this desktop: the X keysym of the
    // key and the name shown for it.
    struct Key {
        quint32 keysym = 0;
        QString name;
    };

    quint32 keyCode = 0;
    quint32 modifiers = 0;
    QString label;

    // Control+Option+Space, labelled "⌃⌥Space".
    static HotKeyCombo defaultCombo();
    // The combinations Settings offers, in its order: Control+Option+Space
    // (the default), Control+Option+A, Shift+Command+Space,
    // Control+Option+Command+T, and off (key code 0, no modifiers, no label).
    static QList<HotKeyCombo> presets();
    bool isOff() const { return keyCode == 0 && modifiers == 0; }

    // The key of a stored key code: the letters, the digits, Space, Return,
    // Tab and Escape; nothing for any other code.
    static std::optional<Key> key(quint32 keyCode);
    // The combination as this desktop names it: "Ctrl", "Alt", "Shift" and
    // "Super" for the bits that are set, in that order, then the key, joined
    // by "+" ("Ctrl+Alt+Space"). The stored label stays the identity; this is
    // only what is shown. Empty when off; the stored label for a key code
    // that has no key here.
    QString displayText() const;

    // JSON with the keys "keyCode", "modifiers" and "label".
    QByteArray toJson() const;
    // Nothing unless the text is a JSON object whose "keyCode" and "modifiers"
    // are whole numbers from 0 to 2^32-1 and whose "label" is a text.
    static std::optional<HotKeyCombo> fromJson(const QByteArray &json);

    friend bool operator==(const HotKeyCombo &, const HotKeyCombo &) = default;
};

inline size_t qHash(const HotKeyCombo &combo, size_t seed = 0) noexcept
{
    return qHashMulti(seed, combo.keyCode, combo.modifiers, combo.label);
}

} // namespace ostrel::desktop
