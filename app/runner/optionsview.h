#pragma once

#include "actions/optionfield.h"

#include <QHash>
#include <QWidget>

namespace ostrel::runner {

// The options window's content: the action's icon, title and file count, one
// row per visible field, and Cancel and Apply. Every control reads and writes
// one dictionary of texts; a row shows or hides as soon as the value it
// depends on changes. Main thread only.
class OptionsView final : public QWidget {
    Q_OBJECT
public:
    OptionsView(const QString &title,
                const QString &symbol,
                const QString &subtitle,
                QList<actions::OptionField> fields,
                actions::ActionOptions values,
                QWidget *parent = nullptr);
    ~OptionsView() override;

    const actions::ActionOptions &values() const { return m_values; }
    // The row of a field; null for an id no field has.
    QWidget *row(const QString &fieldId) const { return m_rows.value(fieldId); }

    // Takes what is typed into number fields, then hands over every value,
    // hidden fields' included, with numbers kept inside their ranges.
    void apply();
    void cancel();

    static constexpr int width = 420;
    // The column of the fields' names: at most this wide, this far from
    // the controls.
    static constexpr int maxLabelWidth = 170;
    static constexpr int labelSpacing = 12;

Q_SIGNALS:
    void applied(const ostrel::actions::ActionOptions &values);
    void cancelled();

private:
    struct NumberRow;

    QWidget *makeRow(const actions::OptionField &field);
    void setValue(const QString &id, const QString &text);
    void commitNumber(const NumberRow &row);
    void showNumber(const NumberRow &row);
    void updateVisibility();

    QList<actions::OptionField> m_fields;
    actions::ActionOptions m_values;
    QHash<QString, QWidget *> m_rows;
    QList<NumberRow> m_numbers;
};

} // namespace ostrel::runner
