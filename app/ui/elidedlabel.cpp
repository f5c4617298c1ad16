#include "elidedlabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace ostrel::ui {

ElidedLabel::ElidedLabel(const QFont &font, const QColor &color, Qt::TextElideMode mode, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_mode(mode)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ElidedLabel::setMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const
{
    // Rounded up: a width rounded down would have the text cut by its last
    // fraction of a pixel.
    return { qCeil(QFontMetricsF(font()).horizontalAdvance(m_text)), fontMetrics().height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { 0, fontMetrics().height() };
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color);
    // A painter does not take the widget's direction: Arabic text would be
    // ordered as a left-to-right paragraph.
    painter.setLayoutDirection(layoutDirection());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shownText());
}

} // namespace ostrel::ui
