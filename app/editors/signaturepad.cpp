/*
 * Builds the sheet on which a signature is drawn or typed, and runs it. The card forwards the
 * mouse to the pad's drag methods and paints from the pad's mode, strokes, name and ink, keeping
 * no copy of them. Changes to these end in refresh, which brings the widgets into line. Using or
 * cancelling emits a signal and leaves the sheet open, and dismiss is what closes it.
 */
#include "signaturepad.h"

#include "image/colourtext.h"
#include "localisation/l10n.h"
#include "ui/applanguage.h"
#include "ui/buttonrow.h"
#include "ui/colourswatch.h"
#include "ui/glassbackdrop.h"
#include "ui/glassprimarybutton.h"
#include "ui/glasssecondarybutton.h"
#include "ui/glasstoggle.h"
#include "ui/greensegmented.h"
#include "ui/shapes.h"
#include "ui/smallwindow.h"
#include "ui/textstyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::editors {

using localisation::L10n;

namespace {

constexpr qreal kAreaRadius = 14;
// The signing line is 28 in from both sides and 52 below the middle, so on the 560 × 210 card it
// is 504 long at y = 157.
constexpr qreal kGuideInset = 28;
constexpr qreal kGuideDrop = 52;
constexpr qreal kPreviewPixelSize = 54;
// A factor, not a size: the 54 pixel preview shrinks to 22 at the least.
constexpr qreal kPreviewSmallest = 0.4;
constexpr qreal kPreviewSideSpace = 24;

// The card, the swatches and the finished picture share this conversion, so an ink has the same
// colour in all three.
QColor inkColour(const QString &hex)
{
    return image::colorFromHex(hex, 1.0);
}

constexpr int kSwatchSide = 20;

} // namespace

// The white card the signature is made on. Always left to right, so strokes
// never mirror.
class SignaturePad::Area final : public QWidget {
public:
    explicit Area(SignaturePad *pad)
        : QWidget(pad)
        , m_pad(pad)
    {
        setFixedSize(areaSize);
        setLayoutDirection(Qt::LeftToRight);
        setCursor(Qt::CrossCursor);
        setObjectName(QStringLiteral("drawingArea"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        painter.fillPath(ui::roundedShape(area, kAreaRadius), Qt::white);
        painter.fillRect(QRectF(kGuideInset, area.center().y() + kGuideDrop, area.width() - 2 * kGuideInset, 1),
                         QColor(0, 0, 0, qRound(0.12 * 255)));
        const QColor ink = inkColour(m_pad->ink());
        if (m_pad->mode() == Mode::draw) {
            // The same pen as in SignatureInk::drawnImage, at one pixel per point instead of
            // three, so the card shows what the picture will hold.
            QPen pen(ink, SignatureInk::strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            const auto drawStroke = [&painter](const SignatureInk::Stroke &stroke) {
                // A one-point stroke is left out here as it is in the picture, so a press shows no
                // dot until the pointer moves.
                if (stroke.size() >= 2) {
                    painter.drawPolyline(QPolygonF(stroke));
                }
            };
            for (const SignatureInk::Stroke &stroke : m_pad->strokes()) {
                drawStroke(stroke);
            }
            // The stroke under way joins the finished ones at release, so until then it is painted
            // separately.
            drawStroke(m_pad->currentStroke());
            // The hint goes at the press, because the first point already fills the current
            // stroke.
            if (m_pad->strokes().isEmpty() && m_pad->currentStroke().isEmpty()) {
                painter.setPen(QColor(0, 0, 0, qRound(0.35 * 255)));
                painter.setFont(ui::TextStyle::body());
                painter.drawText(area, Qt::AlignCenter, L10n::text(u"sign.drawHint"));
            }
            return;
        }
        // From here on the typed name is previewed; drawing mode has returned above.
        const QString text = m_pad->name().isEmpty() ? L10n::text(u"sign.typePlaceholder")
                                                     : SignatureInk::typedDisplayText(m_pad->name());
        QFont font = SignatureInk::signatureFont(text, kPreviewPixelSize);
        // One line, shrunk to fit down to 0.4 of its size.
        const qreal room = area.width() - 2 * kPreviewSideSpace;
        const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
        // The card leaves 512 for the text. A name 800 wide gets the factor 0.64 and is set at 35
        // pixels; beyond about 1280 the factor stays at 0.4 and the line is wider than its room.
        if (natural > room && natural > 0) {
            font.setPixelSize(std::max(1, qRound(kPreviewPixelSize * std::max(kPreviewSmallest, room / natural))));
        }
        painter.setFont(font);
        painter.setPen(m_pad->name().isEmpty() ? QColor(0, 0, 0, qRound(0.25 * 255)) : ink);
        painter.drawText(area.adjusted(kPreviewSideSpace, 0, -kPreviewSideSpace, 0), Qt::AlignCenter, text);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_pad->mode() == Mode::draw) {
            m_pad->dragChanged(event->position());
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A move event has no button of its own, so the held buttons are tested instead.
        if ((event->buttons() & Qt::LeftButton) && m_pad->mode() == Mode::draw) {
            m_pad->dragChanged(event->position());
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_pad->mode() == Mode::draw) {
            m_pad->dragEnded();
        }
    }

private:
    // Kept apart from the parent, because the layout moves the card under the backdrop and
    // parentWidget() then no longer gives the pad.
    SignaturePad *m_pad;
};

// Creates the widgets, then connects them, and calls refresh last, since refresh uses the name
// field, the Use button, the card and the swatches without checking that they exist.
SignaturePad::SignaturePad(bool keyringAvailable, QWidget *parent)
    : QDialog(parent)
    , m_ink(SignatureInk::palette().first())
    , m_keyringAvailable(keyringAvailable)
{
    ui::makeSmallWindow(*this, ui::SmallWindowKind::sheet);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L10n::text(u"sign.create"));
    // The editor window's look and language reach the sheet.
    setAttribute(Qt::WA_WindowPropagation);
    setFixedWidth(width);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *backdrop = new ui::GlassBackdrop(this, ui::GlassBackdrop::Edge::visible);
    outer->addWidget(backdrop);

    auto *stack = new QVBoxLayout(backdrop);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(14);

    auto *header = new QHBoxLayout;
    auto *title = ui::TextStyle::label(L10n::text(u"sign.create"), ui::TextStyle::sheetTitle(), backdrop);
    header->addWidget(title);
    header->addStretch();
    m_modes = new ui::GreenSegmented(
        {
            { QStringLiteral("draw"), L10n::text(u"sign.draw"), std::nullopt, std::nullopt },
            { QStringLiteral("type"), L10n::text(u"sign.type"), std::nullopt, std::nullopt },
        },
        QStringLiteral("draw"),
        false,
        backdrop);
    m_modes->setObjectName(QStringLiteral("mode"));
    header->addWidget(m_modes);
    stack->addLayout(header);

    m_area = new Area(this);
    stack->addWidget(m_area, 0, Qt::AlignHCenter);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(10);
    m_nameField = new QLineEdit(backdrop);
    m_nameField->setObjectName(QStringLiteral("name"));
    m_nameField->setPlaceholderText(L10n::text(u"sign.typePlaceholder"));
    m_nameField->setFixedWidth(220);
    m_nameField->setMaxLength(SignatureInk::nameLimit);
    tools->addWidget(m_nameField);
    for (const QString &hex : SignatureInk::palette()) {
        auto *swatch = new ui::ColourSwatch(hex, inkColour(hex), kSwatchSide, backdrop);
        swatch->setCursor(Qt::PointingHandCursor);
        // Picking an ink must not take the keyboard focus from the name being typed.
        swatch->setFocusPolicy(Qt::NoFocus);
        connect(swatch, &QAbstractButton::clicked, this, [this, hex] { setInk(hex); });
        m_swatches.append(swatch);
        tools->addWidget(swatch);
    }
    tools->addStretch();
    auto *clearButton = new ui::GlassSecondaryButton(L10n::text(u"sign.clear"), backdrop);
    clearButton->setObjectName(QStringLiteral("clear"));
    tools->addWidget(clearButton);
    stack->addLayout(tools);

    m_remember = new ui::GlassToggle(L10n::text(u"sign.remember"), backdrop);
    m_remember->setObjectName(QStringLiteral("remember"));
    // The switch starts on wherever there is a keyring, so remembering is the default and the user
    // opts out.
    m_remember->setChecked(keyringAvailable);
    m_remember->setEnabled(keyringAvailable);
    stack->addWidget(m_remember);
    if (!keyringAvailable) {
        auto *why = ui::TextStyle::label(
            L10n::text(u"sign.rememberUnavailable"), ui::TextStyle::callout(), backdrop, ui::TextStyle::secondary());
        why->setObjectName(QStringLiteral("rememberUnavailable"));
        stack->addWidget(why);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancelButton = new ui::GlassSecondaryButton(L10n::text(u"common.cancel"), backdrop);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    m_use = new ui::GlassPrimaryButton(L10n::text(u"sign.use"), backdrop);
    m_use->setObjectName(QStringLiteral("use"));
    m_use->setFixedWidth(190);
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_use);
    ui::shareButtonHeight({ cancelButton, m_use });
    stack->addLayout(buttons);

    // Any value other than "type" selects drawing.
    connect(m_modes, &ui::GreenSegmented::selectionChanged, this, [this](const QVariant &value) {
        setMode(value.toString() == u"type" ? Mode::type : Mode::draw);
    });
    // textEdited reports the user's typing but not setText, so setName can write to the field
    // without being called again.
    connect(m_nameField, &QLineEdit::textEdited, this, &SignaturePad::setName);
    connect(clearButton, &QAbstractButton::clicked, this, &SignaturePad::clear);
    connect(cancelButton, &QAbstractButton::clicked, this, &SignaturePad::reject);
    connect(m_use, &QAbstractButton::clicked, this, &SignaturePad::use);
    // Return and the keypad's Enter are separate keys in Qt. The shortcuts do not go through the
    // button, so they have to ask canUse themselves.
    for (const QKeySequence &key : { QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) }) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (canUse()) {
                use();
            }
        });
    }

    ui::AppLanguage::apply(this);
    // Set once more after the language has been applied to the sheet, so the card ends up left to
    // right whatever that did.
    m_area->setLayoutDirection(Qt::LeftToRight);
    refresh();
}

SignaturePad::~SignaturePad() = default;

// Strokes and name are both left alone, so switching modes and back loses nothing.
void SignaturePad::setMode(Mode mode)
{
    m_mode = mode;
    m_modes->setSelection(mode == Mode::type ? QStringLiteral("type") : QStringLiteral("draw"));
    if (mode == Mode::type) {
        m_nameField->setFocus();
    }
    refresh();
}

void SignaturePad::setName(const QString &name)
{
    m_name = name.left(SignatureInk::nameLimit);
    // setText moves the cursor to the end, so the field is written only when it differs; otherwise
    // typing in the middle of a name would be disturbed.
    if (m_nameField->text() != m_name) {
        m_nameField->setText(m_name);
    }
    refresh();
}

void SignaturePad::setInk(const QString &ink)
{
    m_ink = ink;
    refresh();
}

bool SignaturePad::remember() const
{
    return m_keyringAvailable && m_remember->isChecked();
}

// Both the press and the moves arrive here, the press giving the first point. A point at (600, -5)
// is stored as (560, 0).
void SignaturePad::dragChanged(QPointF point)
{
    // Ink stays on the card: a stroke that leaves it follows its edge.
    m_current.append(QPointF(std::clamp<qreal>(point.x(), 0, areaSize.width()),
                             std::clamp<qreal>(point.y(), 0, areaSize.height())));
    refresh();
}

void SignaturePad::dragEnded()
{
    // A click without a move leaves a single point and is dropped, so each stored stroke has at
    // least two and a mere click does not enable Use.
    if (m_current.size() > 1) {
        m_strokes.append(m_current);
    }
    m_current.clear();
    refresh();
}

void SignaturePad::clear()
{
    m_strokes.clear();
    m_current.clear();
    // Clearing the field does not emit textEdited, so the name has to be emptied here as well.
    m_name.clear();
    m_nameField->clear();
    refresh();
}

// Only the mode being shown counts: strokes do not enable Use while typing, nor a name while
// drawing. A stroke still under way does not count either.
bool SignaturePad::canUse() const
{
    return m_mode == Mode::draw ? !m_strokes.isEmpty() : !m_name.trimmed().isEmpty();
}

// The picture is made anew from the strokes or the name, not taken from the card, so the guide
// line, the hint and the shrunken preview never get into it.
std::optional<QImage> SignaturePad::makeImage() const
{
    const QColor ink = inkColour(m_ink);
    if (m_mode == Mode::type) {
        return SignatureInk::typedImage(m_name, ink);
    }
    return SignatureInk::drawnImage(m_strokes, ink);
}

void SignaturePad::use()
{
    const std::optional<QImage> image = makeImage();
    // canUse does not promise a picture: a name may have no outlines or come out too large. The
    // sheet then stays open with its contents.
    if (!image) {
        return;
    }
    Q_EMIT used(*image, remember());
}

// Goes straight to QDialog::done, because reject is overridden below and would only emit cancelled
// again.
void SignaturePad::dismiss()
{
    QDialog::done(QDialog::Rejected);
}

QWidget *SignaturePad::drawingArea() const
{
    return m_area;
}

// QDialog sends Escape and the close button here. The base version is not called, since it would
// hide the sheet before its owner has answered.
void SignaturePad::reject()
{
    Q_EMIT cancelled();
}

void SignaturePad::refresh()
{
    m_nameField->setVisible(m_mode == Mode::type);
    m_use->setEnabled(canUse());
    m_area->update();
    for (ui::ColourSwatch *swatch : std::as_const(m_swatches)) {
        // The comparison is exact, including letter case, so setInk needs the swatch's own
        // spelling for a swatch to be marked.
        swatch->setChosen(swatch->colourText() == m_ink);
    }
}

} // namespace ostrel::editors
