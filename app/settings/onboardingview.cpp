/*
 * Shows a first-run guide of three pages, with dots and Back and main buttons below them. build()
 * makes the frame around the pages and ends in setPage(), which creates the current page anew and
 * brings the dots and buttons in line; the buttons only call setPage() or, at the end, the finish
 * callback. A change of language or key bindings runs build() again on the same page, since texts
 * are fetched when widgets are made. While the view is shown, a timer polls a drag counter, and
 * the first drag seen reveals a confirmation on the second page.
 */
#include "onboardingview.h"

#include "pagedots.h"
#include "sampledragview.h"
#include "textstyle.h"

#include "actions/actionmode.h"
#include "localisation/l10n.h"
#include "shell/appinfo.h"
#include "shell/appsettings.h"
#include "ui/applanguage.h"
#include "ui/brandmarkview.h"
#include "ui/buttonrow.h"
#include "ui/fonts.h"
#include "ui/glasscard.h"
#include "ui/glassprimarybutton.h"
#include "ui/glasssecondarybutton.h"
#include "ui/glasstoggle.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/symbolview.h"
#include "ui/visualeffectblur.h"
#include "wheel/modifierbinding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ostrel::settings {

using actions::ActionMode;
using localisation::L10n;
using wheel::ModifierBinding;

namespace {

// The brand mark on its glass tile: 92 px inside 18 px of inset, on a
// rounded rectangle (radius 30) of white at 0.12 over the desktop material,
// edged with a 1-px line running from white 0.6 at the top to 0.14 at the
// bottom.
class BrandTile final : public QWidget {
public:
    // The tile is 92 + 2 × 18 = 128 px square; paintEvent() takes the same 18 px off each side to
    // get back to the mark's 92.
    explicit BrandTile(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(92 + 2 * 18, 92 + 2 * 18);
    }

protected:
    // The material and the white wash are painted under a clip, because the material fills a plain
    // rectangle. The clip is lifted before the edge line and the mark, which keep to their own
    // outlines.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        const QPainterPath shape = ui::roundedShape(box, 30);
        painter.save();
        painter.setClipPath(shape);
        ui::VisualEffectBlur::paintMaterial(painter, box, ui::VisualEffectBlur::Material::hudWindow);
        painter.fillPath(shape, ui::Palette::withOpacity(Qt::white, 0.12));
        painter.restore();
        QLinearGradient edge(box.topLeft(), box.bottomLeft());
        edge.setColorAt(0, ui::Palette::withOpacity(Qt::white, 0.6));
        edge.setColorAt(1, ui::Palette::withOpacity(Qt::white, 0.14));
        ui::strokeInside(painter, box, 30, edge, 1.0);
        ui::BrandMarkView::paint(painter, box.adjusted(18, 18, -18, -18));
    }
};

// Any mode other than convert and tools gets the share symbol. modeColor() splits the modes the
// same way, so a new mode needs a case in both.
QString modeSymbol(ActionMode mode)
{
    switch (mode) {
    case ActionMode::convert:
        return QStringLiteral("arrow.triangle.2.circlepath");
    case ActionMode::tools:
        return QStringLiteral("wrench.and.screwdriver");
    default:
        return QStringLiteral("square.and.arrow.up");
    }
}

QColor modeColor(ActionMode mode)
{
    switch (mode) {
    case ActionMode::convert:
        return ui::Palette::sky();
    case ActionMode::tools:
        return ui::Palette::green();
    default:
        return ui::Palette::gold();
    }
}

// Returns the label it was given, so a new label can be wrapped and added to a layout in one
// expression.
QLabel *wrapped(QLabel *label, Qt::Alignment alignment)
{
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

// A symbol and a text side by side.
QWidget *symbolLabel(const QString &symbol, const QString &text, const QColor &color, const QFont &font, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The symbol is as large as the text's pixel size, so the font must be one set in pixels: for
    // a font set in points, pixelSize() is -1.
    row->addWidget(new ui::SymbolView(symbol, font.pixelSize(), color, line));
    row->addWidget(TextStyle::label(text, font, line, color), 1);
    return line;
}

} // namespace

// The initial page may lie outside the range, as setPage() raises a negative one to 0 and treats a
// large one as the last. Either callback may be empty.
OnboardingView::OnboardingView(int initialPage,
                               std::function<qint64()> monitorCount,
                               std::function<void()> onFinish,
                               const WindowServices &services,
                               QWidget *parent)
    : QWidget(parent)
    , m_monitorCount(std::move(monitorCount))
    , m_onFinish(std::move(onFinish))
    , m_services(services)
    , m_page(initialPage)
{
    setObjectName(QStringLiteral("onboarding"));
    setFixedSize(width, height);
    m_timer.setInterval(pollInterval);
    connect(&m_timer, &QTimer::timeout, this, &OnboardingView::pollDragCount);
    // Must exist before build(), which adds the body to it. It stays for the life of the view
    // while the bodies in it come and go.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
    connect(m_services.settings, &shell::AppSettings::languageChanged, this, [this] {
        // The rebuild waits for the next turn of the event loop, so the widgets are not replaced
        // in the middle of the store's signal. With this view as the context, a pending rebuild is
        // dropped if the view is destroyed first.
        QTimer::singleShot(0, this, &OnboardingView::build);
    });
    // The welcome cards and the text of the drag trial name the keys, so new bindings need a
    // rebuild as well.
    connect(m_services.settings, &shell::AppSettings::bindingsChanged, this, [this] {
        QTimer::singleShot(0, this, &OnboardingView::build);
    });
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first poll comes one interval after this, not at once. The baseline is kept across
    // hiding, so drags made while the view was hidden count at the next poll.
    m_timer.start();
}

// Only the plain keys count: Shift+Return goes on to the base class, while the keypad's Enter,
// which carries KeypadModifier, is accepted.
void OnboardingView::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter, which no control takes, press the main button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier) && m_main) {
        // Goes through the button's own click handler, so the keys and the mouse advance or finish
        // in the same way.
        m_main->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

// Only the growth of the counter since the first poll matters: if that poll reads 7 and a later
// one 9, two drags have been seen. Without a counter function the count stays 0.
void OnboardingView::pollDragCount()
{
    const qint64 count = m_monitorCount ? m_monitorCount() : 0;
    // A negative baseline means that none has been taken yet.
    if (m_baseline < 0) {
        m_baseline = count;
    }
    // Held at 0 in case the counter falls below the baseline, for example when it starts again.
    m_seenDrags = std::max<qint64>(0, count - m_baseline);
    updateConfirmation();
}

// Called after each poll and after each page change. Without the second call, a newly made
// confirmation line would be visible until the next poll, even with no drag seen.
void OnboardingView::updateConfirmation()
{
    if (m_confirmation) {
        m_confirmation->setVisible(m_seenDrags >= 1);
    }
}

// Replaces everything inside the view but leaves m_page and the drag count alone, so the user
// stays on the same page with any confirmation still earned.
void OnboardingView::build()
{
    if (m_body) {
        // The old body is hidden at once, so it gives up its place in the layout, and is deleted
        // later, when no event of its widgets is still being handled.
        m_body->hide();
        m_body->deleteLater();
    }
    // The language is applied before any widget is made, so the new body takes its direction from
    // the start.
    ui::AppLanguage::apply(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, TextStyle::primary());
    setPalette(palette);

    auto *body = new QWidget(this);
    m_body = body;
    auto *stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *area = new QWidget(body);
    area->setObjectName(QStringLiteral("pageArea"));
    auto *areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(pageInset, 34, pageInset, 0);
    stack->addWidget(area, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 20, 20, 20);
    bar->setSpacing(buttonGap);
    // The dots need an index within their count, while m_page itself may be larger.
    m_dots = new PageDots(pageCount, std::min(m_page, lastPage), body);
    bar->addWidget(m_dots);
    bar->addStretch(1);
    auto *back = new ui::GlassSecondaryButton(L10n::text(u"common.back"), body);
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QAbstractButton::clicked, this, [this] { setPage(m_page - 1); });
    bar->addWidget(back);
    auto *main = new ui::GlassPrimaryButton(QString(), body);
    main->setObjectName(QStringLiteral("main"));
    // A fixed width keeps the button from changing size when its text goes from "next" to "start".
    main->setFixedWidth(140);
    connect(main, &QAbstractButton::clicked, this, [this] {
        // The page is read at the time of the click, so one handler serves every page. On the last
        // page the view only calls back; closing it is left to the callback.
        if (m_page >= lastPage) {
            if (m_onFinish) {
                m_onFinish();
            }
        } else {
            setPage(m_page + 1);
        }
    });
    bar->addWidget(main);
    ui::shareButtonHeight({ back, main });
    m_back = back;
    m_main = main;
    stack->addLayout(bar);
    layout()->addWidget(body);
    // Last, because it looks for the page area inside m_body and uses the dots and both buttons
    // set above.
    setPage(m_page);
}

// Page 0 is the welcome, 1 the permissions and anything from 2 up the closing page, so -1 shows
// the welcome and 5 the closing page. Each call makes the page afresh, even when the number is
// unchanged.
void OnboardingView::setPage(int page)
{
    m_page = std::max(0, page);
    // Found by object name, so this must match the name given in build(); the result is used
    // without a null check.
    QWidget *area = m_body->findChild<QWidget *>(QStringLiteral("pageArea"));
    // After a rebuild this is still the page inside the old body; otherwise it is the page being
    // left.
    if (m_pageWidget) {
        m_pageWidget->hide();
        m_pageWidget->deleteLater();
    }
    QWidget *content = m_page == 0 ? makeWelcome() : m_page == 1 ? makePermissions() : makeDone();
    // The page is made without a parent; the area owns it from here on.
    content->setParent(area);
    area->layout()->addWidget(content);
    // setParent() leaves a widget hidden, and the area may already be on screen, so the page has
    // to be shown explicitly.
    content->show();
    m_pageWidget = content;
    m_dots->setCurrent(std::min(m_page, lastPage));
    m_back->setVisible(m_page >= 1);
    m_main->setText(L10n::text(m_page >= lastPage ? u"onboarding.start" : u"common.next"));
    updateConfirmation();
}

// The stretches above and below centre the content in the height, and those at both ends of the
// card row centre the cards in the width.
QWidget *OnboardingView::makeWelcome()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page0"));
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    stack->addStretch(1);
    stack->addWidget(new BrandTile(page), 0, Qt::AlignHCenter);
    stack->addWidget(wrapped(TextStyle::label(L10n::text(u"onboarding.welcome.title", shell::appDisplayName()), TextStyle::largeTitle(), page),
                             Qt::AlignHCenter));
    stack->addWidget(wrapped(TextStyle::label(L10n::text(u"onboarding.welcome.body"), TextStyle::title3(), page, TextStyle::secondary()),
                             Qt::AlignHCenter));
    auto *cards = new QHBoxLayout;
    cards->setSpacing(18);
    cards->addStretch(1);
    QList<QLabel *> captions;
    for (const ActionMode mode : ActionMode::modifierModes()) {
        auto *card = new ui::GlassCard(18, 0.06, page);
        card->setObjectName(QStringLiteral("card:") + mode.rawValue());
        card->setFixedSize(160, 150);
        auto *inside = new QVBoxLayout(card);
        inside->setContentsMargins(cardPadding, 0, cardPadding, 0);
        inside->setSpacing(8);
        inside->setAlignment(Qt::AlignCenter);
        inside->addWidget(new ui::SymbolView(modeSymbol(mode), 22, modeColor(mode), card), 0, Qt::AlignHCenter);
        inside->addWidget(TextStyle::label(L10n::text(mode.titleKey()), TextStyle::headline(), card), 0, Qt::AlignHCenter);
        // The symbols are read once, when the card is made; a later change of binding arrives
        // through the rebuild.
        auto *keys = TextStyle::label(ModifierBinding::symbols(m_services.settings->binding(mode).raw()),
                                      ui::systemFont(18, QFont::Medium),
                                      card);
        keys->setObjectName(QStringLiteral("keys"));
        inside->addWidget(keys, 0, Qt::AlignHCenter);
        // The text key is built from the mode's raw value, so each modifier mode needs a text
        // under "onboarding.mode." plus that value.
        QLabel *caption = wrapped(TextStyle::label(L10n::text(QString(QStringLiteral("onboarding.mode.") + mode.rawValue())),
                                                   TextStyle::caption(),
                                                   card,
                                                   TextStyle::secondary()),
                                  Qt::AlignHCenter | Qt::AlignTop);
        caption->setObjectName(QStringLiteral("caption"));
        caption->setFixedWidth(160 - 2 * cardPadding);
        inside->addWidget(caption);
        captions.append(caption);
        cards->addWidget(card);
    }
    // Every caption keeps the room of the longest, so the three cards' icons,
    // names and keys stand on the same lines whatever wraps.
    int captionHeight = 0;
    for (const QLabel *caption : std::as_const(captions)) {
        // setFixedWidth() has already resized the caption, so its width is right before any layout
        // has run. Heights of 28, 42 and 28 would make all three captions 42 high.
        captionHeight = std::max(captionHeight, caption->heightForWidth(caption->width()));
    }
    for (QLabel *caption : std::as_const(captions)) {
        caption->setFixedHeight(captionHeight);
    }
    cards->addStretch(1);
    stack->addLayout(cards);
    stack->addStretch(1);
    return page;
}

// The one page that reacts to the drag count. It leaves its confirmation line in m_confirmation,
// and setPage() then sets whether it shows.
QWidget *OnboardingView::makePermissions()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page1"));
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(TextStyle::label(L10n::text(u"onboarding.perm.title"), TextStyle::title(), page));
    stack->addWidget(wrapped(TextStyle::label(L10n::text(u"onboarding.perm.body"), TextStyle::body(), page, TextStyle::secondary()),
                             Qt::AlignLeading));
    auto *points = new QVBoxLayout;
    points->setSpacing(8);
    points->addWidget(symbolLabel(QStringLiteral("cursorarrow.motionlines"), L10n::text(u"onboarding.perm.point1"), TextStyle::primary(), TextStyle::body(), page));
    points->addWidget(symbolLabel(QStringLiteral("keyboard"), L10n::text(u"onboarding.perm.point2"), TextStyle::primary(), TextStyle::body(), page));
    points->addWidget(symbolLabel(QStringLiteral("lock.shield"), L10n::text(u"onboarding.perm.point3"), TextStyle::primary(), TextStyle::body(), page));
    stack->addLayout(points);

    auto *card = new ui::GlassCard(18, 0.06, page);
    card->setObjectName(QStringLiteral("tryCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);
    row->addWidget(new SampleDragView(m_services.dataFolder, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(TextStyle::label(L10n::text(u"onboarding.try.title"), TextStyle::headline(), card));
    // The trial is explained with the keys of the convert wheel only.
    const QString keys = ModifierBinding::symbols(m_services.settings->binding(ActionMode::convert).raw());
    auto *tryBody = TextStyle::label(L10n::text(u"onboarding.try.body", keys), TextStyle::callout(), card, TextStyle::secondary());
    tryBody->setObjectName(QStringLiteral("tryBody"));
    texts->addWidget(tryBody);
    QWidget *ok = symbolLabel(QStringLiteral("checkmark.seal.fill"), L10n::text(u"onboarding.try.ok"), ui::Palette::green(), TextStyle::callout(), card);
    ok->setObjectName(QStringLiteral("tryOk"));
    texts->addWidget(ok);
    // Kept so that updateConfirmation() can show the line later without searching the page.
    m_confirmation = ok;
    texts->addStretch(1);
    row->addLayout(texts, 1);
    stack->addWidget(card);

    stack->addWidget(wrapped(TextStyle::label(L10n::text(u"onboarding.perm.fallback"), TextStyle::caption(), page, TextStyle::secondary()),
                             Qt::AlignLeading));
    stack->addStretch(1);
    return page;
}

// The switch here and the store follow each other while the page exists: a click writes to the
// store, and a change from elsewhere sets the switch.
QWidget *OnboardingView::makeDone()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page2"));
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    stack->addStretch(1);
    stack->addWidget(new ui::SymbolView(QStringLiteral("checkmark.circle.fill"), 52, ui::Palette::green(), page), 0, Qt::AlignHCenter);
    stack->addWidget(TextStyle::label(L10n::text(u"onboarding.done.title"), TextStyle::title(), page), 0, Qt::AlignHCenter);
    // At most 460 wide, centred, in a row of its own: the row asks the label
    // for its height at the width it really wraps at (a narrower label
    // aligned in a wider column is given the height of one line).
    auto *body = wrapped(TextStyle::label(L10n::text(u"onboarding.done.body"), TextStyle::body(), page, TextStyle::secondary()), Qt::AlignHCenter);
    body->setObjectName(QStringLiteral("doneBody"));
    body->setFixedWidth(std::min(460, width - 2 * pageInset));
    auto *bodyRow = new QHBoxLayout;
    bodyRow->addStretch(1);
    bodyRow->addWidget(body);
    bodyRow->addStretch(1);
    stack->addLayout(bodyRow);
    auto *login = new ui::GlassToggle(L10n::text(u"settings.launchAtLogin"), page);
    login->setObjectName(QStringLiteral("switch:launchAtLogin"));
    login->setFixedWidth(280);
    shell::AppSettings &settings = *m_services.settings;
    // Later changes arrive by signal, but the value at the time the page is made has to be read
    // here.
    login->setChecked(settings.launchAtLogin());
    connect(login, &QAbstractButton::clicked, &settings, [&settings](bool on) { settings.setLaunchAtLogin(on); });
    // With the switch as the context, the connection ends when the page is deleted, so visiting
    // this page again does not pile up handlers on the store.
    connect(&settings, &shell::AppSettings::launchAtLoginChanged, login, [login](bool on) {
        const QSignalBlocker blocker(login);
        login->setChecked(on);
    });
    stack->addWidget(login, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    return page;
}

} // namespace ostrel::settings
