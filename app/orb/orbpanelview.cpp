/*
 * Builds the expanded panel and animates it in and out. The live controls sit on one surface;
 * while the panel moves, a picture of that surface is scaled and faded in its place, and settle()
 * then swaps the real one back or hides it. The model drives this: a change of `expanded` starts
 * the motion, a change of `recent` remakes the rows and refits the height. The recent entries
 * should be set before `expanded`, or the picture shows the old ones. User input leaves through
 * the action and service callbacks.
 */
#include "orbpanelview.h"

#include "orbdropzone.h"
#include "orbmodel.h"
#include "orbpanelrows.h"

#include "localisation/l10n.h"
#include "shell/appinfo.h"
#include "ui/applanguage.h"
#include "ui/brandmarkview.h"
#include "ui/buttonrow.h"
#include "ui/fonts.h"
#include "ui/glasscard.h"
#include "ui/glassprimarybutton.h"
#include "ui/glasssecondarybutton.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/spring.h"
#include "ui/symbolbutton.h"
#include "ui/textstyle.h"
#include "ui/visualeffectblur.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel::orb {

using downloads::DownloadKind;
using localisation::L10n;
using ui::Palette;

namespace {

using Level = shell::MotionPolicy::Level;

constexpr ui::Spring panelSpring { 0.38, 0.72 };
constexpr qreal cornerRadius = 26;
constexpr qreal headerSymbolSize = 15;
constexpr int linkPadding = 7;
constexpr int headingSpacing = 4;
constexpr int rowSpacing = 2;

// The panel is dark whatever the desktop's colours: the controls that take
// their ink from the palette write white, and the link field lies on its
// glass card without a background of its own.
void applyDarkPalette(QWidget &content)
{
    QPalette palette = content.palette();
    // Each colour group is set, or the panel would fall back to the desktop's colours when its
    // window is inactive or a control is disabled. Disabled ink is white at 0.4.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        const QColor ink = group == QPalette::Disabled ? Palette::withOpacity(Qt::white, 0.4) : QColor(Qt::white);
        palette.setColor(group, QPalette::WindowText, ink);
        palette.setColor(group, QPalette::Text, ink);
        palette.setColor(group, QPalette::ButtonText, ink);
        palette.setColor(group, QPalette::Window, Palette::navyDeep());
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::PlaceholderText, Palette::withOpacity(Qt::white, 0.45));
    }
    content.setPalette(palette);
}

} // namespace

// The panel's body: its rounded glass surface with the controls laid out on it.
class OrbPanelView::Surface final : public QWidget {
public:
    explicit Surface(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("orbPanelContent"));
        // The corners outside the rounded shape are never painted, so nothing may fill them
        // beforehand.
        setAttribute(Qt::WA_NoSystemBackground);
    }

    static void paintSurface(QPainter &painter, const QRectF &rect)
    {
        const QPainterPath shape = ui::roundedShape(rect, cornerRadius);
        // Back to front: the material, a white film, the deep navy.
        painter.fillPath(shape, ui::VisualEffectBlur::tint(ui::VisualEffectBlur::Material::hudWindow));
        painter.fillPath(shape, Palette::withOpacity(Qt::white, 0.04));
        painter.fillPath(shape, Palette::withOpacity(Palette::navyDeep(), 0.9));
        QLinearGradient rim(rect.topLeft(), rect.bottomLeft());
        rim.setColorAt(0, Palette::withOpacity(Qt::white, 0.55));
        rim.setColorAt(1, Palette::withOpacity(Qt::white, 0.1225));
        // A one-pixel pen straddles its path: moved in by 0.5 it lies wholly inside the surface,
        // and the radius of 25.5 keeps it parallel to the outer corner of 26.
        painter.strokePath(ui::roundedShape(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5), QPen(QBrush(rim), 1));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSurface(painter, rect());
    }
};

// The content's picture, drawn at a scale about one side's middle and at an
// opacity, while the panel comes or goes.
class OrbPanelView::Snapshot final : public QWidget {
public:
    explicit Snapshot(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("orbPanelSnapshot"));
        setAttribute(Qt::WA_NoSystemBackground);
        // The picture lies over the content and must not swallow clicks meant for what is under
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Does not repaint by itself; the setFrame() that follows does.
    void setPicture(QPixmap picture) { m_picture = std::move(picture); }
    void setFrame(qreal scale, qreal opacity, bool fromLeft)
    {
        m_scale = scale;
        m_opacity = opacity;
        m_fromLeft = fromLeft;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Progress may fall below 0 as well as reach it; there is nothing to draw then.
        if (m_picture.isNull() || m_opacity <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Progress above 1 still enlarges the picture, but its opacity stops at 1.
        painter.setOpacity(std::min<qreal>(1, m_opacity));
        // The fixed point is the middle of the side next to the orb: in a view of 340 by 500, (0,
        // 250) when the panel opens to the right and (340, 250) when it opens to the left.
        const QPointF anchor(m_fromLeft ? 0 : width(), height() / 2.0);
        // Moving the anchor to the origin, scaling and moving back leaves the anchor where it is.
        // At scale 0.5 about x = 340, the left edge lands on 170.
        painter.translate(anchor);
        painter.scale(m_scale, m_scale);
        painter.translate(-anchor);
        painter.drawPixmap(QPointF(0, 0), m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_scale = 1;
    qreal m_opacity = 1;
    bool m_fromLeft = true;
};

OrbPanelView::OrbPanelView(OrbModel &model,
                           MotionLevel motion,
                           OrbPanelActions actions,
                           OrbPanelServices services,
                           QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_motion(std::move(motion))
    , m_actions(std::move(actions))
    , m_services(std::move(services))
    , m_spring(new ui::SpringAnimation(panelSpring, this))
{
    setObjectName(QStringLiteral("orbPanelView"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Set before build(), which gives the surface this view's rectangle.
    setFixedSize(panelWidth, maximumHeight);
    // The snapshot has to exist before build(), which raises it and, through fitContent(), resizes
    // it.
    m_snapshot = new Snapshot(this);
    m_snapshot->setGeometry(rect());
    m_snapshot->hide();
    build();
    // Stays hidden until the model reports an expansion.
    m_content->hide();

    connect(m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setProgress(value.toReal()); });
    connect(m_spring, &QAbstractAnimation::finished, this, &OrbPanelView::settle);
    connect(&m_model, &OrbModel::expandedChanged, this, &OrbPanelView::expandedChanged);
    connect(&m_model, &OrbModel::recentChanged, this, &OrbPanelView::refreshRows);
}

OrbPanelView::~OrbPanelView() = default;

QWidget &OrbPanelView::content() const
{
    return *m_content;
}

QWidget &OrbPanelView::snapshot() const
{
    return *m_snapshot;
}

bool OrbPanelView::isAnimating() const
{
    return m_spring->state() == QAbstractAnimation::Running;
}

// Remakes the controls, so that their texts are looked up again, and carries over what the user
// would miss: the typed link and whether the content was showing.
void OrbPanelView::rebuild()
{
    const QString link = m_link ? m_link->text() : QString();
    const bool shown = m_content && m_content->isVisible();
    // This also deletes the link field, the rows and the list's layout; the members that point to
    // them dangle until build() replaces them.
    delete m_content;
    m_content = nullptr;
    build();
    // Emits textChanged for a link that is not empty, which enables the new download buttons.
    m_link->setText(link);
    m_content->setVisible(shown);
}

// Makes the surface and its controls from top to bottom. The order matters at two points: the
// download buttons are listed before updateDownloadButtons() runs, and the list's layout is in the
// column before refreshRows() fills it, so that the rows get the surface as their parent.
void OrbPanelView::build()
{
    m_content = new Surface(this);
    m_content->setGeometry(rect());
    // After a rebuild these lists still hold pointers to deleted widgets.
    m_rows.clear();
    m_downloadButtons.clear();

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);

    // The header.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *mark = new ui::BrandMarkView;
    mark->setFixedSize(26, 26);
    header->addWidget(mark);
    header->addWidget(ui::TextStyle::label(shell::appDisplayName(), ui::systemFont(15, QFont::Bold), nullptr, Qt::white));
    header->addStretch(1);
    auto *settings = new ui::SymbolButton(QStringLiteral("gearshape"), headerSymbolSize, Qt::white, L10n::text(u"menu.settings"));
    settings->setObjectName(QStringLiteral("settings"));
    // The actions are called without a test for emptiness, so they have to be callable; the
    // clipboard service below is tested first.
    connect(settings, &QAbstractButton::clicked, this, [this] { m_actions.settings(); });
    header->addWidget(settings);
    auto *close = new ui::SymbolButton(QStringLiteral("xmark"), headerSymbolSize, Qt::white, L10n::text(u"common.close"));
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QAbstractButton::clicked, this, [this] { m_actions.close(); });
    header->addWidget(close);
    column->addLayout(header);

    // The link: its field, paste, and the two downloads.
    auto *linkBlock = new QVBoxLayout;
    linkBlock->setSpacing(6);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(6);
    auto *card = new ui::GlassCard(11, 0.1);
    // A link reads left to right in every language.
    card->setLayoutDirection(Qt::LeftToRight);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(linkPadding, linkPadding, linkPadding, linkPadding);
    m_link = new QLineEdit;
    m_link->setObjectName(QStringLiteral("orbLink"));
    m_link->setLayoutDirection(Qt::LeftToRight);
    m_link->setFrame(false);
    m_link->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_link->setPlaceholderText(L10n::text(u"orb.linkPlaceholder"));
    m_link->setFont(ui::systemFont(13));
    cardLayout->addWidget(m_link);
    fieldRow->addWidget(card, 1);
    auto *paste = new ui::GlassSecondaryButton;
    paste->setObjectName(QStringLiteral("paste"));
    paste->setSymbol(QStringLiteral("doc.on.clipboard"));
    paste->setToolTip(L10n::text(u"orb.paste"));
    paste->setAccessibleName(L10n::text(u"orb.paste"));
    // Replaces the whole field rather than inserting at the cursor; the change of text then
    // updates the download buttons.
    connect(paste, &QAbstractButton::clicked, this, [this] {
        // No text on the clipboard (a picture, files): the field empties.
        m_link->setText(m_services.clipboardText ? m_services.clipboardText().value_or(QString()) : QString());
    });
    fieldRow->addWidget(paste);
    linkBlock->addLayout(fieldRow);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *video = new ui::GlassPrimaryButton(L10n::text(u"download.video"));
    video->setObjectName(QStringLiteral("video"));
    // The text is read at the click and passed as typed, untrimmed.
    connect(video, &QAbstractButton::clicked, this, [this] { m_actions.download(m_link->text(), DownloadKind::video); });
    auto *mp3 = new ui::GlassSecondaryButton(L10n::text(u"download.audioMP3"));
    mp3->setObjectName(QStringLiteral("mp3"));
    connect(mp3, &QAbstractButton::clicked, this, [this] { m_actions.download(m_link->text(), DownloadKind::audioMP3); });
    buttons->addWidget(video, 1);
    buttons->addWidget(mp3, 1);
    ui::shareButtonHeight({ video, mp3 });
    m_downloadButtons = { video, mp3 };
    linkBlock->addLayout(buttons);
    column->addLayout(linkBlock);
    // Return downloads whatever the field holds; the controller says when
    // it holds no link.
    connect(m_link, &QLineEdit::returnPressed, this, [this] { m_actions.download(m_link->text(), DownloadKind::video); });
    connect(m_link, &QLineEdit::textChanged, this, &OrbPanelView::updateDownloadButtons);
    // The signal only reports later edits, so the empty field's state is set by hand.
    updateDownloadButtons();

    // The drop zone and the two tiles.
    column->addWidget(new OrbDropZone([this](const QList<QUrl> &items) { m_actions.dropped(items); }));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    auto *screenshot = new OrbTile(QStringLiteral("camera.viewfinder"), L10n::text(u"orb.screenshot"));
    screenshot->setObjectName(QStringLiteral("screenshot"));
    connect(screenshot, &QAbstractButton::clicked, this, [this] { m_actions.screenshot(); });
    auto *clipboard = new OrbTile(QStringLiteral("doc.on.clipboard"), L10n::text(u"orb.clipboard"));
    clipboard->setObjectName(QStringLiteral("clipboard"));
    connect(clipboard, &QAbstractButton::clicked, this, [this] { m_actions.clipboard(); });
    tiles->addWidget(screenshot, 1);
    tiles->addWidget(clipboard, 1);
    column->addLayout(tiles);

    // The recent results.
    auto *recent = new QVBoxLayout;
    recent->setSpacing(headingSpacing);
    recent->addWidget(ui::TextStyle::label(L10n::text(u"menu.recent"),
                                           ui::systemFont(12, QFont::DemiBold),
                                           nullptr,
                                           Palette::withOpacity(Qt::white, 0.7)));
    m_recentList = new QVBoxLayout;
    m_recentList->setSpacing(rowSpacing);
    recent->addLayout(m_recentList);
    column->addLayout(recent);
    // Takes up any spare height, so that the blocks above stay together at the top.
    column->addStretch(1);

    refreshRows();
    ui::AppLanguage::apply(m_content);
    applyDarkPalette(*m_content);
    // A new child is stacked above its older siblings, so the fresh surface would otherwise cover
    // the snapshot.
    m_snapshot->raise();
}

// Throws away the rows and makes them anew from the model, then refits the height. Runs on each
// build, each change of the recent entries and each expansion.
void OrbPanelView::refreshRows()
{
    m_rows.clear();
    // takeAt() hands over the layout item but leaves its widget alive, so both are deleted. They
    // go at once rather than later, so that old rows do not count in the height fitted below.
    while (QLayoutItem *item = m_recentList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<run::RecentStore::Entry> &entries = m_model.recent();
    if (entries.isEmpty()) {
        QLabel *empty = ui::TextStyle::label(L10n::text(u"recent.empty"), ui::systemFont(12), nullptr, Palette::withOpacity(Qt::white, 0.55));
        empty->setObjectName(QStringLiteral("recentEmpty"));
        m_recentList->addWidget(empty);
        // Shown now rather than on the next turn of the event loop, so that
        // the height fitted below counts it.
        empty->show();
    }
    for (const run::RecentStore::Entry &entry : entries) {
        auto *row = new OrbRecentRow(entry, { m_services.reveal, m_services.runAgain });
        m_recentList->addWidget(row);
        // Shown only after addWidget() has given it a parent; without one it would open as a
        // window of its own.
        row->show();
        m_rows.append(row);
    }
    fitContent();
}

void OrbPanelView::fitContent()
{
    // As tall as what it holds, up to the full height: with few results no
    // empty glass hangs below the list.
    // The layouts above the list keep their sizes from before its rows
    // changed until they are told.
    for (QLayout *layout = m_recentList; layout; layout = qobject_cast<QLayout *>(layout->parent())) {
        layout->invalidate();
    }
    // With a maximum of 500, content that asks for 420 gets 420, and content that asks for 560
    // gets 500.
    const int fitted = std::clamp(m_content->layout()->sizeHint().height(), 0, maximumHeight);
    // An unchanged height emits nothing, so heightChanged always means a real change.
    if (fitted == height()) {
        return;
    }
    // No layout manages the surface and the snapshot, so both are resized by hand, and before the
    // signal, so that its receivers find all three at the new height.
    setFixedSize(panelWidth, fitted);
    m_content->resize(size());
    m_snapshot->setGeometry(rect());
    Q_EMIT heightChanged(fitted);
}

void OrbPanelView::updateDownloadButtons()
{
    // Spaces alone count as no link. Whether the text is a usable link is not tested here.
    const bool any = !m_link->text().trimmed().isEmpty();
    for (QWidget *button : std::as_const(m_downloadButtons)) {
        button->setEnabled(any);
    }
}

// Starts the way in or out, or jumps to its end when motion is minimal. A change during a running
// motion keeps the picture and only turns the spring round.
void OrbPanelView::expandedChanged(bool expanded)
{
    if (expanded) {
        // The rows' buttons say what can be done now.
        refreshRows();
        // Lays the new rows out now, as the picture is taken below, before the event loop would
        // get to it.
        m_content->layout()->activate();
    }
    // Asked at every change, so a new motion level counts from the next opening or closing.
    if (m_motion && m_motion() == Level::minimal) {
        // Stopped first, so that no later value of a running spring overwrites the final progress.
        m_spring->stop();
        m_progress = expanded ? 1 : 0;
        settle();
        return;
    }
    // A picture taken in mid-motion is not needed: the one in use shows the same content, and the
    // live controls are already aside.
    if (!isAnimating()) {
        // The picture of what is about to move; the live controls step
        // aside, out of sight but still there, so that typing during the
        // entrance reaches the link field.
        m_content->show();
        setContentInPlace(true);
        m_snapshot->setPicture(m_content->grab());
        setContentInPlace(false);
        m_snapshot->show();
        // Gives the picture its starting scale and opacity before the spring's first value; a new
        // snapshot stands at 1 and 1 and could flash up at full size.
        setProgress(m_progress);
    }
    if (expanded) {
        m_link->setFocus(Qt::OtherFocusReason);
    }
    // Starts from the current progress, so a reversal does not jump: closing at 0.6 of the
    // entrance passes the target 0 and the start 0.6.
    m_spring->animateTo(expanded ? 1.0 : 0.0, m_progress);
}

// Moves the content instead of hiding it, because a hidden field cannot hold the focus. At a
// height of 500 its top goes to y = 1000.
void OrbPanelView::setContentInPlace(bool inPlace)
{
    // Beyond the view's bottom the content is clipped away entirely.
    m_content->move(0, inPlace ? 0 : 2 * height());
}

bool OrbPanelView::isContentShown() const
{
    // Both tests are needed: during a motion the content counts as visible but lies out of sight.
    return m_content->isVisible() && m_content->pos() == QPoint(0, 0);
}

void OrbPanelView::setProgress(qreal progress)
{
    m_progress = progress;
    // The scale runs in a straight line from collapsedScale at 0 to full size at 1: were
    // collapsedScale 0.4, half way would be 0.7. The side is read from the model for each frame,
    // so the panel grows out of the orb.
    m_snapshot->setFrame(collapsedScale + (1 - collapsedScale) * progress, progress, m_model.anchorLeading());
}

// Ends a motion, whether the spring finished or was skipped. It goes by the model rather than by
// the progress, so the last requested state wins.
void OrbPanelView::settle()
{
    m_snapshot->hide();
    // Moved back even when it is hidden next, so that a later showing finds it in place.
    setContentInPlace(true);
    m_content->setVisible(m_model.expanded());
    if (m_model.expanded()) {
        m_link->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace ostrel::orb
