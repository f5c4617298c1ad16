/*
 * Splits the card into two paint passes with the content between them: the card widget draws the
 * fills, and a private child widget, kept topmost, draws the border after the other children. The
 * card's event handler keeps that child as large as the card and raises it again when another
 * child arrives. Both passes are static functions, so a view without child widgets can call them
 * around its own content.
 */
#include "glasscard.h"

#include "palette.h"
#include "shapes.h"

#include <QChildEvent>
#include <QPainter>

namespace ostrel::ui {

// The border above the content: a child kept on top of its siblings that lets
// every mouse event through.
class GlassCard::Border final : public QWidget {
public:
    explicit Border(GlassCard *card)
        : QWidget(card)
        , m_card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        GlassCard::paintBorder(painter, rect(), m_card->radius());
    }

private:
    GlassCard *m_card;
};

GlassCard::GlassCard(qreal radius, qreal whiteOpacity, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_whiteOpacity(whiteOpacity)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_border = new Border(this);
    m_border->setGeometry(rect());
}

GlassCard::~GlassCard() = default;

void GlassCard::paintBackground(QPainter &painter, const QRectF &rect, qreal radius, qreal whiteOpacity)
{
    const QPainterPath shape = roundedShape(rect, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(shape, Palette::withOpacity(Qt::white, whiteOpacity));
    painter.fillPath(shape, Palette::withOpacity(Palette::card(), cardOpacity));
    painter.restore();
}

void GlassCard::paintBorder(QPainter &painter, const QRectF &rect, qreal radius)
{
    strokeInside(painter, rect, radius, Palette::withOpacity(Qt::white, borderOpacity));
}

void GlassCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBackground(painter, rect(), m_radius, m_whiteOpacity);
}

bool GlassCard::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        // m_border is still null while its own constructor runs, since parenting it to the card
        // already sends ChildAdded. Later the border's own events are skipped, and a new child,
        // which Qt places on top of its siblings, ends up below the border again.
        if (m_border && static_cast<QChildEvent *>(event)->child() != m_border) {
            m_border->raise();
        }
        break;
    case QEvent::Resize:
        if (m_border) {
            m_border->setGeometry(rect());
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace ostrel::ui
