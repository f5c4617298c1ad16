#include "drawnglyphs.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include <poppler-qt6.h>

namespace ostrel::pdf {
namespace {

// Keeps the place of every glyph drawn through it and draws nothing. Every
// drawing call is overridden, so none falls back to a pixmap (not allowed off
// the main thread) or to painting a path.
class GlyphRecorder final : public QPaintEngine {
public:
    GlyphRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    QList<QPointF> origins;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform) {
            m_transform = state.transform();
        }
    }

    // Poppler's painter backend draws one glyph per call, at its pen position.
    void drawTextItem(const QPointF &position, const QTextItem &) override
    {
        origins.append(m_transform.map(position));
    }

    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { }
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override { }
    void drawPath(const QPainterPath &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override { }
    void drawRects(const QRectF *, int) override { }
    void drawRects(const QRect *, int) override { }
    void drawLines(const QLineF *, int) override { }
    void drawLines(const QLine *, int) override { }
    void drawEllipse(const QRectF &) override { }
    void drawEllipse(const QRect &) override { }
    void drawPoints(const QPointF *, int) override { }
    void drawPoints(const QPoint *, int) override { }

private:
    QTransform m_transform;
};

// A page-sized device at 72 dots per inch, so device coordinates are page
// points.
class GlyphDevice final : public QPaintDevice {
public:
    explicit GlyphDevice(QSizeF points)
        : m_size(std::max(1, int(std::ceil(points.width()))), std::max(1, int(std::ceil(points.height()))))
    {
    }

    GlyphRecorder recorder;

    QPaintEngine *paintEngine() const override { return const_cast<GlyphRecorder *>(&recorder); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return int(std::lround(m_size.width() * 25.4 / 72));
        case PdmHeightMM:
            return int(std::lround(m_size.height() * 25.4 / 72));
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
};

} // namespace

QList<QPointF> DrawnGlyphs::of(Poppler::Document &document, const Poppler::Page &page)
{
    const Poppler::Document::RenderBackend previous = document.renderBackend();
    document.setRenderBackend(Poppler::Document::QPainterBackend);
    GlyphDevice device(page.pageSizeF());
    {
        QPainter painter(&device);
        page.renderToPainter(&painter);
    }
    document.setRenderBackend(previous);
    return std::move(device.recorder.origins);
}

} // namespace ostrel::pdf
