#pragma once

#include <QFont>
#include <QList>
#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <climits>

namespace ostrel::test {

// A paint device that keeps the texts a painter is asked to write, run by
// run, with where each run starts, and draws nothing else: what a widget
// says and where, whatever its pixels.
class TextRecorder final : public QPaintDevice {
public:
    struct Run {
        QPointF at;
        QString given; // as the painter was given it
        QString text; // in the order its letters stand on the screen, without direction marks
        QFont font; // as it was drawn in
    };

    explicit TextRecorder(QSize size = QSize(2000, 200))
        : m_size(size)
        , m_engine(*this)
    {
    }
    ~TextRecorder() override = default;

    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&m_engine); }

    // Every run as the painter was given it, in the order drawn.
    QStringList texts() const
    {
        QStringList given;
        for (const Run &run : runs) {
            given.append(run.given);
        }
        return given;
    }

    // The runs inside `area`, from left to right, as one text.
    QString textIn(const QRect &area) const
    {
        QList<Run> inside;
        for (const Run &run : runs) {
            if (area.contains(run.at.toPoint())) {
                inside.append(run);
            }
        }
        std::sort(inside.begin(), inside.end(), [](const Run &a, const Run &b) { return a.at.x() < b.at.x(); });
        QString text;
        for (const Run &run : std::as_const(inside)) {
            text += run.text;
        }
        return text;
    }

    // The runs as lines from the top down (runs that start at one height
    // make a line), each from left to right as one text.
    QStringList lines() const
    {
        QMap<int, QList<Run>> rows;
        for (const Run &run : runs) {
            rows[qRound(run.at.y())].append(run);
        }
        QStringList texts;
        for (QList<Run> &row : rows) {
            std::sort(row.begin(), row.end(), [](const Run &a, const Run &b) { return a.at.x() < b.at.x(); });
            QString text;
            for (const Run &run : std::as_const(row)) {
                text += run.text;
            }
            texts.append(text);
        }
        return texts;
    }

    QList<Run> runs;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(TextRecorder &owner)
            : QPaintEngine(AllFeatures)
            , m_owner(owner)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // Shapes and pictures leave nothing to keep.
        void updateState(const QPaintEngineState &) override { }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { }
        void drawPath(const QPainterPath &) override { }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override { }
        void drawPoints(const QPointF *, int) override { }
        void drawPoints(const QPoint *, int) override { }
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            // Marks that steer the order (isolates, embeddings) draw nothing.
            QString text = item.text();
            text.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
            if (item.renderFlags() & QTextItem::RightToLeft) {
                std::reverse(text.begin(), text.end());
            }
            m_owner.runs.append({ painter()->transform().map(at), item.text(), text, item.font() });
        }
        Type type() const override { return User; }

    private:
        TextRecorder &m_owner;
    };

    QSize m_size;
    Engine m_engine;
};

} // namespace ostrel::test
