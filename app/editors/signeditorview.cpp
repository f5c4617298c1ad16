/*
 * Lays out the signing editor's bars around the canvas and connects its controls to the model.
 * Control flows one way round: a button, shortcut or slider calls the model, the model emits
 * changed, and refresh reads the whole state back into the widgets. The pad follows the same path
 * through showPadChanged and syncPad, which also runs when the view is shown. Finishing or leaving
 * goes out through the two callbacks given to the constructor; the view does not close itself.
 */
#include "signeditorview.h"

#include "signaturepad.h"
#include "signcanvas.h"
#include "signeditormodel.h"
#include "tooltile.h"

#include "localisation/l10n.h"
#include "ui/applanguage.h"
#include "ui/buttonrow.h"
#include "ui/glassprimarybutton.h"
#include "ui/glasssecondarybutton.h"
#include "ui/textstyle.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>

namespace ostrel::editors {

using localisation::L10n;

namespace {

// The slider works in thousandths of the page's width.
constexpr int kSliderScale = 1000;
// Below the window manager's title bar the top takes the bottom's margin,
// as in every editor.
constexpr int kSideMargin = 18;
constexpr int kTopMargin = 16;
constexpr int kBottomMargin = 16;

} // namespace

SignEditorView::SignEditorView(SignEditorModel *model, Done onDone, Cancel onCancel, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onDone(std::move(onDone))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("signEditor"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kBottomMargin);
    stack->setSpacing(12);

    // Top bar.
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(toolTile(model->symbol(), this));
    auto *title = ui::TextStyle::label(model->title(), ui::TextStyle::title2(), this);
    title->setObjectName(QStringLiteral("title"));
    top->addWidget(title);
    top->addSpacing(8);
    top->addStretch();

    m_navigator = new QWidget(this);
    m_navigator->setObjectName(QStringLiteral("navigator"));
    auto *navigation = new QHBoxLayout(m_navigator);
    navigation->setContentsMargins(0, 0, 0, 0);
    navigation->setSpacing(6);
    m_previous = new ui::GlassSecondaryButton(QString(), m_navigator);
    m_previous->setObjectName(QStringLiteral("previousPage"));
    m_previous->setSymbol(QStringLiteral("chevron.left"));
    QFont pageFont = ui::TextStyle::callout();
    pageFont.setWeight(QFont::Medium);
    m_pageLabel = ui::TextStyle::label(QString(), pageFont, m_navigator);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_next = new ui::GlassSecondaryButton(QString(), m_navigator);
    m_next->setObjectName(QStringLiteral("nextPage"));
    m_next->setSymbol(QStringLiteral("chevron.right"));
    navigation->addWidget(m_previous);
    navigation->addWidget(m_pageLabel);
    navigation->addWidget(m_next);
    // Set once, since the model's document keeps its page count for life.
    m_navigator->setVisible(model->pageCount() >= 2);
    top->addWidget(m_navigator);

    m_sizeControl = new QWidget(this);
    m_sizeControl->setObjectName(QStringLiteral("sizeControl"));
    m_sizeControl->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *sizeRow = new QHBoxLayout(m_sizeControl);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(8);
    sizeRow->addWidget(
        ui::TextStyle::label(L10n::text(u"sign.size"), ui::TextStyle::callout(), m_sizeControl, ui::TextStyle::secondary()));
    m_size = new QSlider(Qt::Horizontal, m_sizeControl);
    m_size->setObjectName(QStringLiteral("size"));
    m_size->setFixedWidth(110);
    // With the scale of 1000 the slider runs from 80 to 900, the same limits that setSelectedWidth
    // enforces.
    m_size->setRange(qRound(SignEditorModel::minimumWidth * kSliderScale),
                     qRound(SignEditorModel::maximumWidth * kSliderScale));
    sizeRow->addWidget(m_size);
    top->addWidget(m_sizeControl);

    auto *change = new ui::GlassSecondaryButton(L10n::text(u"sign.change"), this);
    change->setObjectName(QStringLiteral("changeSignature"));
    top->addWidget(change);
    m_delete = new ui::GlassSecondaryButton(QString(), this);
    m_delete->setObjectName(QStringLiteral("delete"));
    m_delete->setSymbol(QStringLiteral("trash"));
    m_delete->setToolTip(L10n::text(u"editor.undo"));
    m_delete->setAccessibleName(L10n::text(u"editor.undo"));
    top->addWidget(m_delete);
    ui::shareButtonHeight({ m_previous, m_next, change, m_delete });
    stack->addLayout(top);

    // The page.
    m_canvas = new SignCanvas(model, this);
    // The stretch of 1 gives the canvas the height that the two bars leave.
    stack->addWidget(m_canvas, 1);

    // Bottom bar.
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    m_hint = ui::TextStyle::label(QString(), ui::TextStyle::callout(), this, ui::TextStyle::secondary());
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setWordWrap(true);
    // Room for two lines of text, so a long translation cannot take height from the page.
    m_hint->setMaximumHeight(m_hint->fontMetrics().lineSpacing() * 2 + 2);
    bottom->addWidget(m_hint, 1);
    auto *cancelButton = new ui::GlassSecondaryButton(L10n::text(u"common.cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    m_apply = new ui::GlassPrimaryButton(L10n::text(u"common.apply"), this);
    m_apply->setObjectName(QStringLiteral("apply"));
    m_apply->setFixedWidth(180);
    bottom->addWidget(cancelButton);
    bottom->addWidget(m_apply);
    ui::shareButtonHeight({ cancelButton, m_apply });
    stack->addLayout(bottom);

    connect(m_previous, &QAbstractButton::clicked, model, &SignEditorModel::previousPage);
    connect(m_next, &QAbstractButton::clicked, model, &SignEditorModel::nextPage);
    // A value of 280 becomes a width of 0.28. The model answers with changed, and refresh then
    // sets the slider with its signals blocked, so the round trip ends there.
    connect(m_size, &QSlider::valueChanged, this, [this](int value) {
        m_model->setSelectedWidth(double(value) / kSliderScale);
    });
    connect(change, &QAbstractButton::clicked, this, [this] { m_model->setShowPad(true); });
    connect(m_delete, &QAbstractButton::clicked, this, &SignEditorView::deleteStamp);
    connect(cancelButton, &QAbstractButton::clicked, this, &SignEditorView::cancel);
    connect(m_apply, &QAbstractButton::clicked, this, &SignEditorView::apply);
    connect(model, &SignEditorModel::changed, this, &SignEditorView::refresh);
    connect(model, &SignEditorModel::showPadChanged, this, &SignEditorView::syncPad);

    const auto shortcut = [this](const QKeySequence &key, auto slot) {
        auto *made = new QShortcut(key, this);
        // The keys work only while the focus is in this view or a child of it, so they do not act
        // on other parts of the window.
        made->setContext(Qt::WidgetWithChildrenShortcut);
        connect(made, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_Delete), [this] { deleteStamp(); });
    shortcut(QKeySequence(Qt::Key_Backspace), [this] { deleteStamp(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { cancel(); });
    // Qt reports the main key as Return and the keypad's as Enter, so both are bound.
    shortcut(QKeySequence(Qt::Key_Return), [this] { apply(); });
    shortcut(QKeySequence(Qt::Key_Enter), [this] { apply(); });

    ui::AppLanguage::apply(this);
    // The page never mirrors: stamps keep their places in every language.
    // The size slider, as every slider, grows from the leading side.
    m_canvas->setLayoutDirection(Qt::LeftToRight);
    // The model's constructor emitted its first changed before the view could connect, so the
    // labels and button states are filled in here.
    refresh();
}

SignEditorView::~SignEditorView()
{
    // Deleted while this object is still a complete SignEditorView, rather than left to QWidget's
    // destructor, which deletes the remaining children after the members here are gone.
    if (m_pad) {
        m_pad->dismiss();
        delete m_pad;
    }
}

SignaturePad *SignEditorView::pad() const
{
    return m_pad;
}

void SignEditorView::apply()
{
    // The Return and Enter shortcuts come here even when the button is disabled, so the condition
    // is tested again. It also spares encoding the signature when there is no stamp.
    if (!m_model->canFinish()) {
        return;
    }
    // The options can still be missing when the signature cannot be encoded; then nothing is
    // reported and the editor stays as it is.
    if (const auto options = m_model->result(); options && m_onDone) {
        m_onDone(*options);
    }
}

void SignEditorView::cancel()
{
    if (m_onCancel) {
        m_onCancel();
    }
}

void SignEditorView::deleteStamp()
{
    // The shortcuts bypass the disabled button, so an empty list is caught here.
    if (!m_model->placements().isEmpty()) {
        m_model->removeSelected();
    }
}

// Runs after every change in the model, including each step of a drag, and sets everything from
// the model's state, so it does not matter what changed or how often it is called.
void SignEditorView::refresh()
{
    const int index = m_model->pageIndex();
    const int count = m_model->pageCount();
    // Page indices start at 0 and the label at 1: index 0 of 3 pages is shown as page 1 of 3.
    m_pageLabel->setText(L10n::text(u"sign.page", QString::number(index + 1), QString::number(count)));
    m_previous->setEnabled(index > 0);
    m_next->setEnabled(index < count - 1);

    const bool selected = m_model->selected().has_value();
    m_sizeControl->setVisible(selected);
    if (selected) {
        // Without the blocker, selecting a stamp of width 0.5 while the slider stands at 280 would
        // emit valueChanged and send a resize back to the model in the middle of this refresh.
        const QSignalBlocker quiet(m_size);
        m_size->setValue(qRound(m_model->selectedWidth() * kSliderScale));
    }
    // Depends on stamps on any page, not on the selection, because removeSelected falls back to
    // the last one added.
    m_delete->setEnabled(!m_model->placements().isEmpty());
    m_hint->setText(L10n::text(m_model->signature() ? u"sign.hint" : u"sign.needSignature"));
    m_apply->setEnabled(m_model->canFinish());
}

// Brings the pad in line with the model's showPad and may be called at any time: it closes a pad
// that is no longer wanted, keeps one that is already open, and makes one only when it is missing.
void SignEditorView::syncPad()
{
    if (!m_model->showPad()) {
        if (m_pad) {
            m_pad->dismiss();
            // The pad may be the one calling: its used signal runs useSignature, which turns
            // showPad off and arrives here while the pad is still emitting. Deleting it at once
            // would destroy it under its own call.
            m_pad->deleteLater();
            m_pad = nullptr;
        }
        return;
    }
    // The pad is window-modal: it waits for the editor's window to be shown.
    if (m_pad || !isVisible()) {
        return;
    }
    m_pad = new SignaturePad(m_model->keyringAvailable(), this);
    m_pad->setObjectName(QStringLiteral("signaturePad"));
    connect(m_pad, &SignaturePad::used, m_model, &SignEditorModel::useSignature);
    // Cancelling goes through the model too, so its showPad turns false and syncPad does the
    // closing; otherwise the next showEvent would open the pad again.
    connect(m_pad, &SignaturePad::cancelled, this, [this] { m_model->setShowPad(false); });
    m_pad->open();
}

void SignEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The model's constructor may have asked for the pad without emitting showPadChanged, and
    // syncPad refuses while the view is hidden, so a wanted pad is opened here.
    syncPad();
}

void SignEditorView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Spontaneous hides come from the window system, such as minimising, and leave the pad alone.
    // When the program hides the view the pad goes, but the model's showPad stays true, so showing
    // the view again opens a new one.
    if (m_pad && !event->spontaneous()) {
        m_pad->dismiss();
        m_pad->deleteLater();
        m_pad = nullptr;
    }
}


} // namespace ostrel::editors
