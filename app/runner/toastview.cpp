#include "toastview.h"

#include "run/toastcontroller.h"
#include "run/toastmodel.h"

#include "desktop/clipboardwriter.h"
#include "desktop/filemanager.h"
#include "desktop/urlopener.h"
#include "localisation/l10n.h"
#include "ui/applanguage.h"
#include "ui/elidedlabel.h"
#include "ui/fonts.h"
#include "ui/linedirection.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/symbols.h"
#include "ui/unbreakable.h"
#include "ui/visualeffectblur.h"
#include "ui/wrappinglabel.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <optional>

namespace ostrel::runner {

using localisation::L10n;
using run::ToastModel;
using ui::Palette;

namespace {

// The state icon: the small spinner of the working card, or a symbol.
class StateIcon final : public QWidget {
public:
    explicit StateIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedWidth(24);
        setMinimumHeight(24);
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_phase = (m_phase + 1) % 12;
            update();
        });
    }

    void showSpinner()
    {
        m_symbol.clear();
        m_spinner = true;
        m_timer.start();
        update();
    }
    void showSymbol(const QString &symbol, qreal size, const QColor &color)
    {
        m_spinner = false;
        m_timer.stop();
        m_symbol = symbol;
        m_size = size;
        m_color = color;
        update();
    }
    void clear()
    {
        m_spinner = false;
        m_timer.stop();
        m_symbol.clear();
        update();
    }
    QString symbol() const { return m_symbol; }
    bool isSpinning() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, (height() - 24) / 2.0, 24, 24);
        if (m_spinner) {
            // Twelve spokes, the brightest one turning.
            const QPointF centre = box.center();
            for (int i = 0; i < 12; ++i) {
                const int age = (m_phase - i + 12) % 12;
                painter.save();
                painter.translate(centre);
                painter.rotate(i * 30.0);
                painter.setPen(QPen(Palette::withOpacity(Qt::white, 1.0 - age * 0.07), 2, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(QPointF(0, -4), QPointF(0, -8));
                painter.restore();
            }
        } else if (!m_symbol.isEmpty()) {
            ui::Symbols::paint(painter, m_symbol, box, m_color, m_size);
        }
    }

private:
    QTimer m_timer;
    int m_phase = 0;
    bool m_spinner = false;
    QString m_symbol;
    qreal m_size = 18;
    QColor m_color = Qt::white;
};

// The thin bar of the working card.
class ProgressLine final : public QWidget {
public:
    explicit ProgressLine(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(4);
    }
    void setFraction(double fraction)
    {
        m_fraction = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
        update();
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = rect();
        painter.fillPath(ui::capsuleShape(track), Palette::withOpacity(Qt::white, 0.15));
        const QRectF done = ui::leadingSpan(track, 0, m_fraction, layoutDirection());
        if (done.width() > 0) {
            painter.fillPath(ui::capsuleShape(done), Palette::green());
        }
    }

private:
    double m_fraction = 0;
};

// A button with no bezel of its own: a text, or a symbol.
class PlainButton final : public QAbstractButton {
public:
    PlainButton(const QString &name, QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setSymbol(const QString &symbol, qreal size, const QColor &color)
    {
        m_symbol = symbol;
        m_size = size;
        m_color = color;
        updateGeometry();
    }
    void setLook(const QFont &font, const QColor &color)
    {
        m_symbol.clear();
        setFont(font);
        m_color = color;
        updateGeometry();
    }
    QSize sizeHint() const override { return m_symbol.isEmpty() ? wordedSize(font(), text()) : symbolSize(m_size); }
    // The size of the button as words in `font`, or as a symbol of `size`.
    static QSize wordedSize(const QFont &font, const QString &text)
    {
        const QFontMetrics metrics(font);
        return { metrics.horizontalAdvance(text) + 2, metrics.height() + 4 };
    }
    static QSize symbolSize(qreal size)
    {
        const int side = qCeil(ui::Symbols::side(size)) + 4;
        return { side, side };
    }
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!m_symbol.isEmpty()) {
            ui::Symbols::paint(painter, m_symbol, rect(), m_color, m_size);
            return;
        }
        painter.setPen(m_color);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    QString m_symbol;
    qreal m_size = 13;
    QColor m_color = Qt::white;
};

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// A label that shows at most `lines` lines of its font.
void limitLines(QLabel *label, int lines)
{
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 1);
}

// The card's row: its margins, the icon's width and the gaps around the text
// column; the buttons' own gap.
constexpr int sideMargin = 16;
constexpr int iconWidth = 24;
constexpr int rowSpacing = 12;
constexpr int buttonSpacing = 10;
// The reveal button's words and its folder symbol.
constexpr qreal buttonTextSize = 13;

QFont buttonFont()
{
    return ui::systemFont(buttonTextSize, QFont::DemiBold);
}

// Sets `candidate` on the wrapping `label` and tells whether it then takes
// at most `lines` lines `width` wide.
bool fitsLines(QLabel *label, const QString &candidate, int width, int lines)
{
    label->setText(candidate);
    return label->heightForWidth(width) <= label->fontMetrics().lineSpacing() * lines + 1;
}

// Sets `text` on the wrapping `label`, `width` wide, whole when it fits on
// `lines` lines, else cut after the last word that fits, with an ellipsis
// (a label too short for its text would show a slice of the lines around
// its middle). The label measures itself, so the cut follows its own line
// breaks, also in right-to-left text. Returns whether the text was cut.
bool setTextWithinLines(QLabel *label, const QString &text, int width, int lines)
{
    const auto fits = [&](const QString &candidate) { return fitsLines(label, candidate, width, lines); };
    if (fits(text)) {
        return false;
    }
    const auto cutAt = [&](qsizetype length) {
        if (length > 0 && text[length - 1].isHighSurrogate()) {
            --length;
        }
        QString cut = text.left(length).trimmed();
        cut.append(u'\u2026');
        return cut;
    };
    // The longest beginning that fits, then back to the end of its last word.
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low + 1 < high) {
        const qsizetype middle = (low + high) / 2;
        (fits(cutAt(middle)) ? low : high) = middle;
    }
    const qsizetype space = text.lastIndexOf(u' ', low);
    label->setText(cutAt(space > low / 2 ? space : low));
    return true;
}

// Where the name a message quotes (“…” in English, «…» in Arabic) lies,
// inside its marks of direction: the first quoted part of `text`.
struct QuotedName {
    qsizetype start = 0;
    qsizetype length = 0;
};
std::optional<QuotedName> quotedName(const QString &text)
{
    for (const auto &[open, close] : { std::pair { u'\u201C', u'\u201D' }, std::pair { u'\u00AB', u'\u00BB' } }) {
        const qsizetype from = text.indexOf(open);
        const qsizetype to = from < 0 ? -1 : text.indexOf(close, from + 1);
        if (to < 0) {
            continue;
        }
        qsizetype start = from + 1;
        qsizetype end = to;
        while (start < end && text[start].category() == QChar::Other_Format) {
            ++start;
        }
        while (end > start && text[end - 1].category() == QChar::Other_Format) {
            --end;
        }
        if (end > start) {
            return QuotedName { start, end - start };
        }
    }
    return std::nullopt;
}

// Sets the failure's `text` on the wrapping `label`, `width` wide, whole when
// it fits on `lines` lines. Else the file name it quotes gives way first,
// cut in the middle (as a saved file's name is) so that its beginning and
// its extension stay, on one line, and the reason after it shows whole; only
// a message too long even so is cut at its end. Returns whether the text
// was cut.
bool setMessageWithinLines(QLabel *label, const QString &text, int width, int lines)
{
    const auto fits = [&](const QString &candidate) { return fitsLines(label, candidate, width, lines); };
    if (fits(text)) {
        return false;
    }
    if (const std::optional<QuotedName> name = quotedName(text)) {
        const QString whole = text.mid(name->start, name->length);
        const QFontMetrics metrics = label->fontMetrics();
        const auto withName = [&](int nameWidth) {
            return QString(text).replace(
                name->start, name->length, ui::unbreakable(metrics.elidedText(whole, Qt::ElideMiddle, nameWidth)));
        };
        // The widest name that lets the message fit; a few letters of it at least.
        int low = 0;
        int high = metrics.horizontalAdvance(whole);
        const int least = metrics.horizontalAdvance(QStringLiteral("abc\u2026xyz"));
        if (fits(withName(least))) {
            low = least;
            while (low + 1 < high) {
                const int middle = (low + high) / 2;
                (fits(withName(middle)) ? low : high) = middle;
            }
            label->setText(withName(low));
            return true;
        }
    }
    return setTextWithinLines(label, text, width, lines);
}

} // namespace

class ToastView::Parts {
public:
    StateIcon *icon = nullptr;
    ui::ElidedLabel *title = nullptr;
    ProgressLine *progress = nullptr;
    QLabel *detail = nullptr;          // the done card's detail, two lines
    ui::ElidedLabel *oneLineDetail = nullptr; // the narrow offer's detail, cut in the middle
    QWidget *failedRow = nullptr;
    QLabel *failedTitle = nullptr;
    QLabel *code = nullptr;
    QLabel *message = nullptr;
    QWidget *savedRow = nullptr; // under a failure: what the run wrote before
    QLabel *savedText = nullptr;
    PlainButton *savedPreview = nullptr;
    PlainButton *savedReveal = nullptr;
    PlainButton *cancel = nullptr;
    PlainButton *previewButton = nullptr;
    PlainButton *reveal = nullptr;
    PlainButton *copy = nullptr;
    PlainButton *contact = nullptr;
    PlainButton *offer = nullptr;
    PlainButton *close = nullptr;
};

ToastView::ToastView(run::ToastModel &model, ToastActions actions, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_actions(std::move(actions))
    , m_close(std::move(close))
    , d(std::make_unique<Parts>())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextColor(this, Qt::white);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(sideMargin, 10, sideMargin, 10);
    row->setSpacing(rowSpacing);

    d->icon = new StateIcon(this);
    row->addWidget(d->icon, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    column->addStretch();
    d->title = new ui::ElidedLabel(ui::systemFont(13, QFont::DemiBold), Qt::white, Qt::ElideRight, this);
    d->title->setObjectName(QStringLiteral("title"));
    column->addWidget(d->title);

    d->failedRow = new QWidget(this);
    auto *failedLayout = new QHBoxLayout(d->failedRow);
    failedLayout->setContentsMargins(0, 0, 0, 0);
    failedLayout->setSpacing(6);
    d->failedTitle = new QLabel(d->failedRow);
    d->failedTitle->setFont(ui::systemFont(13, QFont::DemiBold));
    failedLayout->addWidget(d->failedTitle);
    d->code = new QLabel(d->failedRow);
    d->code->setObjectName(QStringLiteral("code"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    mono.setBold(true);
    d->code->setFont(mono);
    d->code->setTextFormat(Qt::PlainText);
    d->code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    d->code->setLayoutDirection(Qt::LeftToRight);
    d->code->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setTextColor(d->code, Palette::goldLight());
    failedLayout->addWidget(d->code);
    failedLayout->addStretch();
    column->addWidget(d->failedRow);

    d->progress = new ProgressLine(this);
    column->addWidget(d->progress);

    d->detail = new ui::WrappingLabel(ui::systemFont(11), this);
    d->detail->setObjectName(QStringLiteral("detail"));
    column->addWidget(d->detail);
    d->oneLineDetail = new ui::ElidedLabel(ui::systemFont(11), Palette::withOpacity(Qt::white, 0.7), Qt::ElideMiddle, this);
    d->oneLineDetail->setObjectName(QStringLiteral("oneLineDetail"));
    column->addWidget(d->oneLineDetail);

    d->message = new ui::WrappingLabel(ui::systemFont(11), this);
    d->message->setObjectName(QStringLiteral("message"));
    setTextColor(d->message, Palette::withOpacity(Qt::white, 0.75));
    limitLines(d->message, 3);
    column->addWidget(d->message);

    d->savedRow = new QWidget(this);
    auto *savedLayout = new QHBoxLayout(d->savedRow);
    savedLayout->setContentsMargins(0, 2, 0, 0);
    savedLayout->setSpacing(8);
    d->savedText = new QLabel(d->savedRow);
    d->savedText->setObjectName(QStringLiteral("savedText"));
    d->savedText->setFont(ui::systemFont(11, QFont::DemiBold));
    d->savedText->setTextFormat(Qt::PlainText);
    setTextColor(d->savedText, Palette::green());
    savedLayout->addWidget(d->savedText);
    d->savedPreview = new PlainButton(QStringLiteral("savedPreview"), d->savedRow);
    d->savedPreview->setSymbol(QStringLiteral("eye"), 11, Qt::white);
    savedLayout->addWidget(d->savedPreview);
    d->savedReveal = new PlainButton(QStringLiteral("savedReveal"), d->savedRow);
    d->savedReveal->setLook(ui::systemFont(11, QFont::DemiBold), Qt::white);
    savedLayout->addWidget(d->savedReveal);
    savedLayout->addStretch();
    column->addWidget(d->savedRow);
    column->addStretch();
    row->addLayout(column, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    d->cancel = new PlainButton(QStringLiteral("cancel"), this);
    d->cancel->setLook(buttonFont(), Qt::white);
    d->previewButton = new PlainButton(QStringLiteral("preview"), this);
    d->previewButton->setSymbol(QStringLiteral("eye"), 13, Qt::white);
    d->reveal = new PlainButton(QStringLiteral("reveal"), this);
    d->reveal->setLook(buttonFont(), Qt::white);
    d->copy = new PlainButton(QStringLiteral("copyCode"), this);
    d->copy->setSymbol(QStringLiteral("doc.on.doc"), 13, Qt::white);
    d->contact = new PlainButton(QStringLiteral("contact"), this);
    d->contact->setSymbol(QStringLiteral("envelope"), 13, Qt::white);
    d->offer = new PlainButton(QStringLiteral("offer"), this);
    d->offer->setLook(ui::systemFont(13, QFont::Bold), Palette::green());
    d->close = new PlainButton(QStringLiteral("close"), this);
    d->close->setSymbol(QStringLiteral("xmark"), 10, Palette::withOpacity(Qt::white, 0.7));
    for (PlainButton *button : { d->cancel, d->previewButton, d->reveal, d->copy, d->contact, d->offer, d->close }) {
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    row->addLayout(buttons);

    connect(d->cancel, &QAbstractButton::clicked, this, [this] {
        if (const auto &cancel = m_model.onCancel()) {
            cancel();
        }
    });
    connect(d->previewButton, &QAbstractButton::clicked, this, &ToastView::preview);
    connect(d->reveal, &QAbstractButton::clicked, this, &ToastView::revealOutputs);
    connect(d->savedPreview, &QAbstractButton::clicked, this, &ToastView::preview);
    connect(d->savedReveal, &QAbstractButton::clicked, this, &ToastView::revealOutputs);
    connect(d->copy, &QAbstractButton::clicked, this, &ToastView::copyCode);
    connect(d->contact, &QAbstractButton::clicked, this, &ToastView::contactSupport);
    connect(d->offer, &QAbstractButton::clicked, this, &ToastView::runOffer);
    connect(d->close, &QAbstractButton::clicked, this, [this] {
        if (m_close) {
            m_close();
        }
    });
    connect(&m_model, &ToastModel::stateChanged, this, &ToastView::refresh);
    connect(&m_model, &ToastModel::progressChanged, this, [this](double fraction) { d->progress->setFraction(fraction); });
    refresh();
}

ToastView::~ToastView() = default;

void ToastView::refresh()
{
    ui::AppLanguage::apply(this);
    d->code->setLayoutDirection(Qt::LeftToRight);
    d->failedTitle->setText(L10n::text(u"toast.failed"));
    d->cancel->setText(L10n::text(u"common.cancel"));
    d->reveal->setText(L10n::text(u"toast.reveal"));
    d->previewButton->setToolTip(L10n::text(u"toast.preview"));
    d->previewButton->setAccessibleName(L10n::text(u"toast.preview"));
    d->savedPreview->setToolTip(L10n::text(u"toast.preview"));
    d->savedPreview->setAccessibleName(L10n::text(u"toast.preview"));
    d->savedReveal->setText(L10n::text(u"toast.reveal"));
    d->savedReveal->setLook(ui::systemFont(11, QFont::DemiBold), Qt::white);
    d->savedReveal->setToolTip(QString());
    d->copy->setToolTip(L10n::text(u"toast.copyCode"));
    d->copy->setAccessibleName(L10n::text(u"toast.copyCode"));
    d->contact->setToolTip(L10n::text(u"toast.contact"));
    d->contact->setAccessibleName(L10n::text(u"toast.contact"));
    d->close->setAccessibleName(L10n::text(u"common.close"));
    d->progress->setFraction(m_model.progress());
    d->title->setMode(Qt::ElideRight);
    d->reveal->setLook(buttonFont(), Qt::white);
    d->reveal->setToolTip(QString());

    for (QWidget *part : std::initializer_list<QWidget *> { d->title, d->progress, d->detail, d->oneLineDetail,
                                                           d->failedRow, d->code, d->message, d->savedRow, d->cancel,
                                                           d->previewButton, d->reveal, d->copy, d->contact, d->offer }) {
        part->hide();
    }
    d->close->show();

    const auto &state = m_model.state();
    if (const auto *working = std::get_if<ToastModel::Working>(&state)) {
        d->icon->showSpinner();
        d->title->setText(working->title);
        d->title->show();
        d->progress->show();
        d->cancel->setVisible(static_cast<bool>(m_model.onCancel()));
    } else if (const auto *done = std::get_if<ToastModel::Done>(&state)) {
        d->icon->showSymbol(QStringLiteral("checkmark"), 18, Palette::green());
        d->title->setText(done->title);
        d->title->show();
        if (done->detail) {
            d->detail->setText(*done->detail);
            setTextColor(d->detail, Palette::withOpacity(Qt::white, 0.7));
            limitLines(d->detail, 2);
            d->detail->show();
        }
        d->previewButton->setVisible(!done->outputs.isEmpty());
        d->reveal->setVisible(!done->outputs.isEmpty());
        fitDoneTitle();
    } else if (const auto *failed = std::get_if<ToastModel::Failed>(&state)) {
        d->icon->showSymbol(QStringLiteral("exclamationmark.triangle.fill"), 18, Palette::goldLight());
        d->failedRow->show();
        d->code->setText(failed->code.value_or(QString()));
        d->code->setVisible(failed->code.has_value());
        d->copy->setVisible(failed->code.has_value());
        // Without a support address there is no one to write to.
        d->contact->setVisible(failed->code.has_value() && !m_actions.supportAddress.isEmpty());
        // The whole message stays as the tooltip when it had to be cut.
        const bool cut = setMessageWithinLines(d->message, failed->message, titleRoom(), 3);
        d->message->setToolTip(cut ? failed->message : QString());
        d->message->show();
        // What a run wrote before it failed is counted under the message
        // and offered as a finished run's outputs are.
        if (!failed->outputs.isEmpty()) {
            d->savedText->setText(L10n::plural(u"toast.saved", int(failed->outputs.size())));
            d->savedRow->show();
            fitSavedRow();
        }
    } else if (const auto *offer = std::get_if<ToastModel::Offer>(&state)) {
        d->icon->showSymbol(offer->symbol, 20, Palette::green());
        d->title->setText(offer->title);
        d->title->show();
        if (offer->wraps) {
            d->detail->setText(offer->detail);
            setTextColor(d->detail, Palette::withOpacity(Qt::white, 0.75));
            limitLines(d->detail, 3);
            d->detail->show();
        } else {
            d->oneLineDetail->setText(offer->detail);
            d->oneLineDetail->show();
        }
        d->offer->setText(offer->actionTitle);
        d->offer->show();
    } else {
        d->icon->clear();
    }
    update();
}

int ToastView::titleRoom() const
{
    return run::ToastController::width - chromeWidth(RevealLook::words);
}

int ToastView::chromeWidth(RevealLook reveal) const
{
    // The card's margins, the icon, the row's two gaps and the shown buttons
    // with the gaps between them, the reveal button as `reveal` has it.
    int buttons = 0;
    int shown = 0;
    for (const PlainButton *button : { d->cancel, d->previewButton, d->reveal, d->copy, d->contact, d->offer, d->close }) {
        if (button->isHidden()) {
            continue;
        }
        if (button == d->reveal) {
            buttons += reveal == RevealLook::symbol
                ? PlainButton::symbolSize(buttonTextSize).width()
                : PlainButton::wordedSize(buttonFont(), L10n::text(u"toast.reveal")).width();
        } else {
            buttons += button->sizeHint().width();
        }
        ++shown;
    }
    return 2 * sideMargin + iconWidth + 2 * rowSpacing + buttons + std::max(0, shown - 1) * buttonSpacing;
}

int ToastView::preferredWidth(int limit) const
{
    const int base = run::ToastController::width;
    const int widest = std::max(base, limit);
    if (d->title->isHidden()) {
        return base;
    }
    // As wide as the title needs beside the buttons, keeping the reveal
    // button's words where the limit allows, else with its symbol.
    const int needed = d->title->sizeHint().width();
    int width = needed + chromeWidth(RevealLook::words);
    if (width > widest && !d->reveal->isHidden()) {
        width = needed + chromeWidth(RevealLook::symbol);
    }
    return std::clamp(width, base, widest);
}

void ToastView::fitDoneTitle()
{
    // A file name gets the room it needs: the card has grown for it as far
    // as it may; where that is not enough, the reveal button gives up its
    // words for the folder symbol (its words stay as the tooltip), and a
    // name longer still keeps both ends, where its extension is.
    d->title->setMode(Qt::ElideRight);
    d->reveal->setLook(buttonFont(), Qt::white);
    d->reveal->setToolTip(QString());
    const int needed = d->title->sizeHint().width();
    RevealLook look = RevealLook::words;
    if (!d->reveal->isHidden() && needed > width() - chromeWidth(look)) {
        look = RevealLook::symbol;
        d->reveal->setSymbol(QStringLiteral("folder"), buttonTextSize, Qt::white);
        d->reveal->setToolTip(L10n::text(u"toast.reveal"));
    }
    if (needed > width() - chromeWidth(look)) {
        d->title->setMode(Qt::ElideMiddle);
    }
}

void ToastView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card took the width chosen for this card: the title is fitted to it.
    if (std::holds_alternative<ToastModel::Done>(m_model.state())) {
        fitDoneTitle();
    }
}

QList<QUrl> ToastView::outputs() const
{
    if (const auto *done = std::get_if<ToastModel::Done>(&m_model.state())) {
        return done->outputs;
    }
    if (const auto *failed = std::get_if<ToastModel::Failed>(&m_model.state())) {
        return failed->outputs;
    }
    return {};
}

void ToastView::fitSavedRow()
{
    // The reveal button gives up its words for the folder symbol (its words
    // stay as the tooltip) where the count, the preview and the words do not
    // fit beside the failure's buttons, as in Arabic.
    const int spacing = d->savedRow->layout()->spacing();
    const int needed = d->savedText->sizeHint().width() + d->savedPreview->sizeHint().width()
        + d->savedReveal->sizeHint().width() + 2 * spacing;
    if (needed > titleRoom()) {
        d->savedReveal->setSymbol(QStringLiteral("folder"), 11, Qt::white);
        d->savedReveal->setToolTip(L10n::text(u"toast.reveal"));
    }
}

void ToastView::preview()
{
    if (const QList<QUrl> shown = outputs(); !shown.isEmpty() && m_actions.preview) {
        m_actions.preview(shown);
    }
}

void ToastView::revealOutputs()
{
    if (const QList<QUrl> shown = outputs(); !shown.isEmpty() && m_actions.fileManager) {
        m_actions.fileManager->reveal(shown);
    }
    if (m_close) {
        m_close();
    }
}

void ToastView::copyCode()
{
    if (const auto *failed = std::get_if<ToastModel::Failed>(&m_model.state());
        failed && failed->code && m_actions.clipboard) {
        m_actions.clipboard->writeText(*failed->code);
    }
}

void ToastView::contactSupport()
{
    const auto *failed = std::get_if<ToastModel::Failed>(&m_model.state());
    if (!failed || !failed->code || !m_actions.opener) {
        return;
    }
    const QUrl url = supportMailUrl(m_actions.supportAddress, m_actions.appName, *failed->code);
    if (url.isValid()) {
        m_actions.opener->open(url);
    }
}

void ToastView::runOffer()
{
    // The offer's card closes first: what its handler shows in its place
    // (the confirmation of what it did) is what the user then sees.
    const auto offer = m_model.onOffer();
    if (m_close) {
        m_close();
    }
    if (offer) {
        offer();
    }
}

QUrl ToastView::supportMailUrl(const QString &address, const QString &appName, const QString &code)
{
    if (address.isEmpty()) {
        return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), L10n::text(u"toast.supportSubject", appName, code));
    url.setQuery(query);
    return url;
}

void ToastView::setOpaque(bool opaque)
{
    if (m_opaque != opaque) {
        m_opaque = opaque;
        update();
    }
}

QPainterPath ToastView::outline() const
{
    return ui::roundedShape(rect(), radius);
}

void ToastView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = rect();
    const QPainterPath shape = outline();
    if (m_opaque) {
        painter.fillRect(rect(), Palette::navyDeep());
    }
    painter.save();
    painter.setClipPath(shape);
    ui::VisualEffectBlur::paintMaterial(painter, card, ui::VisualEffectBlur::Material::hudWindow);
    painter.restore();
    painter.fillPath(shape, Palette::withOpacity(Palette::navyDeep(), 0.82));
    QLinearGradient edge(card.topLeft(), card.bottomLeft());
    edge.setColorAt(0, Palette::withOpacity(Qt::white, 0.5));
    edge.setColorAt(1, Palette::withOpacity(Qt::white, 0.105));
    ui::strokeInside(painter, card, radius, edge, 1.0);
}

} // namespace ostrel::runner
