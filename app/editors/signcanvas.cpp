/*
 * Shows a page with its stamps on a card and passes mouse drags to the model. The page and the
 * stamps are two child widgets that paint from the model and ignore the mouse, so events reach the
 * canvas beneath them. A change in the model or a new size leads to sync, which places and
 * repaints both. During a drag the canvas remembers just the starting point; what the drag does is
 * up to the model.
 */
#include "signcanvas.h"

#include "signeditormodel.h"

#include "ui/glasscard.h"
#include "ui/palette.h"
#include "ui/shapes.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>

namespace ostrel::editors {

namespace {

constexpr qreal kCardRadius = 16;
constexpr qreal kCardWhite = 0.04;
constexpr qreal kStampRadius = 4;

} // namespace

// The page picture stretched over its rectangle, casting its shadow.
class SignCanvas::PageView final : public QWidget {
public:
    PageView(SignEditorModel *model, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A graphics effect covers the whole widget it is set on. With the page in its own widget,
        // the stamps get no shadow.
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, qRound(0.35 * 255)));
        shadow->setBlurRadius(10);
        shadow->setOffset(0, 4);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QImage &image = m_model->pageImage();
        if (image.isNull()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), image);
    }

private:
    SignEditorModel *m_model;
};

// The stamps of the shown page, later ones above earlier ones.
class SignCanvas::StampLayer final : public QWidget {
public:
    StampLayer(SignCanvas *canvas, SignEditorModel *model)
        : QWidget(canvas)
        , m_canvas(canvas)
        , m_model(model)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Placements can exist without a picture to draw in them; nothing is painted then, not
        // even their outlines.
        if (!m_model->signature()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int index : m_model->indicesOnPage()) {
            const QRectF frame = m_canvas->stampRect(index);
            painter.drawImage(frame, *m_model->signature());
            const bool selected = m_model->selected() == index;
            const qreal line = selected ? 1.5 : 1;
            QPen pen(ui::Palette::withOpacity(ui::Palette::green(), selected ? 0.95 : 0.35), line);
            // Qt measures dashes in pen widths. Dividing by the width keeps them at 5 on and 3 off
            // for both pens: for the 1.5 pen, 5 / 1.5 times 1.5 is 5 again.
            pen.setDashPattern({ 5 / line, 3 / line });
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // A pen paints half its width on either side of the path. Moving the path in by that
            // half, 0.75 for a selected stamp, keeps the outline within the frame, and the radius
            // shrinks to 3.25 to match.
            const qreal half = line / 2;
            painter.drawPath(ui::roundedShape(frame.adjusted(half, half, -half, -half), kStampRadius - half));
        }
    }

private:
    SignCanvas *m_canvas;
    SignEditorModel *m_model;
};

SignCanvas::SignCanvas(SignEditorModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_page(new PageView(model, this))
    , m_stamps(new StampLayer(this, model))
{
    setObjectName(QStringLiteral("canvas"));
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(model, &SignEditorModel::changed, this, &SignCanvas::sync);
    // The first layout is done by hand, as no change has been signalled yet.
    sync();
}

QRectF SignCanvas::pageRect() const
{
    return m_model->pageRect(QSizeF(size()));
}

QRectF SignCanvas::stampRect(int index) const
{
    // An index outside the placements gives an empty rectangle, so callers may pass one that is no
    // longer valid.
    if (index < 0 || index >= m_model->placements().size()) {
        return {};
    }
    const QRectF page = pageRect();
    const imageedit::NormalizedRect &r = m_model->placements()[index].rect;
    // Placements are fractions of the page. On a page at (50, 20) sized 400 × 600, x 0.5, y 0.25,
    // w 0.2 and h 0.1 give a stamp at (250, 170) sized 80 × 60.
    return QRectF(page.left() + r.x * page.width(), page.top() + r.y * page.height(), r.w * page.width(), r.h * page.height());
}

void SignCanvas::sync()
{
    // Widgets need whole pixels, so the rectangle is rounded outwards: from 10.4 to 109.6 becomes
    // 10 to 110.
    m_page->setGeometry(pageRect().toAlignedRect());
    m_page->update();
    // The layer covers the whole canvas, so stampRect's canvas coordinates serve for painting in
    // it without a shift.
    m_stamps->setGeometry(rect());
    m_stamps->raise();
    m_stamps->update();
}

void SignCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ui::GlassCard::paintBackground(painter, rect(), kCardRadius, kCardWhite);
    ui::GlassCard::paintBorder(painter, rect(), kCardRadius);
}

void SignCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    sync();
}

void SignCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressStart = event->position();
    // The press is reported as a drag of no length, so the model can respond before the pointer
    // moves.
    m_model->pageDragChanged(*m_pressStart, event->position(), pageRect());
}

void SignCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressStart && (event->buttons() & Qt::LeftButton)) {
        // The page rectangle is worked out again for each event, so a resize during a drag is
        // taken into account.
        m_model->pageDragChanged(*m_pressStart, event->position(), pageRect());
    }
}

void SignCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressStart || event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF start = *m_pressStart;
    // The drag is ended here before the model is told, so nothing that call sets off finds the
    // canvas still holding a press.
    m_pressStart.reset();
    m_model->pageDragEnded(start, event->position(), pageRect());
}

} // namespace ostrel::editors
