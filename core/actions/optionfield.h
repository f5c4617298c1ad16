#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace ostrel::actions {

// Every action receives its parameters as option id -> text. Toggles travel as
// "1" or "0" (only "1" reads as on), numbers as their decimal text.
using ActionOptions = QMap<QString, QString>;

// One entry of a choice list.
struct OptionChoice {
    QString value;
    QString titleKey;
    bool operator==(const OptionChoice &) const = default;
};

// One parameter an options-driven action asks for.
class OptionField final {
public:
    using Choice = OptionChoice;
    struct Choices {
        QList<OptionChoice> choices;
        bool operator==(const Choices &) const = default;
    };
    struct Number {
        double min = 0;
        double max = 0;
        double step = 1;
        bool operator==(const Number &) const = default;
    };
    struct Text {
        QString placeholder; // a localisation key
        bool operator==(const Text &) const = default;
    };
    struct Toggle {
        bool operator==(const Toggle &) const = default;
    };
    using Kind = std::variant<Choices, Number, Text, Toggle>;

    static Kind choice(QList<OptionChoice> choices) { return Choices { std::move(choices) }; }
    static Kind number(double min, double max, double step) { return Number { min, max, step }; }
    static Kind text(QString placeholder) { return Text { std::move(placeholder) }; }
    static Kind toggle() { return Toggle {}; }

    OptionField(QString id,
                QString titleKey,
                Kind kind,
                QString defaultValue,
                std::optional<std::pair<QString, QString>> shownWhen = std::nullopt);

    const QString &id() const { return m_id; }
    const QString &titleKey() const { return m_titleKey; }
    const Kind &kind() const { return m_kind; }
    const QString &defaultValue() const { return m_defaultValue; }
    const std::optional<QString> &shownWhenField() const { return m_shownWhenField; }
    const std::optional<QString> &shownWhenValue() const { return m_shownWhenValue; }
    // The (controlling field, wanted value) pair, or nothing.
    std::optional<std::pair<QString, QString>> shownWhen() const;

    // Whether the field is shown for the current options, given the action's
    // whole field list.
    bool isVisible(const ActionOptions &options, const QList<OptionField> &fields) const;

    bool operator==(const OptionField &) const = default;

private:
    QString m_id;
    QString m_titleKey;
    Kind m_kind;
    QString m_defaultValue;
    std::optional<QString> m_shownWhenField;
    std::optional<QString> m_shownWhenValue;
};

} // namespace ostrel::actions
