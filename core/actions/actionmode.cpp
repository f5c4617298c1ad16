/*
 * Gives the wheel modes and the editors their text names, and lists their values. Both types parse
 * text through the shared fromRawValue template.
 */
#include "actionmode.h"

#include "rawvalue.h"

namespace ostrel::actions {

QString ActionMode::rawValue() const
{
    // titleKey() appends these strings to "mode.", so tools becomes "mode.tools"; renaming one
    // changes its localisation key as well.
    switch (m_value) {
    case convert:
        return QStringLiteral("convert");
    case tools:
        return QStringLiteral("tools");
    case share:
        return QStringLiteral("share");
    case download:
        return QStringLiteral("download");
    }
    return {};
}

std::optional<ActionMode> ActionMode::fromRaw(QStringView raw)
{
    return fromRawValue<ActionMode>(raw);
}

QList<ActionMode> ActionMode::allCases()
{
    // A new mode must be added here and in rawValue(); its place here sets its wheel's position.
    return { convert, tools, share, download };
}

QList<ActionMode> ActionMode::modifierModes()
{
    return { convert, tools, share };
}

QString EditorKind::rawValue() const
{
    switch (m_value) {
    case crop:
        return QStringLiteral("crop");
    case redact:
        return QStringLiteral("redact");
    case annotate:
        return QStringLiteral("annotate");
    case sign:
        return QStringLiteral("sign");
    }
    return {};
}

std::optional<EditorKind> EditorKind::fromRaw(QStringView raw)
{
    return fromRawValue<EditorKind>(raw);
}

QList<EditorKind> EditorKind::allCases()
{
    return { crop, redact, annotate, sign };
}

} // namespace ostrel::actions
