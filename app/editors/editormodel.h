#pragma once

#include "actions/actionmode.h"
#include "actions/optionfield.h"
#include "imageedit/annotation.h"
#include "imageedit/normalizedrect.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>

namespace ostrel::editors {

// The state behind the crop, redact and annotate editor: the preview
// picture, the marks drawn so far, the tool settings and the drag in
// progress. The view reports drags in normalised picture coordinates (x from
// the left edge, 0, to the right edge, 1; y from the top, 0, to the bottom,
// 1, on the picture as shown, upright); the model turns a finished drag into
// a mark, undoes the last one and writes the options the action receives.
// It knows no window or screen pixel and never touches a file. Lives as long
// as its editor window; main thread only.
class EditorModel final : public QObject {
    Q_OBJECT

public:
    // The annotation tools, in the order the picker shows them.
    enum class Tool { rect, ellipse, arrow, pen, highlight, text };
    static QList<Tool> allTools();
    // The tool's name ("rect" … "text").
    static QString rawValue(Tool tool);
    // The kind of mark the tool makes.
    static imageedit::Annotation::Kind annotationKind(Tool tool);

    static inline const QString defaultColour = QStringLiteral("#E53935");
    static constexpr double defaultWidth = 0.008;
    // A drag narrower or lower than this makes no rectangle.
    static constexpr double minimumRectSide = 0.005;
    // A shape drag shorter than this makes no mark.
    static constexpr double minimumShapeDistance = 0.01;

    // `image` is the preview (upright, at most 2400 pixels on its longer
    // side), `count` the number of files the run will process, `sourceSize`
    // the first file's own upright size in pixels (empty: the preview's).
    // Never made for the signing editor.
    EditorModel(actions::EditorKind kind,
        QImage image,
        int count,
        QString title,
        QString symbol,
        QSize sourceSize = {},
        QObject *parent = nullptr);
    ~EditorModel() override;

    actions::EditorKind kind() const { return m_kind; }
    const QImage &image() const { return m_image; }
    // The pixels of the picture the preview shows, which the action works on.
    QSize sourceSize() const { return m_sourceSize; }
    int count() const { return m_count; }
    const QString &title() const { return m_title; }
    const QString &symbol() const { return m_symbol; }

    // Marks.
    const std::optional<imageedit::NormalizedRect> &crop() const { return m_crop; }
    const QList<imageedit::NormalizedRect> &redactions() const { return m_redactions; }
    const QList<imageedit::Annotation> &shapes() const { return m_shapes; }

    // Tool settings. Only the ratio and the redaction style touch what is
    // drawn already.
    // The width-to-height ratio of crop drags in picture pixels; none is
    // free. A ratio also reshapes the crop rectangle drawn already
    // (reshapedCrop).
    const std::optional<double> &aspect() const { return m_aspect; }
    void setAspect(std::optional<double> aspect);
    // How every box of the picture is hidden: the run takes one style for
    // all of them, so a change restyles the boxes drawn already.
    bool pixelate() const { return m_pixelate; }
    void setPixelate(bool pixelate);
    Tool tool() const { return m_tool; }
    void setTool(Tool tool);
    // "#" and six hexadecimal digits.
    const QString &color() const { return m_color; }
    void setColor(const QString &color);
    // A fraction of the picture's shorter side.
    double width() const { return m_width; }
    void setWidth(double width);
    const QString &text() const { return m_text; }
    void setText(const QString &text);

    // The drag in progress (normalised points).
    const std::optional<QPointF> &dragStart() const { return m_dragStart; }
    void setDragStart(std::optional<QPointF> point);
    const std::optional<QPointF> &dragNow() const { return m_dragNow; }
    void setDragNow(std::optional<QPointF> point);
    const QList<QPointF> &penPoints() const { return m_penPoints; }
    void appendPenPoint(QPointF point);

    // Whether there is anything to apply: a crop rectangle, a redaction or a
    // shape, by kind.
    bool hasMarks() const;
    // The rectangle spanned from `a` to `b`: for crop with a ratio the
    // largest box of that ratio inside the dragged one, growing from `a`
    // towards `b`; none when it is 0.005 or less across either way.
    std::optional<imageedit::NormalizedRect> dragRect(QPointF a, QPointF b) const;
    // `rect` in the ratio `aspect` (in picture pixels): the same area, as
    // far as the picture holds it, about the same centre, moved inside the
    // picture where it would stand out of it. None when it would be 0.005
    // or less across either way.
    std::optional<imageedit::NormalizedRect> reshapedCrop(const imageedit::NormalizedRect &rect, double aspect) const;
    // The crop or redaction rectangle being dragged, drawn live; none for
    // annotate and while idle.
    std::optional<imageedit::NormalizedRect> draftRect() const;
    // The drag in progress as a mark (annotate, any tool but text), drawn
    // live, without the minimum size of a finished mark; none while idle.
    std::optional<imageedit::Annotation> draftShape() const;

    // Turns the drag into a mark (when it makes one) and ends it.
    void commitDrag();
    // Ends the drag without a mark.
    void endDrag();
    // Removes the last mark: the crop rectangle, the last redaction or the
    // last shape. Nothing happens when there is none.
    void undo();

    // The options of the current marks: crop "rect"; redact "rects" and
    // "style"; annotate "shapes". Each kind gives exactly its keys.
    actions::ActionOptions options() const;

Q_SIGNALS:
    // The crop rectangle, the redactions or the shapes changed (and so
    // perhaps hasMarks).
    void marksChanged();
    // A tool setting changed.
    void toolsChanged();
    // The drag in progress moved, began or ended.
    void dragChanged();

private:
    imageedit::Annotation newShape(imageedit::Annotation::Kind kind, QList<QList<double>> points) const;

    const actions::EditorKind m_kind;
    const QImage m_image;
    const QSize m_sourceSize;
    const int m_count;
    const QString m_title;
    const QString m_symbol;

    std::optional<imageedit::NormalizedRect> m_crop;
    std::optional<double> m_aspect;
    QList<imageedit::NormalizedRect> m_redactions;
    bool m_pixelate = false;
    QList<imageedit::Annotation> m_shapes;
    Tool m_tool = Tool::arrow;
    QString m_color = defaultColour;
    double m_width = defaultWidth;
    QString m_text;
    std::optional<QPointF> m_dragStart;
    std::optional<QPointF> m_dragNow;
    QList<QPointF> m_penPoints;
};

} // namespace ostrel::editors
