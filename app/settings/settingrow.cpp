/*
 * Lays out a title, an optional subtitle and a control on one glass card. All of it happens in the
 * constructor; later the row only hands out its labels and control.
 */
#include "settingrow.h"

#include "textstyle.h"

#include "ui/glasscard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ostrel::settings {

SettingRow::SettingRow(const QString &title, const std::optional<QString> &subtitle, QWidget *control, QWidget *parent)
    : QWidget(parent)
    , m_control(control)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ui::GlassCard(radius, whiteOpacity, this);
    outer->addWidget(card);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = TextStyle::label(title, TextStyle::rowTitle(), card);
    m_title->setObjectName(QStringLiteral("title"));
    texts->addWidget(m_title);
    // Only an absent subtitle leaves the label out; an empty string still makes one.
    if (subtitle) {
        m_subtitle = TextStyle::label(*subtitle, TextStyle::rowSubtitle(), card, TextStyle::secondary());
        m_subtitle->setObjectName(QStringLiteral("subtitle"));
        m_subtitle->setWordWrap(true);
        texts->addWidget(m_subtitle);
    }
    // The stretch gives the texts all the spare width, which keeps the control at the trailing
    // edge.
    row->addLayout(texts, 1);
    row->addSpacing(10);
    // A null control is allowed and leaves a row of text alone.
    if (control) {
        control->setParent(card);
        row->addWidget(control, 0, Qt::AlignVCenter);
    }
}

} // namespace ostrel::settings
