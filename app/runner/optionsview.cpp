/*
 * Builds a form from a list of option fields and keeps its state as texts by field id in m_values.
 * The constructor makes the rows, lines up their names and then decides which rows show. From
 * there a change in a control goes through setValue(), which stores the text and works out
 * visibility again. Number fields lag behind: what is typed stays in the line edit until
 * commitNumber() takes it, when editing ends, a step button is clicked or apply() runs. apply()
 * and cancel() only emit signals; ending the window is up to the listener.
 */
#include "optionsview.h"

#include "run/optionsform.h"

#include "localisation/l10n.h"
#include "ui/buttonrow.h"
#include "ui/fonts.h"
#include "ui/glasscard.h"
#include "ui/glassprimarybutton.h"
#include "ui/glasssecondarybutton.h"
#include "ui/greencheckbox.h"
#include "ui/palette.h"
#include "ui/symbols.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel::runner {

using actions::ActionOptions;
using actions::OptionField;
using localisation::L10n;
using run::OptionsForm;

namespace {

// A symbol drawn centred in its widget.
class SymbolView final : public QWidget {
public:
    SymbolView(const QString &symbol, QWidget *parent)
        : QWidget(parent)
        , m_symbol(symbol)
    {
        // Mouse events go to the widgets below, as if the symbol were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ui::Symbols::paint(painter, m_symbol, rect(), ui::Palette::green(), 17);
    }

private:
    QString m_symbol;
};

// The action's symbol on its glass tile, 40 square.
QWidget *iconTile(const QString &symbol, QWidget *parent)
{
    auto *tile = new QWidget(parent);
    tile->setFixedSize(40, 40);
    auto *card = new ui::GlassCard(12, 0.06, tile);
    card->setGeometry(0, 0, 40, 40);
    auto *mark = new SymbolView(symbol, tile);
    mark->setGeometry(0, 0, 40, 40);
    // Card and symbol cover the same square, so the symbol has to be the upper one to be seen.
    mark->raise();
    return tile;
}

// A field's name, in the labels' column of the panel. A click on the name
// of a checkbox ticks it, as a click on a checkbox's own words would.
class FieldLabel final : public QLabel
{
public:
    FieldLabel(const QString &text, QWidget *parent)
        : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a checkbox row has a button as its buddy; for a line edit, a combo box or no buddy
        // the cast gives null and the click does nothing. click() makes the box emit toggled,
        // which stores the new value.
        if (auto *box = qobject_cast<QAbstractButton *>(buddy());
            box && box->isCheckable() && event->button() == Qt::LeftButton) {
            box->click();
        }
        QLabel::mouseReleaseEvent(event);
    }
};

// What the number field shows: the number in the POSIX locale's plain form.
QString displayNumber(double value)
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, and 2.0 as 2.
    return QString::number(value, 'g', 15);
}

} // namespace

// What the number handlers need of one row. It is copied into m_numbers and into the connected
// lambdas; `edit` belongs to its row widget, so the copies do not own it.
struct OptionsView::NumberRow {
    OptionField field;
    OptionField::Number range;
    QLineEdit *edit;
};

// `fields` and `values` are moved from before the body runs, so the body reads m_fields and
// m_values instead.
OptionsView::OptionsView(const QString &title,
                         const QString &symbol,
                         const QString &subtitle,
                         QList<OptionField> fields,
                         ActionOptions values,
                         QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_values(std::move(values))
{
    setFixedWidth(width);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 34, 22, 20);
    stack->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(iconTile(symbol, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setFont(ui::systemFont(13, QFont::DemiBold));
    auto *subtitleLabel = new QLabel(subtitle, this);
    subtitleLabel->setObjectName(QStringLiteral("subtitle"));
    subtitleLabel->setFont(ui::systemFont(11));
    QPalette secondary = subtitleLabel->palette();
    secondary.setColor(QPalette::WindowText, ui::Palette::withOpacity(Qt::white, 0.6));
    subtitleLabel->setPalette(secondary);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    header->addLayout(texts, 1);
    stack->addLayout(header);

    for (const OptionField &field : std::as_const(m_fields)) {
        QWidget *row = makeRow(field);
        row->setObjectName(QStringLiteral("row:") + field.id());
        // Ids must be unique: a second row under the same id would replace the first here, and
        // updateVisibility() would no longer reach the first.
        m_rows.insert(field.id(), row);
        stack->addWidget(row);
    }
    // Every name in one column at the leading edge, as wide as the widest
    // (a longer one wraps), every control beside it where the column ends.
    const QList<QLabel *> labels = findChildren<QLabel *>(QStringLiteral("label"));
    // Title and subtitle carry other object names, so they are not measured. Names 90 and 140 wide
    // both get 140; with one of 230 all get the limit of 170.
    int labelWidth = 0;
    for (const QLabel *label : labels) {
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    }
    labelWidth = std::min(labelWidth, maxLabelWidth);
    for (QLabel *label : labels) {
        label->setFixedWidth(labelWidth);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancelButton = new ui::GlassSecondaryButton(L10n::text(u"common.cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto *applyButton = new ui::GlassPrimaryButton(L10n::text(u"common.apply"), this);
    applyButton->setObjectName(QStringLiteral("apply"));
    buttons->addWidget(cancelButton);
    buttons->addWidget(applyButton);
    ui::shareButtonHeight({ cancelButton, applyButton });
    ui::shareButtonWidth({ cancelButton, applyButton }, 120);
    stack->addLayout(buttons);
    connect(cancelButton, &QAbstractButton::clicked, this, &OptionsView::cancel);
    connect(applyButton, &QAbstractButton::clicked, this, &OptionsView::apply);

    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    // Comes last because it needs every row in m_rows.
    updateVisibility();
}

OptionsView::~OptionsView() = default;

// The control follows the field's kind: a combo box for choices, a line edit with step buttons for
// a number, a line edit for text, and a checkbox for whatever is left. Each starts from the
// field's text in m_values.
QWidget *OptionsView::makeRow(const OptionField &field)
{
    // One shape for every kind: the field's name, then its control.
    auto *row = new QWidget(this);
    const QString id = field.id();
    const QString text = OptionsForm::text(m_values, field);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(labelSpacing);
    auto *label = new FieldLabel(L10n::text(field.titleKey()), row);
    label->setObjectName(QStringLiteral("label"));
    layout->addWidget(label);
    QWidget *control = nullptr;

    if (const auto *choices = std::get_if<OptionField::Choices>(&field.kind())) {
        auto *picker = new QComboBox(row);
        for (const auto &choice : choices->choices) {
            picker->addItem(L10n::text(choice.titleKey), choice.value);
        }
        // A text that matches no choice gives -1, which leaves the box without a selection;
        // m_values keeps that text until the user picks an item.
        picker->setCurrentIndex(picker->findData(text));
        layout->addWidget(picker, 1);
        // `activated` comes from the user's choice only, so setting the index above does not count
        // as a change.
        connect(picker, &QComboBox::activated, this, [this, id, picker](int index) {
            setValue(id, picker->itemData(index).toString());
        });
        control = picker;
    } else if (const auto *range = std::get_if<OptionField::Number>(&field.kind())) {
        auto *edit = new QLineEdit(row);
        edit->setFixedWidth(80);
        edit->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        layout->addWidget(edit);
        auto *steps = new QVBoxLayout;
        steps->setSpacing(0);
        auto *up = new QToolButton(row);
        up->setObjectName(QStringLiteral("up:") + id);
        up->setArrowType(Qt::UpArrow);
        up->setFixedSize(18, 12);
        auto *down = new QToolButton(row);
        down->setObjectName(QStringLiteral("down:") + id);
        down->setArrowType(Qt::DownArrow);
        down->setFixedSize(18, 12);
        steps->addWidget(up);
        steps->addWidget(down);
        layout->addLayout(steps);
        layout->addStretch();
        const NumberRow number { field, *range, edit };
        m_numbers.append(number);
        showNumber(number);
        // Taken when editing ends, not at each key: in a range from 10 to 100, typing 50 passes
        // through 5, which would be clamped at once.
        connect(edit, &QLineEdit::editingFinished, this, [this, number] { commitNumber(number); });
        for (auto [button, direction] : { std::pair { up, 1 }, std::pair { down, -1 } }) {
            connect(button, &QToolButton::clicked, this, [this, number, direction = direction] {
                // A click on a tool button does not take the focus, so typed text may still be
                // waiting. With 10 stored, 20 typed and a step of 1, going up must give 21 and not
                // 11.
                commitNumber(number);
                setValue(number.field.id(),
                         OptionsForm::numberText(
                             OptionsForm::stepped(OptionsForm::text(m_values, number.field), number.range, direction)));
                showNumber(number);
            });
        }
        control = edit;
    } else if (const auto *textKind = std::get_if<OptionField::Text>(&field.kind())) {
        auto *edit = new QLineEdit(text, row);
        edit->setPlaceholderText(L10n::text(textKind->placeholder));
        layout->addWidget(edit, 1);
        // Stored at every keystroke, so rows that depend on this text show or hide while it is
        // typed.
        connect(edit, &QLineEdit::textEdited, this, [this, id](const QString &typed) { setValue(id, typed); });
        control = edit;
    } else {
        auto *box = new ui::GreenCheckbox({}, row);
        // Must come before setChecked(), which has no effect on a button that is not checkable.
        box->setCheckable(true);
        box->setChecked(OptionsForm::isOn(text));
        layout->addWidget(box);
        layout->addStretch();
        // Connected after the starting state is set, so that state is not written back as a
        // change.
        connect(
            box, &QAbstractButton::toggled, this, [this, id](bool on) { setValue(id, OptionsForm::toggleText(on)); });
        control = box;
    }
    control->setObjectName(QStringLiteral("field:") + id);
    // The name stands in a separate label, so the control needs it for screen readers.
    control->setAccessibleName(label->text());
    // FieldLabel finds the checkbox through its buddy; without this a click on the name would not
    // tick it.
    label->setBuddy(control);
    return row;
}

// Every field's visibility is worked out again, since others may depend on this one. The control
// itself is not updated: whoever changes a number from code calls showNumber() afterwards.
void OptionsView::setValue(const QString &id, const QString &text)
{
    m_values.insert(id, text);
    updateVisibility();
}

void OptionsView::showNumber(const NumberRow &row)
{
    // Changes the display only; the stored text stays as it is, even where the number shown
    // differs from it.
    row.edit->setText(displayNumber(OptionsForm::shownNumber(OptionsForm::text(m_values, row.field), row.range)));
}

// Leaving a field untouched must not rewrite its stored text. A stored 0.3333333333333333 shows
// with 15 digits, and comparing with that shown form, not with the stored one, keeps the last
// digit from being lost.
void OptionsView::commitNumber(const NumberRow &row)
{
    const QString shown = displayNumber(OptionsForm::shownNumber(OptionsForm::text(m_values, row.field), row.range));
    if (row.edit->text() == shown) {
        return; // nothing typed since it was shown
    }
    if (const auto typed = OptionsForm::typedNumber(row.edit->text(), row.range)) {
        setValue(row.field.id(), OptionsForm::numberText(*typed));
    }
    // A number outside the range shows clamped; text that is no finite number
    // gives way to the value the field had.
    showNumber(row);
}

// A hidden row keeps its control and its value, so it comes back as it was. The layout leaves
// hidden rows out, so the form's height changes too.
void OptionsView::updateVisibility()
{
    for (const OptionField &field : std::as_const(m_fields)) {
        if (QWidget *row = m_rows.value(field.id())) {
            row->setVisible(field.isVisible(m_values, m_fields));
        }
    }
}

// A number may still stand only in its line edit, so each is committed before the values are read.
// Rows already committed show their stored value and are left alone.
void OptionsView::apply()
{
    for (const NumberRow &row : std::as_const(m_numbers)) {
        commitNumber(row);
    }
    Q_EMIT applied(OptionsForm::applied(m_fields, m_values));
}

// Edits stay in m_values; the listener is just told that they are not wanted.
void OptionsView::cancel()
{
    Q_EMIT cancelled();
}

} // namespace ostrel::runner
