/*
 * Draws the sample picture as a file icon and turns a left-button drag on it into a drag of the
 * file's URL. Painting and dragging both go through icon() and fileURL(), which do their work on
 * first use and keep the result in the view. A press arms the drag; the first move with the button
 * still down disarms it and runs the drag.
 */
#include "sampledragview.h"

#include "samplelandscape.h"

#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/symbols.h"

#include <QDrag>
#include <QIcon>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>

namespace ostrel::settings {

SampleDragView::SampleDragView(const QString &dataFolder, QWidget *parent)
    : QWidget(parent)
    , m_dataFolder(dataFolder)
{
    setObjectName(QStringLiteral("sample"));
    setFixedSize(96, 96);
    setCursor(Qt::OpenHandCursor);
}

QUrl SampleDragView::fileURL()
{
    if (!m_url) {
        m_url = QUrl::fromLocalFile(SampleLandscape::ensureSampleFile(m_dataFolder));
    }
    return *m_url;
}

QImage SampleDragView::icon()
{
    if (!m_icon.isNull()) {
        return m_icon;
    }
    const QString path = fileURL().toLocalFile();
    // The box is in device pixels: at a ratio of 2 the 80 by 80 icon area (96 less 8 on each side)
    // asks for 160 by 160.
    const QSize box = iconRect().size() * devicePixelRatioF();
    // What a file manager shows for a picture: its thumbnail, else the icon
    // of its type.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size comes from the header, so the picture can be scaled while it is decoded: 1600 by
    // 1066 in an 80-pixel box becomes 80 by 53. It is the size before any rotation, which does not
    // matter in a square box.
    const QSize full = reader.size();
    if (full.isValid()) {
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
    }
    QImage thumbnail = reader.read();
    if (!thumbnail.isNull()) {
        m_icon = thumbnail;
    } else {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
        const QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (!themed.isNull()) {
            m_icon = themed.pixmap(box).toImage();
        }
    }
    return m_icon;
}

void SampleDragView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = iconRect();
    const QImage picture = icon();
    if (picture.isNull()) {
        ui::Symbols::paint(painter, QStringLiteral("photo"), box, palette().color(QPalette::WindowText), 40);
        return;
    }
    // Only the proportions count here, because the next line scales the size up or down to the
    // largest fit in the box.
    QSizeF size = picture.size() / picture.devicePixelRatio() / devicePixelRatioF();
    size.scale(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    // A thumbnail sits on a thin white frame, as file managers draw them.
    painter.fillPath(ui::roundedShape(target.adjusted(-2, -2, 2, 2), 4), ui::Palette::withOpacity(Qt::white, 0.9));
    painter.drawImage(target, picture);
}

QDrag *SampleDragView::makeDrag()
{
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    data->setUrls({ fileURL() });
    drag->setMimeData(data);
    const QImage picture = icon();
    if (!picture.isNull()) {
        const QPixmap pixmap = QPixmap::fromImage(picture.scaled(iconRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        drag->setPixmap(pixmap);
        // The pointer holds the picture at its centre.
        drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    }
    return drag;
}

void SampleDragView::mousePressEvent(QMouseEvent *event)
{
    // A press alone does nothing; the drag starts with the first move.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SampleDragView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // Cleared before exec(), which blocks until the drag ends and may swallow the button's
    // release; a later move must not start a second drag without a new press.
    m_pressed = false;
    makeDrag()->exec(dropActions, Qt::CopyAction);
}

} // namespace ostrel::settings
