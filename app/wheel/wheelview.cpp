/*
 * Paints the wheel from the model's state: an optional opaque ground, the glass disc, the petals
 * and the centre disc, back to front. Model signals retarget tweens for bloom, hover and caption,
 * a 16 ms timer asks for repaints while one of them runs or the pulse beats, and each paint reads
 * the tweens at now(). Shapes and texts are drawn once into images kept in two caches, faces and
 * layers, so a frame mostly places, scales and fades finished images. The motion level is read at
 * the moment a bloom, hover or phase signal arrives, so it has to be set in the model before those
 * fields change. The static helpers give the same outline and title layout the painting uses, for
 * callers that need them without a paint.
 */
#include "wheelview.h"

#include "wheelaccessible.h"

#include "localisation/l10n.h"
#include "ui/fonts.h"
#include "ui/glassorb.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/symbols.h"
#include "ui/visualeffectblur.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ostrel::wheelui {

namespace {

using Level = WheelModel::Level;
using Curve = Tween::Curve;
using localisation::L10n;
using ui::Palette;

constexpr double petalSpacing = 5; // between symbol and title
constexpr double captionSpacing = 3; // between the centre disc's two lines
constexpr double centrePadding = 10;
constexpr double pulseSeconds = 2.4;
constexpr double pulseGrowth = 1.32;
constexpr double hoverScale = 1.08; // a petal under the pointer
// Beyond these the caches start again empty.
constexpr qsizetype faceCacheLimit = 256;
constexpr qsizetype layerCacheLimit = 512;
// How many petals preparing draws ahead, on each ring size.
constexpr qsizetype preparedPetalLimit = 12;

// A spring can carry a tween past 0 or 1. Positions and scales use the raw value and so keep the
// bounce, while opacities go through here first.
double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

bool isArabic()
{
    // Asked anew at each use, so a change of language takes effect at the next paint. The face
    // caches carry the answer in their keys for the same reason.
    return L10n::uiLanguageCode() == u"ar";
}

// A rounded rectangle that starts at the middle of its top edge and runs
// clockwise, so that a trimmed stroke grows clockwise from the top.
QPainterPath clockwiseFromTop(const QRectF &r, qreal radius)
{
    // QPainterPath counts angles counterclockwise from three o'clock, so each corner starts at its
    // own angle and sweeps by -90 to go clockwise.
    const qreal d = 2 * radius;
    QPainterPath path;
    path.moveTo(r.center().x(), r.top());
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
    path.lineTo(r.right(), r.bottom() - radius);
    path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
    path.lineTo(r.left() + radius, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 270, -90);
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
    path.closeSubpath();
    return path;
}

// Lays `text` out in `width` on as few lines as it fits, up to `maxLines`,
// at its full size; on the last line the font may shrink down to `minScale`
// of its size; what still does not fit is elided.
struct FittedText {
    // The size the text was finally set at, which may be smaller than the one asked for.
    QFont font;
    QStringList lines;
    qreal lineHeight = 0;
    qreal height() const { return lineHeight * qreal(lines.size()); }
};

// Tries one more line per round of the outer loop. Before the last round the floor is 1.0, so only
// the full size is tried; in the last round the size falls in steps of 0.05. For a 19 px font, one
// line and a minScale of 0.6, the sizes tried are 19, 18, 17 and so on down to 11 px.
FittedText fit(const QString &text, QFont font, qreal width, int maxLines, qreal minScale)
{
    // The font has to be sized in pixels: pixelSize() is -1 for a font set in points, and each
    // size tried below would then end up at 1 px.
    const qreal base = font.pixelSize();
    for (int allowed = 1;; ++allowed) {
        const bool last = allowed >= maxLines;
        const qreal floor = last ? minScale : 1.0;
        for (qreal scale = 1.0;; scale = std::max(floor, scale - 0.05)) {
            // Rounded to whole pixels, and kept at 1 or more because QFont refuses a size of zero.
            font.setPixelSize(std::max(1, int(std::lround(base * scale))));
            QTextLayout layout(text, font);
            QTextOption option;
            // With one line allowed nothing wraps, so text that is too long shows as a natural
            // width beyond `width`. With more lines it breaks between words only, and a single
            // word wider than the line is found by the same width test.
            option.setWrapMode(allowed > 1 ? QTextOption::WordWrap : QTextOption::NoWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            QStringList lines;
            qsizetype consumed = 0;
            bool overflow = false;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                // The layout still has text after the last allowed line. That extra line is not
                // kept, and `consumed` stays at the start of the last line that is.
                if (lines.size() == allowed) {
                    overflow = true;
                    break;
                }
                // Half a pixel of tolerance, so that fractional text widths do not push a line
                // that fits into a smaller size or another line.
                overflow = overflow || line.naturalTextWidth() > width + 0.5;
                lines << text.mid(line.textStart(), line.textLength()).trimmed();
                // The start of this line, not its end: when the text has to be cut, the last kept
                // line is made again from here with all that follows it.
                consumed = line.textStart();
            }
            layout.endLayout();
            // Ends either with text that fits or, in the last round at the smallest size, with
            // text that does not. The second case is reached in the end for any input, so the
            // outer loop stops.
            if (!overflow || (last && scale <= floor)) {
                const QFontMetricsF metrics(font);
                if (overflow && !lines.isEmpty()) {
                    // What does not fit at the smallest size is elided; the
                    // cut line is measured again (Arabic letters change form
                    // where a word is cut) until it fits.
                    const QString rest = text.mid(consumed).trimmed();
                    // Starts with the whole width and gives up one pixel at a time until the
                    // finished string, ellipsis included, measures no wider than `width`.
                    for (qreal room = width; room > 0; room -= 1) {
                        lines.last() = metrics.elidedText(rest, Qt::ElideRight, room);
                        if (metrics.horizontalAdvance(lines.last()) <= width) {
                            break;
                        }
                    }
                }
                FittedText result;
                result.font = font;
                result.lines = lines;
                result.lineHeight = metrics.height();
                return result;
            }
            if (scale <= floor) {
                break;
            }
        }
    }
}

// A petal's title keeps this far in from each side of the petal, and this
// far from its rounded corners.
constexpr double titleInset = 7;
constexpr double titleClearance = 2;

// The one size every petal title of a wheel is set in, in pixels: the size
// its smallest petals take. Latin capitals at 9 or 10 px (bold, tracked);
// Arabic letters, which read smaller at the same size, at 11 or 12 px.
int titleSizeFor(double smallestDiameter, bool arabic)
{
    if (arabic) {
        return smallestDiameter < 80 ? 11 : 12;
    }
    return smallestDiameter < 80 ? 9 : 10;
}

// The result is 0 for a layout without slots, which titleSizeFor treats like small petals.
double smallestDiameter(const wheel::WheelGeometry &geometry)
{
    double smallest = 0;
    for (const wheel::WheelGeometry::Slot &slot : geometry.slots()) {
        // Zero stands for "none seen yet"; without that test the minimum would stay at 0.
        smallest = smallest > 0 ? std::min(smallest, slot.diameter) : slot.diameter;
    }
    return smallest;
}

// The width a line of a title may take in a petal `diameter` across, from
// `top` to `bottom` of the petal's square: titleInset in from the sides,
// and titleClearance in from the rounded corners wherever the line reaches
// into them.
qreal lineRoom(double diameter, qreal top, qreal bottom)
{
    // The corner radius of the petal's square after titleClearance is taken off each side.
    // `intrusion` gives how far that smaller corner reaches inwards at height y. With r 20 and y
    // 6, y lies 16 into the top corner, which takes 20 - sqrt(400 - 256) = 8.
    const qreal r = wheel::WheelGeometry::cornerRatio * diameter - titleClearance;
    const auto intrusion = [&](qreal y) {
        const qreal into = std::max({ titleClearance + r - y, y - (diameter - titleClearance - r), qreal(0) });
        return into > 0 ? r - std::sqrt(std::max(qreal(0), r * r - std::min(into, r) * std::min(into, r))) : qreal(0);
    };
    // The line is as narrow as its worse edge needs. An intrusion of 8 gives 2 + 8 = 10 a side, so
    // a petal 100 across leaves 80; an intrusion of 4 gives 6, and titleInset wins with 7, leaving
    // 86.
    const qreal side = std::max<qreal>(titleInset, titleClearance + std::max(intrusion(top), intrusion(bottom)));
    return diameter - 2 * side;
}

// Where a petal's face puts its symbol and its title, in the petal's square
// (`diameter` wide, its top-left corner at the origin): the two stacked,
// centred.
struct FaceLayout {
    FittedText title;
    // The size handed to the symbol painter; the square it is painted in is `symbol`, whose side
    // Symbols::side derives from it.
    qreal symbolSize = 0;
    QRectF symbol;
    qreal titleTop = 0;
};

// A petal's title at the wheel's one size, never shrunk: on one line when
// it fits, else on two (broken between words, set closer than the font's
// own line spacing, which keeps room for marks far above and below), else
// cut with an ellipsis. The petal's tool tip, its accessible name and the
// centre disc while the pointer is on it name a title whole.
FaceLayout petalFaceLayout(const QString &title, double diameter, int pixelSize, bool arabic)
{
    // Painting and petalTitle both take their layout from here, so the boxes petalTitle reports
    // match the title that is drawn.
    QFont font = ui::systemFont(pixelSize, QFont::Bold);
    // Arabic letters join within a word, and extra tracking would pull the joins apart.
    font.setLetterSpacing(QFont::AbsoluteSpacing, arabic ? 0 : 0.7);
    const QString text = title.toUpper();
    const qreal symbolSize = 0.27 * diameter;
    const qreal iconSide = ui::Symbols::side(symbolSize);
    // Centres the symbol, the gap and the title as one block, using the height of the fitted text.
    // The line height must therefore be final before this is called.
    const auto placed = [&](const FittedText &fitted, qreal spacing) {
        FaceLayout layout;
        layout.title = fitted;
        layout.symbolSize = symbolSize;
        const qreal top = (diameter - (iconSide + spacing + fitted.height())) / 2;
        layout.symbol = QRectF((diameter - iconSide) / 2, top, iconSide, iconSide);
        layout.titleTop = top + iconSide + spacing;
        return layout;
    };

    // One line, 5 px under the symbol.
    const qreal oneHeight = QFontMetricsF(font).height();
    // The room for a line depends on how high it sits in the petal, so its place is worked out
    // before the text is fitted. The sum has to match the one in `placed`, or the width would be
    // measured for another height than the one drawn.
    const qreal oneTop = (diameter - (iconSide + petalSpacing + oneHeight)) / 2 + iconSide + petalSpacing;
    const FittedText one = fit(text, font, lineRoom(diameter, oneTop, oneTop + oneHeight), 1, 1.0);
    // With a minScale of 1.0 nothing shrinks, so a line equal to the text is whole. A cut title
    // differs by its ellipsis. One with outer spaces differs too, since fit trims its lines, but
    // it comes back to this same line through the branch for fewer than two lines.
    if (one.lines.size() == 1 && one.lines.first() == text) {
        return placed(one, petalSpacing);
    }
    // Two lines, 3 px under the symbol.
    constexpr qreal twoSpacing = 3;
    // Rounded up to whole pixels: a 9 px Latin title gives 10.8 and so 11 px a line, a 12 px
    // Arabic one 15.6 and so 16 px.
    const qreal lineHeight = std::ceil(pixelSize * (arabic ? 1.3 : 1.2));
    const qreal twoTop = (diameter - (iconSide + twoSpacing + 2 * lineHeight)) / 2 + iconSide + twoSpacing;
    // fit knows a single width for all lines, so both take the narrower of the two rooms. Usually
    // that is the lower line, which is closer to the bottom corners.
    const qreal room = std::min(lineRoom(diameter, twoTop, twoTop + lineHeight),
        lineRoom(diameter, twoTop + lineHeight, twoTop + 2 * lineHeight));
    FittedText two = fit(text, font, room, 2, 1.0);
    if (two.lines.size() < 2) {
        // One word too long for any line: cut on the one line.
        return placed(one, petalSpacing);
    }
    // Replaces the font's own height that fit filled in. The room above was measured for this
    // tighter height, and `placed` centres by it.
    two.lineHeight = lineHeight;
    return placed(two, twoSpacing);
}

// Lines run from x 0 to `width` in the painter's own coordinates, so a caller that wants them
// inset translates first.
void drawLines(QPainter &painter, const FittedText &text, qreal top, qreal width, Qt::LayoutDirection direction)
{
    painter.setFont(text.font);
    qreal y = top;
    for (const QString &line : text.lines) {
        QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
        option.setTextDirection(direction);
        // The lines were broken by fit already; wrapping again here could split one that is wider
        // by a fraction and push its end out of the box.
        option.setWrapMode(QTextOption::NoWrap);
        painter.drawText(QRectF(0, y, width, text.lineHeight), line, option);
        y += text.lineHeight;
    }
}

// Gives drawn white content its soft dark halo (black at 0.35, radius 1.5).
QImage withHalo(const QImage &content)
{
    // The copy shares its pixels with `content` until the painter opens on it and detaches it, so
    // the original stays white.
    QImage shadow = content;
    {
        QPainter painter(&shadow);
        // SourceIn keeps the alpha already there and replaces the colour, which turns the white
        // drawing into a black silhouette of the same shape.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), content.deviceIndependentSize()), QColor(0, 0, 0, 255));
    }
    // The painter above has to be closed by now, hence its own scope: the blur works on the
    // image's pixels directly.
    SoftShadow::blur(shadow, 1.5);
    QImage result(content.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(content.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(0.35);
    painter.drawImage(QPointF(0, 0), shadow);
    painter.setOpacity(1);
    painter.drawImage(QPointF(0, 0), content);
    return result;
}

QImage blankImage(qreal side, qreal scale)
{
    const int pixels = int(std::ceil(side * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

WheelView::WheelView(WheelModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // The pointer goes past the drawing to the widgets around it; hover comes back only through
    // the model.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Fixed, so that a right-to-left application does not change how the wheel is drawn. Texts
    // that need a direction are given one when they are drawn.
    setLayoutDirection(Qt::LeftToRight);
    m_clock.start();
    m_frameTimer.setInterval(16);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &WheelView::frame);
    // Covers fields without a signal of their own, such as progress and the texts: they need a
    // repaint but start no tween.
    connect(&m_model, &WheelModel::changed, this, qOverload<>(&QWidget::update));
    connect(&m_model, &WheelModel::bloomedChanged, this, &WheelView::bloomChanged);
    connect(&m_model, &WheelModel::hoveredIDChanged, this, &WheelView::hoverChanged);
    connect(&m_model, &WheelModel::petalsChanged, this, &WheelView::petalsChanged);
    connect(&m_model, &WheelModel::phaseChanged, this, &WheelView::phaseChanged);
    m_shownCaption = caption();
    // The model may hold petals already, set before the connections above were made, so their
    // tweens are created here by hand.
    petalsChanged();
    // A function-local static: the accessibility support is installed once per process, by the
    // first view made.
    static const bool accessible = [] {
        WheelAccessible::install();
        return true;
    }();
    Q_UNUSED(accessible)
}

void WheelView::setOpaqueBackdrop(bool opaque)
{
    if (m_opaque != opaque) {
        m_opaque = opaque;
        update();
    }
}

// Joins the overlapping circles and petals into one contour. paintWheel strokes this path with a
// pen, which would otherwise also trace the edges inside the wheel.
QPainterPath WheelView::opaqueOutline(const wheel::WheelGeometry &geometry, std::optional<qsizetype> lifted)
{
    return opaqueArea(geometry, lifted).simplified();
}

QPainterPath WheelView::opaqueArea(const wheel::WheelGeometry &geometry, std::optional<qsizetype> lifted)
{
    QPainterPath outline;
    // Petals and circles overlap. With the default odd-even rule an area covered twice would count
    // as outside and leave a hole.
    outline.setFillRule(Qt::WindingFill);
    outline.addEllipse(QPointF(0, 0), geometry.centerRadius(), geometry.centerRadius());
    // Without petals paintWheel draws no disc, so the outline is the centre disc alone.
    if (!geometry.slots().isEmpty()) {
        outline.addEllipse(QPointF(0, 0), geometry.discRadius(), geometry.discRadius());
    }
    for (qsizetype i = 0; i < geometry.slots().size(); ++i) {
        const wheel::WheelGeometry::Slot &slot = geometry.slots().at(i);
        // The lifted petal counts at its full growth at once, not at the tween's current size: one
        // 80 across takes 86.4 from the first hovered frame. An empty `lifted` equals no index.
        const double d = slot.diameter * (lifted == i ? hoverScale : 1.0);
        const double radius = wheel::WheelGeometry::cornerRatio * d;
        // The geometry's y axis points up and the painter's points down, hence the minus sign.
        outline.addRoundedRect(QRectF(slot.center.x() - d / 2, -slot.center.y() - d / 2, d, d), radius, radius);
    }
    return outline;
}

// The index is also used for the geometry's slots, so petals and slots have to be in the same
// order. A hovered id that names no petal gives an empty result, as no hover does.
std::optional<qsizetype> WheelView::hoveredIndex(const WheelModel &model)
{
    if (!model.hoveredID()) {
        return std::nullopt;
    }
    const QList<WheelModel::Petal> &petals = model.petals();
    for (qsizetype i = 0; i < petals.size(); ++i) {
        if (petals.at(i).id == *model.hoveredID()) {
            return i;
        }
    }
    return std::nullopt;
}

void WheelView::activatePetal(const QString &petalID)
{
    // Calling an empty std::function would throw, so an activation without a handler does nothing.
    if (m_model.onActivate) {
        m_model.onActivate(petalID);
    }
}

// Seconds since the view was made, or the fixed time settle() left behind. All tweens are started
// and read on this one time line.
double WheelView::now() const
{
    return m_frozen ? *m_frozen : double(m_clock.nsecsElapsed()) / 1e9;
}

void WheelView::settle()
{
    // Ends all motion and holds the time still. Tweens go straight to their end values and the
    // pulse to its first moment. With the time held, startFrames no longer starts the timer, and a
    // tween retargeted later stays at its beginning until settle() is called again.
    const double t = now() + 1000;
    m_frozen = t;
    const auto finish = [t](Tween &tween) { tween = Tween::at(tween.to); (void)t; };
    finish(m_backdropBloom);
    finish(m_centreBloom);
    for (Tween &tween : m_petalBloom) {
        finish(tween);
    }
    for (Tween &tween : m_hover) {
        finish(tween);
    }
    finish(m_captionFade);
    m_previousCaption = m_shownCaption = caption();
    if (m_pulseStart) {
        m_pulseStart = t;
    }
    m_frameTimer.stop();
    update();
}

// Serves the opening and the fold alike: only the target differs, and the petals get the same
// stagger both ways.
void WheelView::bloomChanged()
{
    const double t = now();
    const double target = m_model.bloomed() ? 1 : 0;
    const Level motion = m_model.motion();
    const auto discs = [&](Tween &tween) {
        switch (motion) {
        case Level::minimal:
            tween.retarget(t, target, Curve::linear, 0.08, 0);
            break;
        case Level::reduced:
            tween.retarget(t, target, Curve::easeOut, 0.14, 0);
            break;
        case Level::full:
            tween.retarget(t, target, Curve::spring, 0, 0, ui::Spring { 0.36, 0.74 });
            break;
        }
    };
    discs(m_backdropBloom);
    discs(m_centreBloom);
    for (const WheelModel::Petal &petal : m_model.petals()) {
        Tween &tween = m_petalBloom[petal.id];
        const double index = double(petal.index);
        switch (motion) {
        case Level::minimal:
            tween.retarget(t, target, Curve::linear, 0.08, 0);
            break;
        case Level::reduced:
            tween.retarget(t, target, Curve::easeOut, 0.16, index * 0.012);
            break;
        case Level::full:
            // Each petal waits for those before it: at the full level the one with index 5 starts
            // 0.2 s after the first, at the reduced level 0.06 s.
            tween.retarget(t, target, Curve::spring, 0, index * 0.04, ui::Spring { 0.46, 0.62 });
            break;
        }
    }
    startFrames();
}

void WheelView::hoverChanged()
{
    const double t = now();
    const bool animate = m_model.motion() != Level::minimal;
    for (const WheelModel::Petal &petal : m_model.petals()) {
        Tween &tween = m_hover[petal.id];
        const double target = m_model.hoveredID() == petal.id ? 1 : 0;
        // This tween is already on its way to the right value or there; retargeting it would start
        // its motion over.
        if (tween.to == target) {
            continue;
        }
        if (animate) {
            tween.retarget(t, target, Curve::spring, 0, 0, ui::Spring { 0.22, 0.7 });
        } else {
            tween = Tween::at(target);
        }
    }
    // The centre disc eases to its new caption at every motion level.
    const QString next = caption();
    // The old caption is kept to fade out while the new one fades in. Equal captions start
    // nothing, so moving between petals of the same title leaves the text still.
    if (next != m_shownCaption) {
        m_previousCaption = m_shownCaption;
        m_shownCaption = next;
        m_captionFade = Tween::at(0);
        m_captionFade.retarget(t, 1, Curve::easeOut, 0.12, 0);
    }
    startFrames();
}

void WheelView::petalsChanged()
{
    // Petals that arrive while the wheel is open (the classification
    // landed) appear in place, without a new bloom.
    QHash<QString, Tween> bloom;
    QHash<QString, Tween> hover;
    const double target = m_model.bloomed() ? 1 : 0;
    // Builds both tables anew: a petal that stays keeps its running tween by id, and the entries
    // of petals that are gone fall away. A new one starts at rest, shown when the wheel is open
    // and folded when it is not.
    for (const WheelModel::Petal &petal : m_model.petals()) {
        bloom.insert(petal.id, m_petalBloom.value(petal.id, Tween::at(target)));
        hover.insert(petal.id, m_hover.value(petal.id, Tween::at(m_model.hoveredID() == petal.id ? 1 : 0)));
    }
    m_petalBloom = bloom;
    m_hover = hover;
    // Taken over without a fade, so that the next hover change compares with what is on screen
    // now.
    m_shownCaption = caption();
    update();
}

void WheelView::phaseChanged()
{
    // The pulse beats only while the wheel waits open at the full level. A second signal in that
    // state leaves the start time alone, so the beat does not jump.
    const bool pulse = m_model.phase().kind == WheelModel::Phase::open && m_model.motion() == Level::full;
    if (pulse && !m_pulseStart) {
        m_pulseStart = now();
    } else if (!pulse) {
        m_pulseStart.reset();
    }
    m_shownCaption = caption();
    // Finished from the start: a caption that changes with the phase, such as the first percentage
    // of a run, replaces the old one at once.
    m_captionFade = Tween::at(1);
    startFrames();
}

// Repaints even when nothing moves, since a tween set straight to its end still has to be shown.
// The timer is left alone when it already runs, because a restart would delay the next tick.
void WheelView::startFrames()
{
    if (!m_frozen && animating() && !m_frameTimer.isActive()) {
        m_frameTimer.start();
    }
    update();
}

bool WheelView::animating() const
{
    const double t = now();
    // The pulse has no end of its own, so the timer runs for as long as the pulse is set.
    if (m_pulseStart || !m_backdropBloom.finished(t) || !m_centreBloom.finished(t) || !m_captionFade.finished(t)) {
        return true;
    }
    return std::any_of(m_petalBloom.cbegin(), m_petalBloom.cend(), [t](const Tween &w) { return !w.finished(t); })
        || std::any_of(m_hover.cbegin(), m_hover.cend(), [t](const Tween &w) { return !w.finished(t); });
}

void WheelView::frame()
{
    // Also asked for on the tick that stops the timer; otherwise the tweens' end values might not
    // be painted.
    update();
    if (!animating()) {
        m_frameTimer.stop();
    }
}

int WheelView::titlePixelSize(const wheel::WheelGeometry &geometry)
{
    return titleSizeFor(smallestDiameter(geometry), isArabic());
}

// Lays the title out as the painting does and reports where each line lies, in the petal's square
// with its top-left corner at the origin.
WheelView::TitleSetting WheelView::petalTitle(
    const QString &title, double diameter, const wheel::WheelGeometry &geometry)
{
    const FaceLayout layout = petalFaceLayout(title, diameter, titlePixelSize(geometry), isArabic());
    const QFontMetricsF metrics(layout.title.font);
    TitleSetting setting { layout.title.font.pixelSize(), layout.title.lines, {}, {} };
    qreal y = layout.titleTop;
    for (const QString &line : layout.title.lines) {
        const qreal width = metrics.horizontalAdvance(line);
        const QRectF box((diameter - width) / 2, y, width, layout.title.lineHeight);
        setting.lineBoxes.append(box);
        setting.box = setting.box.isNull() ? box : setting.box.united(box);
        y += layout.title.lineHeight;
    }
    return setting;
}

// Also true for a title that shows whole on two lines: only a single line equal to the upper-case
// title counts as not cut.
bool WheelView::isTitleCut(const QString &title, double diameter, const wheel::WheelGeometry &geometry)
{
    const QStringList lines = petalTitle(title, diameter, geometry).lines;
    return lines.size() != 1 || lines.first() != title.toUpper();
}

QString WheelView::caption() const
{
    // A run's percentage comes before all else, even while the pointer is on a petal. After it
    // come the hovered petal's title, the message of an empty wheel and the mode's title.
    if (m_model.phase().kind == WheelModel::Phase::running) {
        // Halves round away from zero (0.425 reads 43%); digits stay Western.
        return QString::number(qint64(std::round(m_model.progress() * 100))) + u'%';
    }
    if (m_model.hoveredID()) {
        if (const WheelModel::Petal *petal = m_model.petal(*m_model.hoveredID())) {
            return petal->title;
        }
    }
    if (m_model.emptyMessage()) {
        return *m_model.emptyMessage();
    }
    return L10n::text(m_model.mode().titleKey());
}

QString WheelView::headline() const
{
    return m_model.sizeText().isEmpty() ? m_model.summary() : m_model.sizeText();
}

void WheelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintWheel(painter);
}

void WheelView::paintWheel(QPainter &painter)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (m_opaque) {
        // Whole from the first frame to the last: without a compositor a
        // pixel that is not opaque shows dark, whatever its alpha. The
        // ground reaches a pixel past the outline, so every pixel of the
        // panel's cut is covered fully.
        const QPainterPath outline = opaqueOutline(m_model.geometry(), hoveredIndex(m_model)).translated(centre);
        painter.save();
        painter.setPen(QPen(Palette::navyDeep(), 2));
        painter.setBrush(Palette::navyDeep());
        painter.drawPath(outline);
        painter.restore();
    }
    if (!m_model.petals().isEmpty()) {
        paintBackdrop(painter, centre);
    }
    // Petals are painted in list order and a lifted one keeps its turn, so where it grows into a
    // later neighbour the neighbour lies on top.
    for (const WheelModel::Petal &petal : m_model.petals()) {
        paintPetal(painter, centre, petal);
    }
    // Last, so the pulse, which is drawn with the centre disc, spreads over the glass disc and any
    // petals it reaches.
    paintCentre(painter, centre);
}

void WheelView::paintBackdrop(QPainter &painter, QPointF centre)
{
    const double bloom = m_backdropBloom.value(now());
    // While the spring overshoots, say at 1.05, the disc is drawn at 0.55 + 0.4725 = 1.0225 of its
    // size but still at an opacity of 1.
    const double opacity = clamp01(bloom);
    if (opacity <= 0) {
        return;
    }
    const double r = m_model.geometry().discRadius();
    const bool minimal = m_model.motion() == Level::minimal;
    const qreal dpr = painter.device()->devicePixelRatioF();
    const StripedImage &disc = backdropLayer(r, minimal, dpr);
    painter.save();
    painter.translate(centre);
    const double scale = 0.55 + 0.45 * bloom;
    if (scale != 1) {
        painter.scale(scale, scale);
    }
    painter.setOpacity(opacity);
    disc.drawCentred(painter);
    painter.restore();
}

const StripedImage &WheelView::backdropLayer(double r, bool minimal, qreal dpr)
{
    // Shadow: black at 0.32 (0.2 at the minimal level), radius 36, 18 down.
    const qreal side = 2 * (r + 36 * 1.5 + 2 + 18);
    // The key has to name whatever the drawing depends on, here the radius and the minimal level;
    // layer adds the scale itself.
    const QString key = u"backdrop|"_qs + QString::number(r) + (minimal ? u"|min" : u"");
    return layer(key, side, dpr, [&](QPainter &p) {
        QPainterPath circle;
        circle.addEllipse(QPointF(0, 0), r, r);
        const QImage &shadow = m_shadows.shadow(u"disc"_qs + QString::number(r), circle, 36, dpr);
        p.setOpacity(minimal ? 0.2 : 0.32);
        StripedImage::drawCentred(p, shadow, QPointF(0, 18));
        p.setOpacity(1);
        const QRectF rect(-r, -r, 2 * r, 2 * r);
        ui::GlassOrb::paintBackground(p, rect, std::nullopt, 0.1);
        ui::GlassOrb::paintRim(p, rect, 0.3);
    });
}

// Returns the image kept under `key` and the scale, and calls `draw` only when there is none. The
// reference points into the cache, where a later call may clear or move entries, so callers draw
// with it at once.
const StripedImage &WheelView::layer(const QString &key,
                                     qreal side,
                                     qreal scale,
                                     const std::function<void(QPainter &)> &draw)
{
    const QString fullKey = key + u'@' + QString::number(scale);
    auto it = m_layers.constFind(fullKey);
    if (it != m_layers.constEnd()) {
        return it.value();
    }
    // Checked before an insert and only for more than the limit, so the cache holds up to 513
    // layers before it is emptied.
    if (m_layers.size() > layerCacheLimit) {
        m_layers.clear();
    }
    QImage image = blankImage(side, scale);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Puts the origin in the middle of the image as it really is, after rounding up to whole
        // pixels, so `draw` works around (0, 0) and drawCentred lands it there again.
        painter.translate(image.width() / scale / 2.0, image.height() / scale / 2.0);
        draw(painter);
    }
    return *m_layers.insert(fullKey, StripedImage(image));
}

void WheelView::paintPetal(QPainter &painter, QPointF centre, const WheelModel::Petal &petal)
{
    const double t = now();
    const double bloom = m_petalBloom.value(petal.id, Tween::at(0)).value(t);
    const double hover = m_hover.value(petal.id, Tween::at(0)).value(t);
    const double hovered = clamp01(hover);
    const WheelModel::Phase phase = m_model.phase();
    const bool running = m_model.runningID() == petal.id;
    // Applies to the running and finished phases and to the hidden one; only the running petal
    // keeps its full strength.
    const bool dimmed = phase.kind != WheelModel::Phase::open && !running;
    // The check mark needs runningID to stay set after the run. After a failed run this is false,
    // so the petal keeps its symbol and its progress ring.
    const bool finished = phase == WheelModel::Phase::finishedWith(true) && running;
    const double opacity = clamp01(bloom) * (dimmed ? 0.4 : 1.0);
    if (opacity <= 0) {
        return;
    }
    const double d = petal.slot.diameter;
    const double radius = wheel::WheelGeometry::cornerRatio * d;
    const QRectF rect(-d / 2, -d / 2, d, d);
    const qreal dpr = painter.device()->devicePixelRatioF();

    painter.save();
    // The offset grows with the bloom, so petals travel out of the centre and a spring carries
    // them slightly past their slots before they settle.
    painter.translate(centre + QPointF(petal.slot.center.x(), -petal.slot.center.y()) * bloom);
    // Both factors multiply: a resting petal halfway through its bloom is at 0.7 of its size, a
    // fully open one under the pointer at 1.08.
    const double scale = (0.4 + 0.6 * bloom) * (1 + (hoverScale - 1) * hover);
    if (scale != 1) {
        painter.scale(scale, scale);
    }
    painter.setOpacity(opacity);

    // Each look of a petal is one image (shadow, glass, face), so a frame
    // draws one image per petal; a hover fades the lifted green look in
    // over the resting one.
    const StripedImage &face = petalFace(petal, titlePixelSize(m_model.geometry()), finished, dpr);
    // `face` refers into m_faces while petalLook fills m_layers, so making a look cannot
    // invalidate the face it is made from.
    const auto look
        = [&](bool green, bool lifted) -> const StripedImage & { return petalLook(d, face, green, lifted, dpr); };
    if (running) {
        look(true, false).drawCentred(painter);
    } else {
        // Left out once the lifted look covers it fully, or the resting shadow would add to the
        // lifted one.
        if (hovered < 1) {
            look(false, false).drawCentred(painter);
        }
        if (hovered > 0) {
            painter.setOpacity(opacity * hovered);
            look(true, true).drawCentred(painter);
            painter.setOpacity(opacity);
        }
    }

    if (running && !finished) {
        // Two pixels in, with the radius reduced by the same two, so the ring runs parallel to the
        // petal's edge. Its 3 px stroke covers from 0.5 to 3.5 px inside that edge.
        const QRectF ringRect = rect.adjusted(2, 2, -2, -2);
        const QPainterPath ring = clockwiseFromTop(ringRect, radius - 2);
        // At least 3% is drawn, so a run that has only begun already shows a mark at the top.
        const double fraction = std::clamp(std::max(m_model.progress(), 0.03), 0.0, 1.0);
        QPen pen(Palette::withOpacity(Qt::white, 0.95), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        if (fraction < 1) {
            const qreal length = ring.length();
            // Dash lengths are counted in pen widths, hence the division by 3. The gap is longer
            // than the whole ring, so a single dash shows: on a ring 300 long at 0.25 the dash is
            // 25 units, or 75 px, and the gap 104 units, or 312 px. A full ring uses a solid pen
            // and closes without a seam.
            pen.setDashPattern({ fraction * length / 3.0, length / 3.0 + 4 });
        }
        painter.strokePath(ring, pen);
    }
    painter.restore();
}

const StripedImage &WheelView::petalLook(double d, const StripedImage &face, bool green, bool lifted, qreal dpr)
{
    const double radius = wheel::WheelGeometry::cornerRatio * d;
    const QRectF rect(-d / 2, -d / 2, d, d);
    // Title, symbol and diameter are not repeated here because the face's own key already tells
    // them apart.
    const QString key = face.cacheKey() ? u"look|"_qs + QString::number(face.cacheKey()) + (green ? u"|g" : u"|w")
            + (lifted ? u"|l" : u"|r")
                                        : QString();
    // Every look gets the room the lifted shadow needs: 24 px of spread, 2 spare and 10 of shift
    // on each side, so an 80 px petal has an image 152 wide. The resting look would fit in less,
    // but both then share one size.
    return layer(key, d + 2 * (16 * 1.5 + 2 + 10), dpr, [&](QPainter &p) {
        const QPainterPath shape = ui::roundedShape(rect, radius);
        // Shadow: black 0.2, radius 10, 7 down; lifted black 0.3, radius 16, 10 down.
        const QString shadowKey = u"petal"_qs + QString::number(d);
        p.setOpacity(lifted ? 0.3 : 0.2);
        StripedImage::drawCentred(p, m_shadows.shadow(shadowKey, shape, lifted ? 16 : 10, dpr), QPointF(0, lifted ? 10 : 7));
        p.setOpacity(1);
        // Glass: the material, the white (or green) wash, the rim.
        p.fillPath(shape, ui::VisualEffectBlur::tint(ui::VisualEffectBlur::Material::hudWindow));
        p.fillPath(shape, green ? Palette::withOpacity(Palette::green(), 0.55) : Palette::withOpacity(Qt::white, 0.16));
        QLinearGradient rim(rect.topLeft(), rect.bottomLeft());
        rim.setColorAt(0, Palette::withOpacity(Qt::white, 0.65));
        rim.setColorAt(1, Palette::withOpacity(Qt::white, 0.1575));
        ui::strokeInside(p, rect, radius, QBrush(rim), 1.0);
        face.drawCentred(p);
    });
}

const StripedImage &WheelView::petalFace(const WheelModel::Petal &petal, int titleSize, bool finished, qreal scale)
{
    const bool arabic = isArabic();
    const double d = petal.slot.diameter;
    const QString symbol = finished ? u"checkmark"_qs : petal.symbol;
    // Holds everything the face depends on, the language included, since it decides the font size,
    // the tracking and the direction.
    const QString key = petal.title + u'|' + symbol + u'|' + QString::number(d) + u'|' + QString::number(titleSize)
        + u'|' + QString::number(scale) + (arabic ? u"|ar" : u"|en");
    auto it = m_faces.constFind(key);
    if (it != m_faces.constEnd()) {
        return it.value();
    }
    if (m_faces.size() > faceCacheLimit) {
        m_faces.clear();
    }

    const FaceLayout layout = petalFaceLayout(petal.title, d, titleSize, arabic);
    QImage content = blankImage(d, scale);
    {
        QPainter painter(&content);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // Before the translation below, because the symbol's rectangle is measured from the
        // petal's own corner.
        ui::Symbols::paint(painter, symbol, layout.symbol, Qt::white, layout.symbolSize);
        painter.setPen(Qt::white);
        // lineRoom grants at most the diameter less twice titleInset, which is the width drawn in
        // here, and centring in it keeps the lines on the petal's axis.
        painter.translate(titleInset, 0);
        drawLines(
            painter, layout.title, layout.titleTop, d - 2 * titleInset, arabic ? Qt::RightToLeft : Qt::LeftToRight);
    }
    return *m_faces.insert(key, StripedImage(withHalo(content)));
}

const StripedImage &WheelView::centreFace(const QString &line1, const QString &line2, qreal scale)
{
    const bool arabic = isArabic();
    // During a run each percentage is a caption and so a face of its own: with one headline, 0% to
    // 100% make up to 101 of them.
    const QString key = u"centre|"_qs + line1 + u'|' + line2 + u'|' + QString::number(scale) + (arabic ? u"|ar" : u"|en");
    auto it = m_faces.constFind(key);
    if (it != m_faces.constEnd()) {
        return it.value();
    }
    if (m_faces.size() > faceCacheLimit) {
        m_faces.clear();
    }
    const double c = 2 * m_model.geometry().centerRadius();
    const qreal width = c - 2 * centrePadding;
    // The headline stays on one line and shrinks to 0.6 of its size before it is cut. The caption
    // goes to two lines first and only then shrinks, to 0.7.
    const FittedText first = fit(line1, ui::systemFont(19, QFont::ExtraBold), width, 1, 0.6);
    const FittedText second = fit(line2, ui::systemFont(10.5, QFont::DemiBold), width, 2, 0.7);
    const qreal gap = first.lines.isEmpty() || second.lines.isEmpty() ? 0 : captionSpacing;
    const qreal top = (c - first.height() - gap - second.height()) / 2;
    QImage content = blankImage(c, scale);
    {
        QPainter painter(&content);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.translate(centrePadding, 0);
        painter.setPen(Qt::white);
        // The headline takes its direction from its own text; the caption below follows the
        // language of the interface.
        drawLines(painter, first, top, width, Qt::LayoutDirectionAuto);
        painter.setPen(Palette::withOpacity(Qt::white, 0.85));
        drawLines(painter, second, top + first.height() + gap, width, arabic ? Qt::RightToLeft : Qt::LeftToRight);
    }
    return *m_faces.insert(key, StripedImage(withHalo(content)));
}

void WheelView::paintPulse(QPainter &painter, QPointF centre, double diameter)
{
    if (!m_pulseStart) {
        return;
    }
    // Runs from 0 up to 1 and starts over every 2.4 s.
    const double cycle = std::fmod(now() - *m_pulseStart, pulseSeconds) / pulseSeconds;
    // A cubic ease in and out: a cycle of 0.25 gives 0.0625, 0.5 gives 0.5 and 0.75 gives 0.9375.
    const double k = cycle < 0.5 ? 4 * cycle * cycle * cycle : 1 - std::pow(-2 * cycle + 2, 3) / 2;
    const double scale = 1 + (pulseGrowth - 1) * k;
    // The ring starts 6 px wide at half opacity on the disc's edge. It ends at 1.32 times the
    // diameter, 1.32 px wide and fully faded, so the jump back to the start of the cycle is not
    // seen.
    const double lineWidth = (6 - 5 * k) * scale;
    const double opacity = 0.5 * (1 - k);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::withOpacity(Palette::green(), opacity), lineWidth));
    painter.drawEllipse(centre, diameter * scale / 2, diameter * scale / 2);
    painter.restore();
}

void WheelView::paintCentre(QPainter &painter, QPointF centre)
{
    const double bloom = m_centreBloom.value(now());
    const double opacity = clamp01(bloom);
    if (opacity <= 0) {
        return;
    }
    const double c = 2 * m_model.geometry().centerRadius();
    const qreal dpr = painter.device()->devicePixelRatioF();
    painter.save();
    painter.translate(centre);
    const double scale = 0.5 + 0.5 * bloom;
    if (scale != 1) {
        painter.scale(scale, scale);
    }
    painter.setOpacity(opacity);
    paintPulse(painter, QPointF(0, 0), c);

    centreDisc(c, false, dpr).drawCentred(painter);
    const QString line1 = headline();
    const double fade = clamp01(m_captionFade.value(now()));
    // The outgoing caption fades as the new one comes in. The headline is part of both images, so
    // it is drawn in both.
    if (fade < 1) {
        painter.setOpacity(opacity * (1 - fade));
        centreFace(line1, m_previousCaption, dpr).drawCentred(painter);
    }
    painter.setOpacity(opacity * fade);
    // Asks caption() instead of using m_shownCaption: progress sends only `changed`, so the stored
    // text would stay at the percentage of the last phase change.
    centreFace(line1, caption(), dpr).drawCentred(painter);
    painter.setOpacity(opacity);
    // The rim goes on after the texts, at the full strength of the bloom again.
    centreDisc(c, true, dpr).drawCentred(painter);
    painter.restore();
}

const StripedImage &WheelView::centreDisc(double c, bool rim, qreal dpr)
{
    const QRectF rect(-c / 2, -c / 2, c, c);
    if (rim) {
        // One spare pixel on each side leaves room for the smoothed edge of the circle.
        return layer(u"centre-rim|"_qs + QString::number(c), c + 2, dpr, [&](QPainter &p) {
            ui::GlassOrb::paintRim(p, rect, 0.55);
        });
    }
    return layer(u"centre|"_qs + QString::number(c), c + 2, dpr, [&](QPainter &p) {
        ui::GlassOrb::paintBackground(p, rect, std::nullopt, 0.22);
    });
}

// Fills the caches ahead of the first opening. `scale` has to equal the device pixel ratio of the
// later painting: it is part of every key, so images made for another scale would not be found.
void WheelView::prepare(const QList<actions::ActionPtr> &actions, qreal scale)
{
    // Every layout's disc, and the centre disc.
    QSet<double> radii;
    // Counts whose layouts share a disc radius collapse into one entry of the set, so each disc is
    // drawn once.
    for (int count = 1; count <= wheel::WheelGeometry::maxPetals; ++count) {
        radii.insert(wheel::WheelGeometry(count).discRadius());
    }
    for (const double r : std::as_const(radii)) {
        backdropLayer(r, false, scale);
    }
    centreDisc(2 * m_model.geometry().centerRadius(), false, scale);
    centreDisc(2 * m_model.geometry().centerRadius(), true, scale);

    // The ring sizes, each with its wheel's title size: one ring, and the
    // inner and outer of two.
    QList<std::pair<double, int>> sizes;
    for (const int count : { 1, wheel::WheelGeometry::maxPetals }) {
        const wheel::WheelGeometry geometry(count);
        const int titleSize = titlePixelSize(geometry);
        for (const wheel::WheelGeometry::Slot &slot : geometry.slots()) {
            // The title size is part of the pair because petals of equal diameter take another
            // size when their wheel also has petals below 80.
            if (!sizes.contains(std::pair { slot.diameter, titleSize })) {
                sizes.append({ slot.diameter, titleSize });
            }
        }
    }
    // A few petals: their faces and looks warm the fonts, the icons and the
    // shadows of each ring size; the rest are cheap after that. Bounded, so
    // that preparing costs little time and memory and leaves the caches room.
    qsizetype index = 0;
    // For three ring sizes the limit means at most 36 faces and 72 looks, well below what the
    // caches hold. A shorter list is simply used whole.
    for (const actions::ActionPtr &action : actions.mid(0, preparedPetalLimit)) {
        for (const auto &[d, titleSize] : std::as_const(sizes)) {
            wheel::WheelGeometry::Slot slot;
            // The slot's centre keeps its default, since neither a face nor a look depends on
            // where the petal sits.
            slot.diameter = d;
            const WheelModel::Petal petal { action->id(), action->title(), action->symbol(), slot, index };
            const StripedImage &face = petalFace(petal, titleSize, false, scale);
            // The two looks a hover blends, resting and lifted. The running look and the check
            // mark face are made when a run first needs them.
            petalLook(d, face, false, false, scale);
            petalLook(d, face, true, true, scale);
        }
        ++index;
    }
}

} // namespace ostrel::wheelui
