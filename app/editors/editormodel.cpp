/*
 * Keeps the state of one picture editor: the tool settings, the drag in progress and the marks
 * made so far. The drag setters collect points, draftRect() and draftShape() turn them into a
 * preview, and commitDrag() makes a lasting mark of them and clears the drag; undo() takes marks
 * off and options() writes them out for the action. The kind given at construction decides which
 * marks count. Separate signals announce changes of tools, drag and marks. Points and rectangles
 * are in fractions of the picture, not pixels.
 */
#include "editormodel.h"

#include "foundation/posixformat.h"
#include "localisation/l10n.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ostrel::editors {

using actions::EditorKind;
using imageedit::Annotation;
using imageedit::NormalizedRect;

namespace {

struct ToolEntry {
    EditorModel::Tool tool;
    const char16_t *name;
    Annotation::Kind kind;
};

constexpr ToolEntry toolTable[] = {
    { EditorModel::Tool::rect, u"rect", Annotation::Kind::rect },
    { EditorModel::Tool::ellipse, u"ellipse", Annotation::Kind::ellipse },
    { EditorModel::Tool::arrow, u"arrow", Annotation::Kind::arrow },
    { EditorModel::Tool::pen, u"pen", Annotation::Kind::pen },
    { EditorModel::Tool::highlight, u"highlight", Annotation::Kind::highlight },
    { EditorModel::Tool::text, u"text", Annotation::Kind::text },
};

// Every tool needs a row in the table: the search result is dereferenced directly.
const ToolEntry &entryOf(EditorModel::Tool tool)
{
    return *std::find_if(std::begin(toolTable), std::end(toolTable), [tool](const ToolEntry &entry) {
        return entry.tool == tool;
    });
}

QList<double> pair(QPointF point)
{
    return { point.x(), point.y() };
}

} // namespace

QList<EditorModel::Tool> EditorModel::allTools()
{
    QList<Tool> tools;
    for (const ToolEntry &entry : toolTable) {
        tools.append(entry.tool);
    }
    return tools;
}

QString EditorModel::rawValue(Tool tool)
{
    return QString::fromUtf16(entryOf(tool).name);
}

Annotation::Kind EditorModel::annotationKind(Tool tool)
{
    return entryOf(tool).kind;
}

// An empty source size means the picture's own. It is read from m_image, as the parameter has been
// moved away by then, so m_image has to be declared before m_sourceSize.
EditorModel::EditorModel(
    EditorKind kind, QImage image, int count, QString title, QString symbol, QSize sourceSize, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_image(std::move(image))
    , m_sourceSize(sourceSize.isEmpty() ? m_image.size() : sourceSize)
    , m_count(count)
    , m_title(std::move(title))
    , m_symbol(std::move(symbol))
    , m_text(kind == EditorKind::annotate ? localisation::L10n::text(u"editor.text.default") : QString())
{
}

EditorModel::~EditorModel() = default;

void EditorModel::setAspect(std::optional<double> aspect)
{
    if (m_aspect == aspect) {
        return;
    }
    m_aspect = aspect;
    Q_EMIT toolsChanged();
    // What Apply writes is what the picker shows: the chosen ratio.
    if (m_kind == EditorKind::crop && m_aspect && m_crop) {
        if (const auto reshaped = reshapedCrop(*m_crop, *m_aspect); reshaped && reshaped != m_crop) {
            m_crop = reshaped;
            Q_EMIT marksChanged();
        }
    }
}

void EditorModel::setPixelate(bool pixelate)
{
    if (m_pixelate != pixelate) {
        m_pixelate = pixelate;
        Q_EMIT toolsChanged();
    }
}

void EditorModel::setTool(Tool tool)
{
    if (m_tool != tool) {
        m_tool = tool;
        Q_EMIT toolsChanged();
    }
}

void EditorModel::setColor(const QString &color)
{
    if (m_color != color) {
        m_color = color;
        Q_EMIT toolsChanged();
    }
}

void EditorModel::setWidth(double width)
{
    if (m_width != width) {
        m_width = width;
        Q_EMIT toolsChanged();
    }
}

void EditorModel::setText(const QString &text)
{
    if (m_text != text) {
        m_text = text;
        Q_EMIT toolsChanged();
    }
}

// Unlike the tool setters, the drag setters signal on every call, even for the same point.
void EditorModel::setDragStart(std::optional<QPointF> point)
{
    m_dragStart = point;
    Q_EMIT dragChanged();
}

void EditorModel::setDragNow(std::optional<QPointF> point)
{
    m_dragNow = point;
    Q_EMIT dragChanged();
}

void EditorModel::appendPenPoint(QPointF point)
{
    m_penPoints.append(point);
    Q_EMIT dragChanged();
}

bool EditorModel::hasMarks() const
{
    switch (m_kind) {
    case EditorKind::crop:
        return m_crop.has_value();
    case EditorKind::redact:
        return !m_redactions.isEmpty();
    case EditorKind::annotate:
        return !m_shapes.isEmpty();
    case EditorKind::sign:
        return false;
    }
    return false;
}

// The drag began at a, which stays a corner; b is the free end. With a ratio set, the side that is
// too long is cut, so the result stays within the drag. Aspect 1 on a 2000 × 1000 picture gives r
// = 0.5; a drag of 0.4 × 0.4 has ratio 1, so w becomes 0.2, which makes 400 × 400 pixels.
std::optional<NormalizedRect> EditorModel::dragRect(QPointF a, QPointF b) const
{
    double w = std::abs(b.x() - a.x());
    double h = std::abs(b.y() - a.y());
    if (m_kind == EditorKind::crop && m_aspect && m_image.width() > 0 && m_image.height() > 0) {
        // The ratio in normalised units that makes `aspect` in pixels.
        const double r = *m_aspect * double(m_image.height()) / double(m_image.width());
        // The floor under h keeps a flat drag from dividing by zero.
        if (w / std::max(h, 0.0001) > r) {
            w = r * h;
        } else {
            h = w / r;
        }
    }
    if (!(w > minimumRectSide) || !(h > minimumRectSide)) {
        return std::nullopt;
    }
    // A drag to the left or up grows away from the start: from 0.8 leftwards with w = 0.2, x is
    // 0.6.
    const double x = a.x() <= b.x() ? a.x() : a.x() - w;
    const double y = a.y() <= b.y() ? a.y() : a.y() - h;
    // Clamped as a rectangle read back from its text would be.
    return NormalizedRect::clamped(x, y, w, h);
}

std::optional<NormalizedRect> EditorModel::reshapedCrop(const NormalizedRect &rect, double aspect) const
{
    if (m_image.width() <= 0 || m_image.height() <= 0 || !(aspect > 0)) {
        return std::nullopt;
    }
    // The ratio in normalised units that makes `aspect` in pixels; w × h
    // keeps the area.
    const double r = aspect * double(m_image.height()) / double(m_image.width());
    // A 0.4 × 0.4 crop has area 0.16; with r = 0.5, w is the root of 0.08, about 0.283, and h the
    // root of 0.32, about 0.566.
    const double area = rect.w * rect.h;
    double w = std::sqrt(area * r);
    double h = std::sqrt(area / r);
    // No larger than the picture.
    const double shrink = std::min({ 1.0, 1.0 / w, 1.0 / h });
    // One factor shrinks both sides, so the ratio holds. The second limit takes off rounding above
    // 1, as clamp() below needs 1 - w and 1 - h not to be negative.
    w = std::min(w * shrink, 1.0);
    h = std::min(h * shrink, 1.0);
    if (!(w > minimumRectSide) || !(h > minimumRectSide)) {
        return std::nullopt;
    }
    // The centre stays where it was unless the new shape would leave the picture; then it is
    // pushed in to the edge.
    const double x = std::clamp(rect.x + rect.w / 2 - w / 2, 0.0, 1.0 - w);
    const double y = std::clamp(rect.y + rect.h / 2 - h / 2, 0.0, 1.0 - h);
    return NormalizedRect::clamped(x, y, w, h);
}

std::optional<NormalizedRect> EditorModel::draftRect() const
{
    if (!m_dragStart || !m_dragNow || m_kind == EditorKind::annotate) {
        return std::nullopt;
    }
    // The same call as in commitDrag(), so the preview matches what is stored.
    return dragRect(*m_dragStart, *m_dragNow);
}

std::optional<Annotation> EditorModel::draftShape() const
{
    if (m_kind != EditorKind::annotate || !m_dragStart || !m_dragNow || m_tool == Tool::text) {
        return std::nullopt;
    }
    if (m_tool == Tool::pen) {
        QList<QList<double>> points;
        for (const QPointF &point : m_penPoints) {
            points.append(pair(point));
        }
        return newShape(Annotation::Kind::pen, points);
    }
    return newShape(annotationKind(m_tool), { pair(*m_dragStart), pair(*m_dragNow) });
}

// Takes the colour and width of this moment, so later tool changes leave shapes already made as
// they are.
Annotation EditorModel::newShape(Annotation::Kind kind, QList<QList<double>> points) const
{
    Annotation shape;
    shape.kind = kind;
    shape.points = std::move(points);
    shape.color = m_color;
    shape.width = m_width;
    return shape;
}

void EditorModel::commitDrag()
{
    if (!m_dragStart) {
        endDrag();
        return;
    }
    const QPointF start = *m_dragStart;
    // A press without a move ends where it began: too small for a rectangle, yet enough to place
    // text.
    const QPointF end = m_dragNow.value_or(start);
    switch (m_kind) {
    case EditorKind::crop:
        if (const auto rect = dragRect(start, end)) {
            // A new crop replaces the last, while redactions and shapes pile up; a drag too small
            // for a rectangle leaves the old crop.
            m_crop = rect;
            Q_EMIT marksChanged();
        }
        break;
    case EditorKind::redact:
        if (const auto rect = dragRect(start, end)) {
            m_redactions.append(*rect);
            Q_EMIT marksChanged();
        }
        break;
    case EditorKind::annotate:
        if (m_tool == Tool::text) {
            // Spaces and tabs around the words go; line breaks stay.
            const QString words = foundation::trimmedBlanks(m_text).toString();
            if (!words.isEmpty()) {
                Annotation shape = newShape(Annotation::Kind::text, { pair(end) });
                shape.text = words;
                m_shapes.append(shape);
                Q_EMIT marksChanged();
            }
        } else if (m_tool == Tool::pen) {
            if (m_penPoints.size() >= 2) {
                m_shapes.append(*draftShape());
                Q_EMIT marksChanged();
            }
        } else if (std::hypot(end.x() - start.x(), end.y() - start.y()) > minimumShapeDistance) {
            // The distance between the ends is tested, not each side, so a level or upright arrow
            // passes.
            m_shapes.append(newShape(annotationKind(m_tool), { pair(start), pair(end) }));
            Q_EMIT marksChanged();
        }
        break;
    case EditorKind::sign:
        break;
    }
    // Comes last, as the pen shape above is built from the points this clears.
    endDrag();
}

void EditorModel::endDrag()
{
    m_dragStart.reset();
    m_dragNow.reset();
    m_penPoints.clear();
    Q_EMIT dragChanged();
}

// Takes off the newest mark. For a crop there is just one, so undo removes it and does not bring
// back an earlier one.
void EditorModel::undo()
{
    switch (m_kind) {
    case EditorKind::crop:
        if (m_crop) {
            m_crop.reset();
            Q_EMIT marksChanged();
        }
        break;
    case EditorKind::redact:
        if (!m_redactions.isEmpty()) {
            m_redactions.removeLast();
            Q_EMIT marksChanged();
        }
        break;
    case EditorKind::annotate:
        if (!m_shapes.isEmpty()) {
            m_shapes.removeLast();
            Q_EMIT marksChanged();
        }
        break;
    case EditorKind::sign:
        break;
    }
}

actions::ActionOptions EditorModel::options() const
{
    actions::ActionOptions options;
    switch (m_kind) {
    case EditorKind::crop:
        options.insert(QStringLiteral("rect"), m_crop ? m_crop->string() : QString());
        break;
    case EditorKind::redact: {
        QStringList rects;
        for (const NormalizedRect &rect : m_redactions) {
            rects.append(rect.string());
        }
        // The rectangles go into one text with semicolons between; the style is written even when
        // there are none.
        options.insert(QStringLiteral("rects"), rects.join(u';'));
        options.insert(QStringLiteral("style"), m_pixelate ? QStringLiteral("pixelate") : QStringLiteral("black"));
        break;
    }
    case EditorKind::annotate:
        options.insert(QStringLiteral("shapes"), QString::fromUtf8(Annotation::encodeList(m_shapes)));
        break;
    case EditorKind::sign:
        break;
    }
    return options;
}

} // namespace ostrel::editors
