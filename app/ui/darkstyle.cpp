/*
 * Qt controls are drawn here in one dark look by intercepting the requests for sizes, rectangles
 * and painting that widgets send their style, and passing what is not handled to Fusion.
 * drawComplexControl hands scroll bars, sliders, combo boxes, spin boxes and menu tool buttons to
 * private painters, which take their geometry from subControlRect and share the field and chevron
 * helpers at the top. Room added in sizeFromContents is used up again in subElementRect,
 * subControlRect and drawMenuToolButton, so these have to change together. install() sets the
 * style first and then the palette, whose selection colour also tints the selected menu item.
 */
#include "darkstyle.h"

#include "greentextselection.h"
#include "palette.h"
#include "shapes.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>
#include <tuple>

namespace ostrel::ui {
namespace {

// Text fields, combo boxes, spin boxes and push buttons: one rounded field.
constexpr qreal fieldRadius = 7;
// Opacities of white laid over whatever is beneath, not finished colours: a field painted twice in
// the same place comes out lighter than intended.
constexpr qreal fieldFill = 0.06;
constexpr qreal fieldHoverFill = 0.1;
constexpr qreal fieldPressedFill = 0.14;
constexpr qreal fieldDisabledFill = 0.03;
constexpr qreal fieldEdge = 0.16;
constexpr qreal fieldDisabledEdge = 0.08;
// This is an opacity of the green, not of white. Default buttons and the slider's focus ring use
// it too, so a change here reaches beyond text fields.
constexpr qreal focusEdge = 0.75;
// The arrows of combo boxes and spin boxes.
constexpr qreal arrowOpacity = 0.8;
constexpr qreal arrowDisabledOpacity = 0.3;
// Scroll bars: a faint track and a rounded handle, no arrow buttons.
constexpr int scrollBarExtent = 10;
// The shortest handle on a long document. subControlRect lowers it to the bar's own length when
// the bar is shorter than this.
constexpr int scrollBarSliderMin = 32;
// Doubled, it is also the opacity of a disabled bar's handle (0.08), so that the handle still
// stands out from the track.
constexpr qreal scrollTrack = 0.04;
constexpr qreal scrollHandle = 0.28;
constexpr qreal scrollHandleHover = 0.4;
constexpr qreal scrollHandlePressed = 0.5;
// Sliders: a thin track filled green up to a round white knob.
constexpr int sliderKnob = 16;
constexpr qreal sliderTrackThickness = 4;
constexpr qreal sliderTrack = 0.16;
// The room a button that opens a menu keeps for its chevron.
constexpr int menuIndicatorRoom = 16;
// The room a field keeps between its edge and its text, beyond Fusion's own
// frame width.
constexpr int fieldTextPadding = 4;
// Menus: the margin around the items and the selection's inset.
constexpr int menuMargin = 4;
constexpr qreal menuSelectionRadius = 5;

// A plain copy of the four style flags that matter to a field. Callers clear single members before
// painting to keep a control from reacting to that state.
struct FieldState {
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
};

FieldState fieldState(const QStyleOption &option)
{
    return {
        .enabled = (option.state & QStyle::State_Enabled) != 0,
        .hovered = (option.state & QStyle::State_MouseOver) != 0,
        .pressed = (option.state & QStyle::State_Sunken) != 0,
        .focused = (option.state & QStyle::State_HasFocus) != 0,
    };
}

// Disabled outranks pressed, and pressed outranks hovered, while focus changes only the edge. A
// button held under the pointer is both pressed and hovered and gets 0.14, not 0.1. Pass withFill
// = false where the fill is already painted.
void paintField(QPainter &painter, const QRectF &rect, const FieldState &state, bool withFill = true)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (withFill) {
        const qreal fill = !state.enabled ? fieldDisabledFill
            : state.pressed               ? fieldPressedFill
            : state.hovered               ? fieldHoverFill
                                          : fieldFill;
        painter.fillPath(roundedShape(rect, fieldRadius), Palette::withOpacity(Qt::white, fill));
    }
    // Disabled is tested before focus, so a disabled field never gets the green edge even if its
    // option still carries the focus flag.
    const QColor edge = !state.enabled ? Palette::withOpacity(Qt::white, fieldDisabledEdge)
        : state.focused                ? Palette::withOpacity(Palette::green(), focusEdge)
                                       : Palette::withOpacity(Qt::white, fieldEdge);
    strokeInside(painter, rect, fieldRadius, edge);
    painter.restore();
}

// A chevron pointing up or down, centred in `box`, `size` wide.
void paintChevron(QPainter &painter, const QRectF &box, bool up, qreal size, const QColor &color)
{
    // The height is half the width, which puts both arms at 45 degrees. Size 8 pointing down runs
    // from (-4, -2) through (0, 2) to (4, -2) around the centre of the box.
    const QPointF c = box.center();
    const qreal half = size / 2;
    const qreal rise = size / 4;
    QPainterPath path;
    if (up) {
        path.moveTo(c.x() - half, c.y() + rise);
        path.lineTo(c.x(), c.y() - rise);
        path.lineTo(c.x() + half, c.y() + rise);
    } else {
        path.moveTo(c.x() - half, c.y() - rise);
        path.lineTo(c.x(), c.y() + rise);
        path.lineTo(c.x() + half, c.y() - rise);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

QColor arrowColor(bool enabled)
{
    return Palette::withOpacity(Qt::white, enabled ? arrowOpacity : arrowDisabledOpacity);
}

} // namespace

// The proxy owns the Fusion style it is given. Whatever the overrides below do not answer
// themselves ends up there.
DarkStyle::DarkStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("ostrel-dark"));
}

DarkStyle::~DarkStyle() = default;

void DarkStyle::install()
{
    // The flag is set only once a QApplication is found, so a call made too early, or under a
    // plain QCoreApplication, changes nothing and a later call can still succeed.
    static bool installed = false;
    if (installed || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    installed = true;
    // QApplication takes ownership of the style, so it is neither kept nor deleted here.
    QApplication::setStyle(new DarkStyle);
    const QPalette palette = darkPalette();
    QApplication::setPalette(palette);
    // Tool tips use the palette set through QToolTip, so setting the application's palette alone
    // would not be enough.
    QToolTip::setPalette(palette);
}

QPalette DarkStyle::darkPalette()
{
    QPalette palette;
    Palette::applyDarkControls(palette);
    const QColor selection = Palette::withOpacity(Palette::green(), selectionOpacity);
    // Runs after applyDarkControls, so these roles win over what it set, and the disabled group
    // can read back its finished Text colour. Selected text in a disabled field thus stays as dim
    // as the rest instead of turning white.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        palette.setColor(group, QPalette::Highlight, selection);
        palette.setColor(group,
            QPalette::HighlightedText,
            group == QPalette::Disabled ? palette.color(group, QPalette::Text) : QColor(Qt::white));
        palette.setColor(group, QPalette::Link, Palette::green());
        palette.setColor(group, QPalette::LinkVisited, Palette::green());
    }
    return palette;
}

QColor DarkStyle::menuFill()
{
    return Palette::mix(Palette::card(), Qt::white, 0.05);
}

QColor DarkStyle::menuEdge()
{
    // Mixed from menuFill(), so a new fill colour carries the edge along with it.
    return Palette::mix(menuFill(), Qt::white, 0.2);
}

void DarkStyle::polish(QPalette &palette)
{
    // The incoming palette is dropped whole, not merged: colours set in it beforehand are lost.
    // The result equals the palette that install() sets, so the two cannot disagree.
    palette = darkPalette();
}

void DarkStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QScrollBar *>(widget) || qobject_cast<QSlider *>(widget) || qobject_cast<QComboBox *>(widget)
        || qobject_cast<QAbstractSpinBox *>(widget)) {
        // With this attribute Qt repaints the widget when the pointer enters or leaves. Without it
        // the hover colours could appear late or stay behind after the pointer has gone.
        widget->setAttribute(Qt::WA_Hover);
    }
}

int DarkStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return scrollBarExtent;
    case PM_ScrollBarSliderMin:
        return scrollBarSliderMin;
    case PM_SliderLength:
    case PM_SliderControlThickness:
        // Length and thickness share one value, so the handle's rectangle is square and the round
        // knob of drawSlider fills it.
        return sliderKnob;
    case PM_SliderThickness:
        return sliderKnob + 4;
    case PM_MenuPanelWidth:
        // Room for the one-pixel edge that drawPrimitive draws around a menu.
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return menuMargin;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int DarkStyle::styleHint(
    StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    switch (hint) {
    // A disabled menu item is never highlighted.
    case SH_Menu_AllowActiveAndDisabled:
        return 0;
    // No underlined mnemonic letters in menus and buttons (they cut through
    // Arabic letters); the shortcuts still work.
    case SH_UnderlineShortcut:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QRect DarkStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    if (element == SE_LineEditContents) {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        // A line width of zero marks the text inside a combo or spin box. It is left alone here
        // because subControlRect already moves that text in, and it would otherwise be padded
        // twice.
        if (frame && frame->lineWidth > 0) {
            rect.adjust(fieldTextPadding, 0, -fieldTextPadding, 0);
        }
    }
    return rect;
}

QSize DarkStyle::sizeFromContents(
    ContentsType type, const QStyleOption *option, const QSize &contentsSize, const QWidget *widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    if (type == CT_LineEdit || type == CT_SpinBox || type == CT_ComboBox) {
        // Pays for the padding taken off elsewhere, 8 px in all. Without it a field sized to its
        // text would cut off the end of that text.
        size.rwidth() += 2 * fieldTextPadding;
    }
    if (type == CT_ToolButton) {
        const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option);
        // The same test as in drawComplexControl: a button whose menu opens from the whole button,
        // not from a separate arrow part. If the two tests differed, the chevron would take its 16
        // px from the label, or the room would stay empty.
        if (tool && (tool->features & QStyleOptionToolButton::HasMenu)
            && !(tool->features & QStyleOptionToolButton::MenuButtonPopup)) {
            size.rwidth() += menuIndicatorRoom;
        }
    }
    return size;
}

// Qt finds the part under the pointer with these same rectangles, so a change here moves what a
// click hits as well as what is drawn.
QRect DarkStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex *option, SubControl subControl, const QWidget *widget) const
{
    if ((control == CC_SpinBox && subControl == SC_SpinBoxEditField)
        || (control == CC_ComboBox && subControl == SC_ComboBoxEditField)) {
        // The text keeps off the field's leading edge; the side of the
        // buttons or the arrow stays.
        QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
        // The leading edge is where reading starts, so right to left it is the right one. Only
        // that side gives way, by 4 px.
        if (option->direction == Qt::RightToLeft) {
            rect.setRight(rect.right() - fieldTextPadding);
        } else {
            rect.setLeft(rect.left() + fieldTextPadding);
        }
        return rect;
    }
    if (control != CC_ScrollBar) {
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (!bar) {
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
    // No arrow buttons: the whole bar is the groove.
    const QRect whole = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? whole.width() : whole.height();
    // Widened before subtracting, since the span between two ints, say from -2000000000 to
    // 2000000000, does not fit in an int.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    // With nothing to scroll the handle takes the whole bar, and both page areas are empty.
    int handle = length;
    if (range > 0) {
        // The handle's share of the bar is the visible page's share of the content. With 200 px, a
        // range of 300 and a page of 100 it is 100 * 200 / 400 = 50 px. A range of 900 gives 20
        // px, which the next step raises to 32.
        handle = int(qint64(bar->pageStep) * length / (range + std::max(1, bar->pageStep)));
        // The inner min keeps the lower bound from passing the upper one, which std::clamp does
        // not allow. A bar 20 px long gets a handle of 20 px.
        handle = std::clamp(handle, std::min(proxy()->pixelMetric(PM_ScrollBarSliderMin, bar, widget), length), length);
    }
    // The handle travels only over the length it does not cover itself. With 200 px, a 50 px
    // handle and position 150 of 0 to 300, it starts at 75 of 150. sliderPosition follows the drag
    // even when the value is updated only on release.
    const int start
        = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
    // Covers from `from` up to but not including `to`, so the parts meet without gap or overlap: 0
    // to 75, 75 to 125 and 125 to 200 in the example above.
    const auto span = [&](int from, int to) {
        return horizontal ? QRect(whole.x() + from, whole.y(), to - from, whole.height())
                          : QRect(whole.x(), whole.y() + from, whole.width(), to - from);
    };
    QRect result;
    switch (subControl) {
    case SC_ScrollBarGroove:
        result = whole;
        break;
    case SC_ScrollBarSlider:
        result = span(start, start + handle);
        break;
    case SC_ScrollBarSubPage:
        result = span(0, start);
        break;
    case SC_ScrollBarAddPage:
        result = span(start + handle, length);
        break;
    default:
        // The arrow buttons and other parts get an empty rectangle, so they take no room and no
        // click can land on them.
        return {};
    }
    // The parts are worked out left to right and mirrored here. Right to left, a handle at 0 to 50
    // of 200 moves to 150 to 200. The parts of a vertical bar span its full width, so they stay
    // put.
    return visualRect(bar->direction, whole, result);
}

void DarkStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option)) {
            // A frameless field (the text inside a combo or spin box) shows
            // the control's own field.
            if (frame->lineWidth > 0) {
                FieldState state = fieldState(*option);
                // A text field does not light up under the pointer or on a click. Only focus and
                // the disabled state change its look.
                state.hovered = false;
                state.pressed = false;
                paintField(*painter, option->rect, state);
            }
        }
        return;
    case PE_FrameLineEdit: {
        FieldState state = fieldState(*option);
        // Edge only. Where the panel has already been painted, a second fill of 0.06 would add up
        // to about 0.12.
        paintField(*painter, option->rect, state, false);
        return;
    }
    case PE_Frame:
    case PE_FrameWindow:
    case PE_FrameDockWidget:
        if (option->rect.width() > 2 && option->rect.height() > 2) {
            strokeInside(*painter, option->rect, 6, Palette::withOpacity(Qt::white, fieldEdge));
        }
        return;
    case PE_PanelMenu:
    case PE_FrameMenu:
    case PE_PanelTipLabel:
        painter->save();
        // PE_FrameMenu gets the edge alone, as a fill would cover whatever is already painted
        // inside the menu.
        if (element != PE_FrameMenu) {
            painter->fillRect(option->rect, menuFill());
        }
        painter->setPen(menuEdge());
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen draws a rectangle's right and bottom lines just beyond its size. Taking
        // one pixel off keeps them inside, or they would be clipped away.
        painter->drawRect(QRect(option->rect).adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    case PE_PanelScrollAreaCorner:
        return;
    case PE_PanelButtonCommand:
    case PE_PanelButtonBevel: {
        FieldState state = fieldState(*option);
        // Keeps paintField from turning the edge green. Focus is read again from the option itself
        // further down.
        state.focused = false;
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
        // A disabled default button falls through to the plain field, so it shows no green that
        // would invite a click.
        if (isDefault && state.enabled) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const qreal fill = state.pressed ? 0.38 : state.hovered ? 0.32 : 0.26;
            painter->fillPath(roundedShape(option->rect, fieldRadius), Palette::withOpacity(Palette::green(), fill));
            strokeInside(*painter, option->rect, fieldRadius, Palette::withOpacity(Palette::green(), focusEdge));
            painter->restore();
        } else {
            paintField(*painter, option->rect, state);
        }
        if (option->state & State_HasFocus) {
            strokeInside(*painter,
                option->rect.adjusted(-1, -1, 1, 1),
                fieldRadius + 1,
                Palette::withOpacity(Palette::green(), 0.5));
        }
        return;
    }
    case PE_PanelButtonTool:
        // Tool buttons are flat at rest: nothing is painted until the pointer is over them, they
        // are held down or they are checked.
        if (option->state & (State_MouseOver | State_Sunken | State_On)) {
            FieldState state = fieldState(*option);
            state.focused = false;
            // A checked button counts as pressed, so it keeps the stronger fill of 0.14 after the
            // pointer leaves.
            state.pressed = (option->state & (State_Sunken | State_On)) != 0;
            paintField(*painter, option->rect, state);
        }
        return;
    case PE_FrameButtonTool:
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void DarkStyle::drawControl(
    ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    if (element == CE_MenuItem) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            if (item->menuItemType == QStyleOptionMenuItem::Separator) {
                painter->save();
                painter->setPen(Palette::withOpacity(Qt::white, 0.12));
                const int y = item->rect.center().y();
                painter->drawLine(item->rect.left() + 6, y, item->rect.right() - 6, y);
                painter->restore();
                return;
            }
            // The option is const and belongs to the caller, so the changes below go into a copy
            // that lasts for this one item.
            QStyleOptionMenuItem plain(*item);
            const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
            if (selected) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->fillPath(roundedShape(QRectF(item->rect).adjusted(1, 0, -1, 0), menuSelectionRadius),
                    Palette::mix(menuFill(), Palette::green(), selectionOpacity));
                painter->restore();
                // The highlight is already painted, so the flag is cleared to stop Fusion from
                // painting its own over it.
                plain.state &= ~State_Selected;
            }
            // Every item's text is the menu's text colour; a selected item
            // keeps it over the green.
            plain.palette.setColor(QPalette::Text, option->palette.color(QPalette::Text));
            // The shortcut (after the tab) reads as the desktop writes it,
            // "Ctrl+," also in a right-to-left menu: isolated left to right,
            // or its "+," would run to the other side of "Ctrl".
            if (const qsizetype tab = plain.text.indexOf(u'\t'); tab >= 0 && tab + 1 < plain.text.size()) {
                // The tab stays in front of the isolate marks, because the text is split there
                // into label and shortcut. "Open", tab, "Ctrl+O" becomes "Open", tab, U+2066,
                // "Ctrl+O", U+2069. A text that ends in its tab has no shortcut and is left alone.
                plain.text = plain.text.left(tab + 1) + QChar(0x2066) + plain.text.mid(tab + 1) + QChar(0x2069);
            }
            QProxyStyle::drawControl(element, &plain, painter, widget);
            return;
        }
    }
    if (element == CE_MenuEmptyArea || element == CE_MenuTearoff) {
        // Nothing is painted, so the menu panel's own fill shows through here.
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void DarkStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    switch (control) {
    case CC_ScrollBar:
        drawScrollBar(option, painter, widget);
        return;
    case CC_Slider:
        drawSlider(option, painter, widget);
        return;
    case CC_ComboBox:
        drawComboBox(option, painter, widget);
        return;
    case CC_SpinBox:
        drawSpinBox(option, painter, widget);
        return;
    case CC_ToolButton:
        if (const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option);
            tool && (tool->features & QStyleOptionToolButton::HasMenu)
            && !(tool->features & QStyleOptionToolButton::MenuButtonPopup)) {
            drawMenuToolButton(*tool, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    default:
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
}

void DarkStyle::drawScrollBar(const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (!bar) {
        return;
    }
    const bool horizontal = bar->orientation == Qt::Horizontal;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF groove = subControlRect(CC_ScrollBar, bar, SC_ScrollBarGroove, widget);
    // Two pixels off each long side leave a 6 px track in the 10 px bar. The whole 10 px still
    // take clicks, since the rectangles from subControlRect are not changed.
    const QRectF inset = horizontal ? groove.adjusted(0, 2, 0, -2) : groove.adjusted(2, 0, -2, 0);
    painter->fillPath(capsuleShape(inset), Palette::withOpacity(Qt::white, scrollTrack));
    if (bar->maximum > bar->minimum) {
        const QRectF handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        const QRectF knob = horizontal ? handle.adjusted(1, 2, -1, -2) : handle.adjusted(2, 1, -2, -1);
        // The hover and pressed flags cover the whole bar. This narrows them to the handle, so
        // pointing at the track does not light it.
        const bool onHandle = bar->activeSubControls & SC_ScrollBarSlider;
        const qreal opacity = (onHandle && (bar->state & State_Sunken)) ? scrollHandlePressed
            : (onHandle && (bar->state & State_MouseOver))              ? scrollHandleHover
                                                                        : scrollHandle;
        const QPainterPath shape
            = horizontal ? roundedShape(knob, knob.height() / 2) : roundedShape(knob, knob.width() / 2);
        painter->fillPath(
            shape, Palette::withOpacity(Qt::white, (bar->state & State_Enabled) ? opacity : scrollTrack * 2));
    }
    painter->restore();
}

void DarkStyle::drawSlider(const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (!slider) {
        return;
    }
    const bool horizontal = slider->orientation == Qt::Horizontal;
    const bool enabled = slider->state & State_Enabled;
    const QRectF groove = subControlRect(CC_Slider, slider, SC_SliderGroove, widget);
    const QRectF handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
    const QPointF knobCentre = handle.center();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The track is centred on the knob, not on the groove, so the two stay in line even if the
    // groove's rectangle lies off centre.
    const QRectF track = horizontal
        ? QRectF(groove.left(), knobCentre.y() - sliderTrackThickness / 2, groove.width(), sliderTrackThickness)
        : QRectF(knobCentre.x() - sliderTrackThickness / 2, groove.top(), sliderTrackThickness, groove.height());
    // Half the shorter side rounds the ends in both orientations, and also when the filled part is
    // shorter than it is thick.
    const auto capsule = [](const QRectF &r) { return roundedShape(r, std::min(r.width(), r.height()) / 2); };
    painter->fillPath(capsule(track), Palette::withOpacity(Qt::white, sliderTrack));
    // The part from the start to the knob, green: the start is where the
    // minimum lies (the far end when the slider runs the other way).
    QRectF filled = track;
    if (horizontal) {
        // Direction needs no mirroring here, because QSlider already counts it into upsideDown. On
        // a track from 0 to 100 with the knob at 30, the green covers 0 to 30, or 30 to 100 when
        // the flag is set.
        if (slider->upsideDown) {
            filled.setLeft(knobCentre.x());
        } else {
            filled.setRight(knobCentre.x());
        }
    } else {
        // An ordinary vertical QSlider has its minimum at the bottom and sets upsideDown, so its
        // green runs from the knob down.
        if (slider->upsideDown) {
            filled.setTop(knobCentre.y());
        } else {
            filled.setBottom(knobCentre.y());
        }
    }
    painter->fillPath(capsule(filled), Palette::withOpacity(Palette::green(), enabled ? 0.9 : 0.35));
    // The smallest of the three keeps the knob round and inside its handle, even when the slider
    // is squeezed below 16 px.
    const qreal d = std::min({ handle.width(), handle.height(), qreal(sliderKnob) });
    const QRectF knob(knobCentre.x() - d / 2, knobCentre.y() - d / 2, d, d);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Palette::withOpacity(Qt::black, 0.25));
    // A soft shadow one pixel lower. It has to come before the knob, which then covers all but its
    // lower rim.
    painter->drawEllipse(knob.translated(0, 1));
    painter->setBrush(enabled ? QColor(Qt::white) : Palette::mix(Palette::navy(), Qt::white, 0.45));
    painter->drawEllipse(knob);
    if (slider->state & State_HasFocus) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Palette::withOpacity(Palette::green(), focusEdge), 2));
        painter->drawEllipse(knob.adjusted(-2, -2, 2, 2));
    }
    painter->restore();
}

void DarkStyle::drawComboBox(const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (!combo) {
        return;
    }
    FieldState state = fieldState(*option);
    // Here the pressed look means that the list is open, which QComboBox reports as State_On, so
    // the field stays lit for as long as the list shows.
    state.pressed = combo->state & State_On;
    if (combo->frame) {
        paintField(*painter, option->rect, state);
    }
    // The current text is not drawn here: QComboBox asks for it separately as a label, which goes
    // through drawControl to Fusion.
    const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
    paintChevron(*painter, arrow, false, 8, arrowColor(state.enabled));
}

void DarkStyle::drawMenuToolButton(const QStyleOptionToolButton &tool, QPainter *painter, const QWidget *widget) const
{
    // A button that opens a menu: its text, then a chevron at the trailing
    // end, centred on the text's line (Qt's own small arrow in the corner
    // reads as an underscore).
    const bool enabled = tool.state & State_Enabled;
    if (tool.state & (State_MouseOver | State_Sunken | State_On)) {
        // Painted over the full button before the label, so that the background also runs behind
        // the chevron.
        drawPrimitive(PE_PanelButtonTool, &tool, painter, widget);
    }
    const int room = menuIndicatorRoom;
    QStyleOptionToolButton label(tool);
    // Without this flag the base style draws no menu arrow of its own beside the chevron.
    label.features &= ~QStyleOptionToolButton::HasMenu;
    // The background is already there. With these states left in, the base style would ask for it
    // again, and the translucent fill would double over the label's part.
    label.state &= ~(State_MouseOver | State_Sunken | State_On);
    label.rect = visualRect(tool.direction, tool.rect, tool.rect.adjusted(0, 0, -room, 0));
    QProxyStyle::drawComplexControl(CC_ToolButton, &label, painter, widget);
    // right() is the last pixel inside a QRect, hence the + 1. A button 100 px wide from 0 gives
    // 99 - 16 + 1 = 84, just where the 84 px label ends. Right to left, both are mirrored.
    const QRect chevron
        = visualRect(tool.direction, tool.rect, QRect(tool.rect.right() - room + 1, tool.rect.top(), room, tool.rect.height()));
    paintChevron(*painter, chevron, false, 8, arrowColor(enabled));
}

void DarkStyle::drawSpinBox(const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
    if (!spin) {
        return;
    }
    FieldState state = fieldState(*option);
    // The field as a whole stays calm, since hover and press belong to the single step buttons,
    // which are lit in the loop below.
    state.hovered = false;
    state.pressed = false;
    if (spin->frame) {
        paintField(*painter, option->rect, state);
    }
    if (spin->buttonSymbols == QAbstractSpinBox::NoButtons) {
        return;
    }
    const QRect up = subControlRect(CC_SpinBox, spin, SC_SpinBoxUp, widget);
    const QRect down = subControlRect(CC_SpinBox, spin, SC_SpinBoxDown, widget);
    const QRectF buttons = QRectF(up).united(QRectF(down));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The buttons' fills are square, so they are clipped to the field's outline or they would
    // stick out at its rounded corners. The restore at the end lifts the clip.
    painter->setClipPath(roundedShape(option->rect, fieldRadius));
    // A hairline between the text and the buttons, on the side the buttons are.
    const qreal edgeX = spin->direction == Qt::RightToLeft ? buttons.right() : buttons.left();
    painter->setPen(Palette::withOpacity(Qt::white, 0.1));
    // bottom() is the last pixel inside, so - 3 leaves the same 4 px as at the top: in a field 30
    // px high the line runs from 4 to 26.
    painter->drawLine(QPointF(edgeX, option->rect.top() + 4), QPointF(edgeX, option->rect.bottom() - 3));
    for (const auto &[rect, sub, enabledStep] : { std::tuple { up, SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled },
             std::tuple { down, SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled } }) {
        // At the top of its range a spin box drops StepUpEnabled, so the up arrow goes faint and
        // stops reacting while the down arrow keeps working.
        const bool enabled = state.enabled && (spin->stepEnabled & enabledStep);
        // activeSubControls names the part under the pointer, so only one of the two buttons
        // lights up, although the state flags cover the whole box.
        if (enabled && (spin->activeSubControls & sub) && (spin->state & (State_Sunken | State_MouseOver))) {
            painter->fillRect(rect, Palette::withOpacity(Qt::white, (spin->state & State_Sunken) ? 0.12 : 0.06));
        }
        paintChevron(*painter, rect, sub == SC_SpinBoxUp, 7, arrowColor(enabled));
    }
    painter->restore();
}

} // namespace ostrel::ui
