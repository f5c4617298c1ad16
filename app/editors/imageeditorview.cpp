/*
 * Builds the controls for the model's kind and keeps them in step with the model. A control writes
 * its setting to the model, and the model's signals lead to modelToolsChanged() and
 * modelMarksChanged(), which write the model's values back to the controls. The write-back must
 * not come round as a new edit, so the slider and the text field each guard against that. The
 * constructor builds toolbar, canvas and bottom bar before it runs those two methods, since they
 * use widgets from both bars. Apply and Cancel do no more than call the callbacks given to the
 * constructor; what follows is the caller's affair.
 */
#include "imageeditorview.h"

#include "editormodel.h"
#include "imageeditorcanvas.h"
#include "tooltile.h"

#include "image/colourtext.h"
#include "localisation/l10n.h"
#include "ui/buttonrow.h"
#include "ui/colourswatch.h"
#include "ui/glassprimarybutton.h"
#include "ui/glasssecondarybutton.h"
#include "ui/greensegmented.h"
#include "ui/textstyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace ostrel::editors {

using actions::EditorKind;
using localisation::L10n;

namespace {

constexpr int sideMargin = 18;
// Below the window manager's own title bar there is no title bar to leave
// room for: the top takes the bottom's margin.
constexpr int topMargin = 16;
constexpr int bottomMargin = 16;
constexpr int rowSpacing = 12;
constexpr int toolbarSpacing = 12;
constexpr int bottomSpacing = 10;
constexpr int swatchSpacing = 5;
// QSlider holds whole numbers, so the width range is spread over this many steps, each 0.027 /
// 1000 = 0.000027 of width.
constexpr int sliderSteps = 1000;

// An empty key for sign, which has no hint here. With no default case, a compiler that warns about
// unhandled enum values points out a new kind.
QString hintKey(EditorKind kind)
{
    switch (kind) {
    case EditorKind::crop:
        return QStringLiteral("editor.crop.hint");
    case EditorKind::redact:
        return QStringLiteral("editor.redact.hint");
    case EditorKind::annotate:
        return QStringLiteral("editor.annotate.hint");
    case EditorKind::sign:
        break;
    }
    return {};
}

// One tool's entry in the picker. Both pointers are to string literals, which live as long as the
// program, so the table can be constexpr and nothing has to be freed.
struct ToolLook {
    EditorModel::Tool tool;
    const char *symbol;
    const char16_t *helpKey;
};

// The order here is the order in the picker. Each entry carries its own tool value, so rows can be
// moved without changing what a button selects; a tool left out gets no button.
constexpr ToolLook toolLooks[] = {
    { EditorModel::Tool::rect, "rectangle", u"editor.tool.rect" },
    { EditorModel::Tool::ellipse, "circle", u"editor.tool.ellipse" },
    { EditorModel::Tool::arrow, "arrow.up.right", u"editor.tool.arrow" },
    { EditorModel::Tool::pen, "scribble", u"editor.tool.pen" },
    { EditorModel::Tool::highlight, "highlighter", u"editor.tool.highlight" },
    { EditorModel::Tool::text, "textformat", u"editor.tool.text" },
};

// Widths outside the range land on the nearest end. 0.003 gives 0, 0.0165 gives 500 and 0.03 gives
// 1000. The rounding loses detail, so a width read back from its position may differ slightly from
// the one put in.
int sliderPosition(double width)
{
    constexpr double range = ImageEditorView::maximumWidth - ImageEditorView::minimumWidth;
    const double t = (width - ImageEditorView::minimumWidth) / range;
    return int(std::lround(std::clamp(t, 0.0, 1.0) * sliderSteps));
}

// The reverse of sliderPosition() for whole steps: position 250 gives 0.003 + 0.027 * 0.25 =
// 0.00975.
double widthAt(int position)
{
    return ImageEditorView::minimumWidth
        + (ImageEditorView::maximumWidth - ImageEditorView::minimumWidth) * double(position) / sliderSteps;
}

// No fixed ratio becomes an invalid QVariant, the same value the picker's free item carries.
QVariant aspectValue(const std::optional<double> &aspect)
{
    return aspect ? QVariant(*aspect) : QVariant();
}

} // namespace

ImageEditorView::ImageEditorView(EditorModel *model,
                                 Done onDone,
                                 Cancel onCancel,
                                 QStringList swatches,
                                 QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onDone(std::move(onDone))
    , m_onCancel(std::move(onCancel))
    , m_swatchColours(std::move(swatches))
{
    setObjectName(QStringLiteral("imageEditor"));
    // The view now owns the model and deletes it along with the child widgets. The canvas keeps a
    // plain reference to it, so no child's destructor may count on the model still being there.
    m_model->setParent(this);
    // Keys that no control takes (Escape, Return, Ctrl+Z) come here.
    setFocusPolicy(Qt::StrongFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(sideMargin, topMargin, sideMargin, bottomMargin);
    column->setSpacing(rowSpacing);
    column->addWidget(makeToolbar());
    m_canvas = new ImageEditorCanvas(*m_model, this);
    // The stretch gives the canvas the spare height; the two bars keep their own.
    column->addWidget(m_canvas, 1);
    column->addWidget(makeBottomBar());

    connect(m_model, &EditorModel::toolsChanged, this, &ImageEditorView::modelToolsChanged);
    connect(m_model, &EditorModel::marksChanged, this, &ImageEditorView::modelMarksChanged);
    // The connections report changes, not the state the model arrived with, so both are run once
    // by hand. Without them Apply would start enabled with no marks, and the annotate bar would
    // show the text row for any tool.
    modelToolsChanged();
    modelMarksChanged();
}

ImageEditorView::~ImageEditorView() = default;

QString ImageEditorView::applyTitle(EditorKind kind, int count)
{
    // Three files to crop give the title with "3"; one file, or three with annotate, give the
    // plain one.
    if (count >= 2 && kind != EditorKind::annotate) {
        return L10n::text(u"editor.applyAll", QString::number(count));
    }
    return L10n::text(u"common.apply");
}

QWidget *ImageEditorView::makeToolbar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(toolbarSpacing);

    row->addWidget(toolTile(m_model->symbol(), bar));
    row->addWidget(ui::TextStyle::label(m_model->title(), ui::TextStyle::title2(), bar));
    row->addStretch(1);
    // Null for sign, which has no controls. The other kinds return a widget without a parent; the
    // bar becomes its parent here and so its owner.
    if (QWidget *controls = makeKindControls()) {
        controls->setParent(bar);
        row->addWidget(controls);
    }

    auto *undo = new ui::GlassSecondaryButton(QString(), bar);
    undo->setObjectName(QStringLiteral("undo"));
    undo->setSymbol(QStringLiteral("arrow.uturn.backward"));
    undo->setToolTip(L10n::text(u"editor.undo"));
    undo->setAccessibleName(L10n::text(u"editor.undo"));
    // Reached with Tab but not by clicking, so a click on undo leaves the keyboard focus where it
    // was, in the text field for instance.
    undo->setFocusPolicy(Qt::TabFocus);
    connect(undo, &QAbstractButton::clicked, this, &ImageEditorView::undo);
    m_undo = undo;
    row->addWidget(undo);
    return bar;
}

QWidget *ImageEditorView::makeKindControls()
{
    switch (m_model->kind()) {
    case EditorKind::crop: {
        // The invalid QVariant of the first item means no fixed ratio. The quotients are written
        // with doubles, as 4 / 3 in whole numbers would be 1.
        const QList<ui::GreenSegmented::Item> ratios {
            { QVariant(), L10n::text(u"editor.aspect.free"), std::nullopt, std::nullopt },
            { 1.0, QStringLiteral("1:1"), std::nullopt, std::nullopt },
            { 4.0 / 3.0, QStringLiteral("4:3"), std::nullopt, std::nullopt },
            { 1.5, QStringLiteral("3:2"), std::nullopt, std::nullopt },
            { 16.0 / 9.0, QStringLiteral("16:9"), std::nullopt, std::nullopt },
        };
        m_picker = new ui::GreenSegmented(ratios, aspectValue(m_model->aspect()), true);
        m_picker->setObjectName(QStringLiteral("aspectPicker"));
        connect(m_picker, &ui::GreenSegmented::selectionChanged, this, [this](const QVariant &value) {
            m_model->setAspect(value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt);
        });
        return m_picker;
    }
    case EditorKind::redact: {
        // One style hides every box of the picture: the label says so.
        auto *controls = new QWidget;
        auto *row = new QHBoxLayout(controls);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *label = ui::TextStyle::label(
            L10n::text(u"editor.redact.style"), ui::TextStyle::callout(), controls, ui::TextStyle::secondary());
        label->setObjectName(QStringLiteral("styleLabel"));
        row->addWidget(label);
        const QList<ui::GreenSegmented::Item> styles {
            { false, L10n::text(u"editor.redact.black"), std::nullopt, std::nullopt },
            { true, L10n::text(u"editor.redact.pixelate"), std::nullopt, std::nullopt },
        };
        m_picker = new ui::GreenSegmented(styles, m_model->pixelate(), false, controls);
        m_picker->setObjectName(QStringLiteral("stylePicker"));
        // The label is a separate widget, so its text is repeated here for a screen reader that
        // lands on the picker.
        m_picker->setAccessibleDescription(label->text());
        connect(m_picker, &ui::GreenSegmented::selectionChanged, this, [this](const QVariant &value) {
            m_model->setPixelate(value.toBool());
        });
        row->addWidget(m_picker);
        return controls;
    }
    case EditorKind::annotate: {
        auto *controls = new QWidget;
        auto *row = new QHBoxLayout(controls);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(toolbarSpacing);

        QList<ui::GreenSegmented::Item> tools;
        for (const ToolLook &look : toolLooks) {
            // The tool travels through the picker as an int and is cast back in the handler below.
            // That cast holds because the picker offers no values but those of the table.
            tools.append({ int(look.tool), std::nullopt, QString::fromLatin1(look.symbol), L10n::text(look.helpKey) });
        }
        m_picker = new ui::GreenSegmented(tools, int(m_model->tool()), true, controls);
        m_picker->setObjectName(QStringLiteral("toolPicker"));
        connect(m_picker, &ui::GreenSegmented::selectionChanged, this, [this](const QVariant &value) {
            m_model->setTool(EditorModel::Tool(value.toInt()));
        });
        row->addWidget(m_picker);

        auto *wells = new QHBoxLayout;
        wells->setSpacing(swatchSpacing);
        for (const QString &colour : std::as_const(m_swatchColours)) {
            auto *swatch = new ui::ColourSwatch(colour, image::colorFromHex(colour), 18, controls);
            // The capture copies the text, since the loop's reference does not outlive this
            // function. The model gets the same text the swatch was made from, which
            // modelToolsChanged() later compares to find the chosen one.
            connect(swatch, &QAbstractButton::clicked, this, [this, colour] { m_model->setColor(colour); });
            m_swatches.append(swatch);
            wells->addWidget(swatch);
        }
        row->addLayout(wells);

        m_widthSlider = new QSlider(Qt::Horizontal, controls);
        m_widthSlider->setObjectName(QStringLiteral("widthSlider"));
        m_widthSlider->setRange(0, sliderSteps);
        m_widthSlider->setFixedWidth(sliderWidth);
        m_widthSlider->setToolTip(L10n::text(u"editor.width"));
        m_widthSlider->setAccessibleName(L10n::text(u"editor.width"));
        m_widthSlider->setFocusPolicy(Qt::TabFocus);
        connect(m_widthSlider, &QSlider::valueChanged, this, [this](int position) {
            // Only the user's moves write the width; the model's own value
            // is shown without being rounded to the slider's steps.
            if (position != sliderPosition(m_model->width())) {
                // A model width of 0.01 shows at step 259, which would read back as 0.009993. When
                // modelToolsChanged() moves the slider to 259, the position matches the model's,
                // nothing is written and the 0.01 survives.
                m_model->setWidth(widthAt(position));
            }
        });
        row->addWidget(m_widthSlider);
        return controls;
    }
    case EditorKind::sign:
        break;
    }
    return nullptr;
}

QWidget *ImageEditorView::makeBottomBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(bottomSpacing);
    const QColor secondary = ui::TextStyle::secondary();

    if (m_model->kind() == EditorKind::annotate) {
        // Made for annotate alone; for the other kinds the row and its field stay null.
        m_textRow = new QWidget(bar);
        auto *textRow = new QHBoxLayout(m_textRow);
        textRow->setContentsMargins(0, 0, 0, 0);
        textRow->setSpacing(bottomSpacing);
        m_textField = new QLineEdit(m_model->text(), m_textRow);
        m_textField->setObjectName(QStringLiteral("textField"));
        m_textField->setPlaceholderText(L10n::text(u"editor.text.placeholder"));
        m_textField->setFixedWidth(textFieldWidth);
        // textEdited reports the user's typing but not setText(), so text written back from the
        // model does not return to it as an edit.
        connect(m_textField, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setText(text); });
        textRow->addWidget(m_textField);
        textRow->addWidget(
            ui::TextStyle::label(L10n::text(u"editor.text.hint"), ui::TextStyle::caption(), m_textRow, secondary));
        row->addWidget(m_textRow);
    }
    m_hint = ui::TextStyle::label(L10n::text(hintKey(m_model->kind())), ui::TextStyle::callout(), bar, secondary);
    m_hint->setObjectName(QStringLiteral("hint"));
    row->addWidget(m_hint);
    row->addStretch(1);

    auto *cancel = new ui::GlassSecondaryButton(L10n::text(u"common.cancel"), bar);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setFocusPolicy(Qt::TabFocus);
    connect(cancel, &QAbstractButton::clicked, this, &ImageEditorView::cancel);
    m_cancel = cancel;
    row->addWidget(cancel);

    // The title is fixed here from the count at construction; neither model handler renews it.
    auto *apply = new ui::GlassPrimaryButton(applyTitle(m_model->kind(), m_model->count()), bar);
    apply->setObjectName(QStringLiteral("apply"));
    // At least this wide; "Apply to 3 images" in Arabic needs more.
    apply->setMinimumWidth(applyWidth);
    apply->setFocusPolicy(Qt::TabFocus);
    connect(apply, &QAbstractButton::clicked, this, &ImageEditorView::apply);
    m_apply = apply;
    row->addWidget(apply);
    ui::shareButtonHeight({ cancel, apply });
    return bar;
}

void ImageEditorView::modelToolsChanged()
{
    // Each case uses just the widgets built for that kind. The others are null: crop, for example,
    // has no width slider, and sign has not even a picker.
    switch (m_model->kind()) {
    case EditorKind::crop:
        m_picker->setSelection(aspectValue(m_model->aspect()));
        break;
    case EditorKind::redact:
        m_picker->setSelection(m_model->pixelate());
        break;
    case EditorKind::annotate: {
        m_picker->setSelection(int(m_model->tool()));
        for (ui::ColourSwatch *swatch : std::as_const(m_swatches)) {
            // Compared as text, so a model colour that matches no swatch's spelling leaves them
            // all unchosen.
            swatch->setChosen(swatch->colourText() == m_model->color());
        }
        if (sliderPosition(m_model->width()) != m_widthSlider->value()) {
            m_widthSlider->setValue(sliderPosition(m_model->width()));
        }
        // While the user types, the model already holds the field's text. Setting it again would
        // throw the cursor to the end and clear the field's undo history.
        if (m_textField->text() != m_model->text()) {
            m_textField->setText(m_model->text());
        }
        const bool placingText = m_model->tool() == EditorModel::Tool::text;
        // The text row and the hint take turns in the bottom bar: one is shown exactly when the
        // other is hidden.
        m_textRow->setVisible(placingText);
        m_hint->setVisible(!placingText);
        break;
    }
    case EditorKind::sign:
        break;
    }
}

void ImageEditorView::modelMarksChanged()
{
    // Return follows this state too, as keyPressEvent() asks the button whether it is enabled.
    m_apply->setEnabled(m_model->hasMarks());
}

void ImageEditorView::apply()
{
    // The marks are tested again because this slot can be called without going through the button.
    // An empty std::function throws when called, so the callback is tested as well, here and in
    // cancel().
    if (m_model->hasMarks() && m_onDone) {
        m_onDone(m_model->options());
    }
}

void ImageEditorView::cancel()
{
    if (m_onCancel) {
        m_onCancel();
    }
}

void ImageEditorView::undo()
{
    m_model->undo();
}

void ImageEditorView::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad arrives with the keypad modifier; with that removed it passes the
    // test for no modifiers below, like Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // matches() goes by the platform's own undo keys. A focused text field handles those keys
    // itself, so undo typed there changes its text and not the marks.
    if (event->matches(QKeySequence::Undo)) {
        undo();
        return;
    }
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            cancel();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A disabled Apply takes no Return either.
            if (m_apply->isEnabled()) {
                apply();
            }
            // Return is used up even while Apply is disabled, so it does not travel on to the
            // parent widget.
            return;
        default:
            break;
        }
    }
    // Everything else, Return with Shift or Ctrl included, goes to the base class, which ignores
    // the key and so lets the parent widget have it.
    QWidget::keyPressEvent(event);
}

} // namespace ostrel::editors
