/*
 * Stores an option field with its optional display condition, and decides from the current options
 * whether the field is shown.
 */
#include "optionfield.h"

namespace ostrel::actions {

OptionField::OptionField(QString id,
                         QString titleKey,
                         Kind kind,
                         QString defaultValue,
                         std::optional<std::pair<QString, QString>> shownWhen)
    : m_id(std::move(id))
    , m_titleKey(std::move(titleKey))
    , m_kind(std::move(kind))
    , m_defaultValue(std::move(defaultValue))
{
    if (shownWhen) {
        m_shownWhenField = shownWhen->first;
        m_shownWhenValue = shownWhen->second;
    }
}

std::optional<std::pair<QString, QString>> OptionField::shownWhen() const
{
    if (!m_shownWhenField) {
        return std::nullopt;
    }
    return std::make_pair(*m_shownWhenField, m_shownWhenValue.value_or(QString()));
}

bool OptionField::isVisible(const ActionOptions &options, const QList<OptionField> &fields) const
{
    if (!m_shownWhenField) {
        return true;
    }
    const QString wanted = m_shownWhenValue.value_or(QString());
    // A set option wins over the controlling field's default. If "format" defaults to "jpg" and
    // "jpg" is wanted, the field shows while "format" is unset and hides once it is "png".
    const auto it = options.constFind(*m_shownWhenField);
    if (it != options.constEnd()) {
        return *it == wanted;
    }
    for (const OptionField &field : fields) {
        if (field.id() == *m_shownWhenField) {
            return field.defaultValue() == wanted;
        }
    }
    // The controlling field is neither set nor listed, so the condition cannot hold.
    return false;
}

} // namespace ostrel::actions
