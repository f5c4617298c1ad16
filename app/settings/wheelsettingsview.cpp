/*
 * Lets the user choose the modifier keys for each modifier mode and warns while modes conflict.
 * The settings store holds the truth: a picker writes its choice there, and the store's
 * bindingsChanged signal calls refresh(), which sets every picker and the warning from the stored
 * values. The reset button and changes made elsewhere take the same way back.
 */
#include "wheelsettingsview.h"

#include "settingrow.h"
#include "textstyle.h"

#include "localisation/l10n.h"
#include "shell/appsettings.h"
#include "ui/glasssecondarybutton.h"
#include "ui/symbols.h"
#include "wheel/modifierbinding.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ostrel::settings {

using actions::ActionMode;
using localisation::L10n;
using wheel::ModifierBinding;

namespace {

// A warning symbol drawn in the warning colour at the callout size.
class WarningSymbol final : public QWidget {
public:
    explicit WarningSymbol(QWidget *parent)
        : QWidget(parent)
    {
        // Rounded to whole pixels, because a widget cannot have a fractional size.
        const int side = qRound(ui::Symbols::side(12));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::Symbols::paint(painter, QStringLiteral("exclamationmark.triangle"), rect(), TextStyle::warning(), 12);
    }
};

} // namespace

QList<quint64> WheelSettingsView::bindingChoices()
{
    // The local names differ from the keys they stand for: control is the binding's super bit and
    // command its ctrl bit, so control | command means Super with Ctrl.
    constexpr quint64 shift = ModifierBinding::shift;
    constexpr quint64 control = ModifierBinding::super;
    constexpr quint64 option = ModifierBinding::alt;
    constexpr quint64 command = ModifierBinding::ctrl;
    // The four single keys, then all six pairs of them, then 0 for off. The pickers list them in
    // this order.
    return { shift,
             option,
             control,
             command,
             option | shift,
             control | shift,
             control | option,
             shift | command,
             option | command,
             control | command,
             0 };
}

WheelSettingsView::WheelSettingsView(shell::AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("wheelsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    for (const ActionMode mode : ActionMode::modifierModes()) {
        // Made without a parent, since the row below takes it over.
        auto *picker = new QComboBox;
        picker->setObjectName(QStringLiteral("binding:") + mode.rawValue());
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const quint64 mask : bindingChoices()) {
            // The mask travels with the item as its data, and refresh() finds the item by it; the
            // text is only for show.
            picker->addItem(mask == 0 ? L10n::text(u"settings.wheels.off") : ModifierBinding::symbols(mask), mask);
        }
        // activated comes only from a choice by the user, not from setCurrentIndex(), so refresh()
        // never writes back to the store.
        connect(picker, &QComboBox::activated, this, [this, mode, picker](int index) {
            // The store takes the bindings as a whole, so a copy is changed for this mode and the
            // other modes keep theirs.
            wheel::ModeBindings bindings = m_settings.bindings();
            bindings.insert(mode, ModifierBinding(picker->itemData(index).toULongLong()));
            m_settings.setBindings(bindings);
        });
        m_pickers.insert(mode, picker);
        auto *row = new SettingRow(L10n::text(mode.titleKey()),
                                   L10n::text(QString(QStringLiteral("onboarding.mode.") + mode.rawValue())),
                                   picker,
                                   this);
        row->setObjectName(QStringLiteral("row:") + mode.rawValue());
        column->addWidget(row);
    }

    // Symbol and text share one widget, so that refresh() can show or hide them together; while
    // hidden, it takes no room in the column.
    m_conflict = new QWidget(this);
    m_conflict->setObjectName(QStringLiteral("conflict"));
    auto *warning = new QHBoxLayout(m_conflict);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(6);
    warning->addWidget(new WarningSymbol(m_conflict));
    auto *conflictText = TextStyle::label(L10n::text(u"settings.wheels.conflict"), TextStyle::callout(), m_conflict, TextStyle::warning());
    conflictText->setWordWrap(true);
    warning->addWidget(conflictText, 1);
    column->addWidget(m_conflict);

    auto *help = TextStyle::label(L10n::text(u"settings.wheels.help"), TextStyle::callout(), this, TextStyle::secondary());
    help->setObjectName(QStringLiteral("help"));
    help->setWordWrap(true);
    help->setContentsMargins(4, 0, 4, 0);
    column->addWidget(help);

    auto *reset = new ui::GlassSecondaryButton(L10n::text(u"settings.wheels.reset"), this);
    reset->setObjectName(QStringLiteral("reset"));
    connect(reset, &QAbstractButton::clicked, this, [this] { m_settings.resetBindings(); });
    column->addWidget(reset, 0, Qt::AlignLeading);

    connect(&m_settings, &shell::AppSettings::bindingsChanged, this, &WheelSettingsView::refresh);
    // No signal has come yet, and until now every picker stands on its first item, whatever the
    // store says.
    refresh();
}

void WheelSettingsView::refresh()
{
    for (auto it = m_pickers.cbegin(); it != m_pickers.cend(); ++it) {
        // Holds back the picker's own change signals while its index is set from the store.
        const QSignalBlocker blocker(it.value());
        // A stored mask that is not among the choices, such as one of three keys, gives index -1:
        // the picker then shows no selection, and the stored value stays as it is.
        it.value()->setCurrentIndex(it.value()->findData(m_settings.binding(it.key()).raw()));
    }
    m_conflict->setVisible(!m_settings.conflictingModes().isEmpty());
}

} // namespace ostrel::settings
