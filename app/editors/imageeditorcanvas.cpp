/*
 * Draws the picture with its marks and turns left-button drags into normalised positions in the
 * model. Painting puts a cached layer (card, scaled picture, finished marks, border) on the widget
 * and draws what moves over it, so a drag redoes neither the scaling nor the finished marks. The
 * pointer handlers draw nothing themselves: they write to the model, whose signals then mark the
 * layer stale or just ask for a repaint. Drawing and pointer handling both take the picture's
 * place from fittedRect(), which keeps a mark under the pointer that makes it.
 */
#include "imageeditorcanvas.h"

#include "editormodel.h"

#include "image/image.h"
#include "imageedit/annotationrenderer.h"
#include "imageedit/redactaction.h"
#include "ui/glasscard.h"
#include "ui/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ostrel::editors {

using actions::EditorKind;
using imageedit::NormalizedRect;

namespace {

// Turns fractions of the picture back into canvas coordinates, the reverse of normalized(). With
// the picture at (12, 20), 400 by 200, a rect of x 0.25, y 0.5, w 0.5, h 0.25 lies at (112, 120),
// 200 by 50.
QRectF onPicture(const NormalizedRect &rect, const QRectF &picture)
{
    return QRectF(picture.x() + rect.x * picture.width(),
                  picture.y() + rect.y * picture.height(),
                  rect.w * picture.width(),
                  rect.h * picture.height());
}

void drawCrop(QPainter &painter, const NormalizedRect &rect, const QRectF &picture)
{
    const QRectF crop = onPicture(rect, picture);
    QPainterPath shade;
    // Points inside both rectangles count twice and stay unfilled, so the shade covers the picture
    // but not the crop. A winding fill would darken the crop as well.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(picture);
    shade.addRect(crop);
    painter.fillPath(shade, ui::Palette::withOpacity(Qt::black, ImageEditorCanvas::cropShadeOpacity));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, ImageEditorCanvas::cropOutlineWidth));
    painter.drawRect(crop);
    painter.setPen(
        QPen(ui::Palette::withOpacity(Qt::white, ImageEditorCanvas::gridOpacity), ImageEditorCanvas::gridWidth));
    // Two lines each way at the thirds: a crop from 30 with a width of 300 gets them at 130 and
    // 230.
    for (int i = 1; i <= 2; ++i) {
        const qreal x = crop.left() + crop.width() * i / 3;
        const qreal y = crop.top() + crop.height() * i / 3;
        painter.drawLine(QPointF(x, crop.top()), QPointF(x, crop.bottom()));
        painter.drawLine(QPointF(crop.left(), y), QPointF(crop.right(), y));
    }
}

// The blocks the action makes of the box `rect` when it pixelates: as many
// as it cuts from the first file's own pixels, averaged as it averages them,
// from the preview's pixels under the box. Null when the box covers no
// pixel or they cannot be made.
QImage pixelatedBlocks(const EditorModel &model, const NormalizedRect &rect)
{
    const QImage &image = model.image();
    // The rect is put in pixels twice: `piece`, on the preview, supplies the colours, and `box`,
    // on the first file's size, sets how many blocks there are. For a preview 1000 wide of a file
    // 4000 wide, a rect of w 0.1 is about 100 pixels of piece and 400 of box. The piece is cut to
    // the image because copy() would fill anything beyond it with blank pixels, which would then
    // be averaged in.
    const QRect piece = rect.pixelRect(image.width(), image.height()).intersected(image.rect());
    const QSize source = model.sourceSize();
    const QRect box = rect.pixelRect(source.width(), source.height()).intersected(QRect(QPoint(), source));
    if (piece.isEmpty() || box.isEmpty()) {
        return {};
    }
    const auto blocks = imageedit::RedactAction::blocks(image::Image::fromQImage(image.copy(piece)), box.size());
    return blocks ? blocks->toQImage() : QImage();
}

// A box as the file will hold it: black, or the picture under it pixelated
// (black too where nothing can be pixelated, as in the action).
void drawRedaction(QPainter &painter, const EditorModel &model, const NormalizedRect &rect, const QRectF &picture)
{
    const QRectF area = onPicture(rect, picture);
    // A null image stands both for the black style and for blocks that could not be made, so the
    // one test below covers the box in either case.
    const QImage blocks = model.pixelate() ? pixelatedBlocks(model, rect) : QImage();
    if (blocks.isNull()) {
        painter.fillRect(area, Qt::black);
        return;
    }
    painter.save();
    // Every block one flat colour, as in the file.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(area, blocks);
    painter.restore();
}

} // namespace

ImageEditorCanvas::ImageEditorCanvas(EditorModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("editorCanvas"));
    // The layer is transparent around the card's rounded corners, so Qt has to paint what lies
    // behind this widget first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::CrossCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Leaves 16 by 16 inside the inset, still above the floor of 10 in fittedRect().
    setMinimumSize(40, 40);
    // Marks the layer stale without drawing it: layer() rebuilds it at the next paint, so several
    // signals before one paint cost one rebuild. The scaled picture is kept.
    const auto redrawMarks = [this] {
        m_layerValid = false;
        update();
    };
    connect(&m_model, &EditorModel::marksChanged, this, redrawMarks);
    // A new redaction style restyles every box.
    connect(&m_model, &EditorModel::toolsChanged, this, redrawMarks);
    connect(&m_model, &EditorModel::dragChanged, this, [this] { update(); });
}

ImageEditorCanvas::~ImageEditorCanvas() = default;

QRectF ImageEditorCanvas::fittedRect(const QSizeF &area, const QSizeF &picture)
{
    // The floor keeps both lengths positive when the canvas is smaller than its two insets.
    const qreal availableWidth = std::max(area.width() - 2 * inset, 10.0);
    const qreal availableHeight = std::max(area.height() - 2 * inset, 10.0);
    const qreal aspect = picture.height() > 0 ? picture.width() / picture.height() : 1.0;
    QSizeF size;
    // True when the picture at full width would be too tall, so the height decides. An area of 424
    // by 224 leaves 400 by 200; a square picture would need a height of 400, so it becomes 200 by
    // 200 at (112, 12).
    if (availableHeight < availableWidth / aspect) {
        size = QSizeF(aspect * availableHeight, availableHeight);
    } else {
        size = QSizeF(availableWidth, availableWidth / aspect);
    }
    return QRectF(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}

QRectF ImageEditorCanvas::fittedRect() const
{
    return fittedRect(size(), m_model.image().size());
}

QPointF ImageEditorCanvas::normalized(const QPointF &point, const QRectF &picture)
{
    const auto fraction = [](qreal value, qreal origin, qreal length) {
        const qreal t = length > 0 ? (value - origin) / length : 0;
        // A NaN fails the comparison too and ends as 0. For a picture from 12 with a width of 400,
        // a point at 212 gives 0.5, one at 0 gives 0 and one at 500 gives 1.
        return t > 0 ? std::min(t, 1.0) : 0.0;
    };
    return { fraction(point.x(), picture.x(), picture.width()), fraction(point.y(), picture.y(), picture.height()) };
}

void ImageEditorCanvas::drawStillMarks(QPainter &painter, const EditorModel &model, const QRectF &picture)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (model.kind()) {
    case EditorKind::crop:
        // Live: the rectangle being dragged takes the finished one's place.
        break;
    case EditorKind::redact:
        for (const NormalizedRect &rect : model.redactions()) {
            drawRedaction(painter, model, rect, picture);
        }
        break;
    case EditorKind::annotate:
        imageedit::AnnotationRenderer::paint(painter, model.shapes(), picture);
        break;
    case EditorKind::sign:
        break;
    }
    painter.restore();
}

void ImageEditorCanvas::drawLiveMarks(QPainter &painter, const EditorModel &model, const QRectF &picture)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (model.kind()) {
    case EditorKind::crop:
        // The draft wins over the committed crop, so the old rectangle is gone while a new one is
        // dragged. With neither, the picture stays unshaded.
        if (const auto shown = model.draftRect() ? model.draftRect() : model.crop()) {
            drawCrop(painter, *shown, picture);
        }
        break;
    case EditorKind::redact:
        // Drawn by the same function as a finished box, so its look does not jump on release. When
        // pixelating, this box's blocks are computed anew for each frame.
        if (const auto draft = model.draftRect()) {
            drawRedaction(painter, model, *draft, picture);
        }
        break;
    case EditorKind::annotate:
        if (const auto draft = model.draftShape()) {
            imageedit::AnnotationRenderer::paint(painter, *draft, picture);
        }
        break;
    case EditorKind::sign:
        break;
    }
    painter.restore();
}

void ImageEditorCanvas::drawMarks(QPainter &painter, const EditorModel &model, const QRectF &picture)
{
    drawStillMarks(painter, model, picture);
    drawLiveMarks(painter, model, picture);
}

const QPixmap &ImageEditorCanvas::layer()
{
    const qreal ratio = devicePixelRatioF();
    // Sizes are compared in device pixels: 300 by 200 at a ratio of 1.5 is 450 by 300. A move to a
    // screen with another ratio therefore rebuilds the layer without a signal of its own. The 1 by
    // 1 minimum gives the painter a pixmap it can open.
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (m_layerValid && m_layer.size() == pixels) {
        return m_layer;
    }
    const QRectF area = rect();
    const QRectF picture = fittedRect();
    // The picture is decoded once; here it is only scaled, and only when the
    // size it is shown at changes.
    const QSize shown = (picture.size() * ratio).toSize().expandedTo(QSize(1, 1));
    // The size is the only key here, so this counts on the model's picture staying the same.
    // `shown` already has the right aspect; asking Qt to keep it could return a size one pixel
    // off, and the comparison would then fail at each rebuild.
    if (m_scaled.size() != shown && !m_model.image().isNull()) {
        m_scaled = m_model.image().scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    m_layer = QPixmap(pixels);
    // Set before the painter opens, so that it works in the canvas's own coordinates and `area`,
    // `picture` and the marks need no scaling.
    m_layer.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    m_layer.fill(Qt::transparent);
    QPainter painter(&m_layer);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    ui::GlassCard::paintBackground(painter, area, cardRadius, cardOpacity);
    if (!m_scaled.isNull()) {
        painter.drawImage(picture, m_scaled);
    }
    drawStillMarks(painter, m_model, picture);
    ui::GlassCard::paintBorder(painter, area, cardRadius);
    m_layerValid = true;
    return m_layer;
}

void ImageEditorCanvas::paint(QPainter &painter)
{
    // The card, the picture and the still marks as last drawn, then what
    // moves.
    painter.drawPixmap(QPoint(0, 0), layer());
    drawLiveMarks(painter, m_model, fittedRect());
}

void ImageEditorCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter);
}

void ImageEditorCanvas::track(const QPointF &position)
{
    const QRectF picture = fittedRect();
    // Normally the press sets the start. If the model has none by a later move, the drag begins
    // again from where the button went down.
    if (!m_model.dragStart()) {
        m_model.setDragStart(normalized(m_pressPosition, picture));
    }
    const QPointF now = normalized(position, picture);
    m_model.setDragNow(now);
    // The pen collects the positions along the way, the press included, so its line begins at the
    // button press.
    if (m_model.kind() == EditorKind::annotate && m_model.tool() == EditorModel::Tool::pen) {
        m_model.appendPenPoint(now);
    }
}

void ImageEditorCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_tracking = true;
    m_pressPosition = event->position();
    // Tracking at once makes start and end the same point, which is how a plain click counts as a
    // drag.
    track(event->position());
}

void ImageEditorCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // The button is tested as well as the flag, so a drag whose release never arrived does not go
    // on with the button up.
    if (!m_tracking || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    track(event->position());
}

void ImageEditorCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tracking || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_tracking = false;
    const QRectF picture = fittedRect();
    // Start and end are set here rather than through track(), so the release adds no pen point.
    // Both must be in the model before commitDrag(), which is given no position.
    if (!m_model.dragStart()) {
        m_model.setDragStart(normalized(m_pressPosition, picture));
    }
    m_model.setDragNow(normalized(event->position(), picture));
    m_model.commitDrag();
}

} // namespace ostrel::editors
