#include "timefield.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStyleOptionSpinBox>

namespace ostrel::ui {

TimeField::TimeField(QWidget *parent)
    : QTimeEdit(parent)
{
    // Left to right before the format is set: the format is only reversed
    // when it is set on a right-to-left field.
    setLayoutDirection(Qt::LeftToRight);
    setDisplayFormat(QStringLiteral("HH:mm"));
    followFrame();
}

Qt::LayoutDirection TimeField::frameDirection() const
{
    return parentWidget() ? parentWidget()->layoutDirection() : QGuiApplication::layoutDirection();
}

void TimeField::initStyleOption(QStyleOptionSpinBox *option) const
{
    QTimeEdit::initStyleOption(option);
    // The style places the arrows and the text by this direction, and finds
    // which arrow the pointer is on by it too.
    option->direction = frameDirection();
}

bool TimeField::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        followFrame();
    }
    return QTimeEdit::event(event);
}

bool TimeField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::LayoutDirectionChange) {
        followFrame();
    }
    return QTimeEdit::eventFilter(watched, event);
}

void TimeField::followFrame()
{
    QWidget *parent = parentWidget();
    if (m_watched != parent) {
        if (m_watched) {
            m_watched->removeEventFilter(this);
        }
        m_watched = parent;
        if (m_watched) {
            m_watched->installEventFilter(this);
        }
    }
    // The time stands at the frame's leading side, away from the arrows.
    const Qt::Alignment side = frameDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    setAlignment(side | Qt::AlignAbsolute | Qt::AlignVCenter);
    // The text field's place follows the arrows' side, worked out again at
    // each resize.
    QResizeEvent resize(size(), size());
    QCoreApplication::sendEvent(this, &resize);
    update();
}

} // namespace ostrel::ui
