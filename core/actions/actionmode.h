#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace ostrel::actions {

// A wheel. The order of allCases() is the order of the wheels.
class ActionMode final {
public:
    enum Value : quint8 { convert, tools, share, download };

    constexpr ActionMode(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    QString titleKey() const { return QStringLiteral("mode.") + rawValue(); }

    // Exact, case-sensitive match of the raw value.
    static std::optional<ActionMode> fromRaw(QStringView raw);
    static QList<ActionMode> allCases();
    // The modes a modifier-key binding can open (download has none).
    static QList<ActionMode> modifierModes();

private:
    Value m_value;
};

inline size_t qHash(ActionMode mode, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(static_cast<ActionMode::Value>(mode)), seed);
}

// The editor an action asks for before it runs.
class EditorKind final {
public:
    enum Value : quint8 { crop, redact, annotate, sign };

    constexpr EditorKind(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<EditorKind> fromRaw(QStringView raw);
    static QList<EditorKind> allCases();

private:
    Value m_value;
};

} // namespace ostrel::actions
