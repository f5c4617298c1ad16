/*
 * Paints the sidebar's lines and rebuilds them as a whole. rebuild() drops the old widgets, asks
 * the filter hook for the current choice and makes a widget for each line of sidebarEntries().
 * Clicks and menu picks leave through the hooks, so the sidebar stores no choice of its own. A
 * button's highlight is fixed when it is made, so a new choice shows only after another rebuild().
 * The hooks are called without a check and must all be set.
 */
#include "downloadssidebar.h"

#include "localisation/l10n.h"
#include "ui/fonts.h"
#include "ui/glasscard.h"
#include "ui/menutext.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/symbolbutton.h"
#include "ui/symbols.h"
#include "ui/textstyle.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ostrel::downloadsui {

using localisation::L10n;
using ui::Palette;

namespace {

constexpr qreal titleSize = 13;
constexpr qreal countSize = 11;

QLabel *header(const QString &text, QWidget *parent)
{
    QLabel *label = ui::TextStyle::label(text, ui::systemFont(10, QFont::DemiBold), parent, ui::TextStyle::secondary());
    return label;
}

} // namespace

SidebarButton::SidebarButton(SidebarEntry entry, bool chosen, QWidget *parent)
    : QAbstractButton(parent)
    , m_entry(std::move(entry))
    , m_chosen(chosen)
{
    setCursor(Qt::PointingHandCursor);
    // The title is painted by hand and not set as the button's text, so accessibility tools need
    // it given here.
    setAccessibleName(m_entry.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString SidebarButton::countText() const
{
    return m_entry.count > 0 ? QString::number(m_entry.count) : QString();
}

QSize SidebarButton::sizeHint() const
{
    // The 12 is the 6 above and the 6 below that paintEvent() takes off again. Rounding up keeps a
    // fractional font height from being cut: 15.2 + 12 = 27.2 becomes 28.
    const qreal height = QFontMetricsF(ui::systemFont(titleSize, QFont::Medium)).height() + 12;
    return { 120, int(std::ceil(height)) };
}

// Places the icon at the leading edge, the count at the trailing edge and the title in what is
// left, swapping the sides by hand for right-to-left layouts because the painter does not mirror
// coordinates by itself.
void SidebarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (m_chosen) {
        painter.fillPath(ui::roundedShape(box, 9), Palette::withOpacity(Palette::green(), 0.18));
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF content = box.adjusted(8, 6, -8, -6);
    const QRectF icon(rtl ? content.right() - 18 : content.left(), content.top(), 18, content.height());
    ui::Symbols::paint(painter, m_entry.symbol, icon, Palette::green(), titleSize);

    painter.setFont(ui::systemFont(countSize, QFont::DemiBold));
    const QString count = countText();
    const qreal countWidth = count.isEmpty() ? 0 : QFontMetricsF(painter.font()).horizontalAdvance(count) + 1;
    painter.setPen(ui::TextStyle::secondary());
    const QRectF countBox(rtl ? content.left() : content.right() - countWidth, content.top(), countWidth, content.height());
    painter.drawText(countBox, Qt::AlignCenter, count);

    painter.setFont(ui::systemFont(titleSize, QFont::Medium));
    painter.setPen(ui::TextStyle::primary());
    const qreal titleWidth = std::max<qreal>(0, content.width() - 18 - 8 - countWidth - (countWidth > 0 ? 8 : 0));
    const QRectF titleBox(
        rtl ? icon.left() - 8 - titleWidth : icon.right() + 8, content.top(), titleWidth, content.height());
    // Beside the icon, wherever the count ends.
    ui::TextStyle::drawLine(painter, titleBox, m_entry.title, rtl ? Qt::AlignRight : Qt::AlignLeft, layoutDirection());
}

DownloadsSidebar::DownloadsSidebar(Hooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("downloadsSidebar"));
    setFixedWidth(width);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ui::GlassCard(18, 0.06, this);
    outer->addWidget(card);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width and grow in height as rebuild() adds lines.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    cardLayout->addWidget(scroll);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(8, 8, 8, 8);
    m_layout->setSpacing(4);
    scroll->setWidget(m_content);
    // The scroll area fills its widget's background; the card shows through.
    m_content->setAutoFillBackground(false);
}

QList<SidebarButton *> DownloadsSidebar::buttons() const
{
    // Finds the lines by parentage, so rebuild() must detach old ones at once; a line only waiting
    // for deletion would still be listed.
    return m_content->findChildren<SidebarButton *>();
}

void DownloadsSidebar::rebuild(const QList<downloads::DownloadItem> &items, const QList<downloads::DownloadQueue> &queues)
{
    // takeAt() hands over the layout item but does not delete its widget, so the two are disposed
    // of separately.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        // A line may be the sender of the click that rebuilds the sidebar.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            while (QLayoutItem *child = inner->takeAt(0)) {
                if (child->widget()) {
                    child->widget()->hide();
                    child->widget()->deleteLater();
                }
                delete child;
            }
        }
        delete item;
    }
    // The old add button goes with its row, so the pointer is cleared until the queues header
    // makes a new one.
    m_addQueue = nullptr;
    // Read once, so that all lines are compared with the same choice.
    const DownloadsFilter chosen = m_hooks.filter();
    for (const SidebarEntry &entry : sidebarEntries(items, queues)) {
        switch (entry.role) {
        case SidebarEntry::Role::categoriesHeader: {
            QLabel *label = header(entry.title, m_content);
            label->setContentsMargins(8, 10, 0, 0);
            m_layout->addWidget(label);
            break;
        }
        case SidebarEntry::Role::queuesHeader: {
            auto *row = new QWidget(m_content);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(8, 10, 8, 0);
            line->addWidget(header(entry.title, row));
            line->addStretch(1);
            auto *add = new ui::SymbolButton(QStringLiteral("plus"), 12, Palette::green(), L10n::text(u"dm.addQueue"), row);
            add->setObjectName(QStringLiteral("addQueue"));
            connect(add, &QAbstractButton::clicked, this, [this] { m_hooks.addQueue(); });
            line->addWidget(add);
            m_addQueue = add;
            m_layout->addWidget(row);
            break;
        }
        case SidebarEntry::Role::entry: {
            // If the chosen queue is no longer listed, no line is highlighted.
            auto *button = new SidebarButton(entry, entry.filter == chosen, m_content);
            // The filter is copied because the entry lives only as long as this loop, while the
            // click comes later.
            connect(button, &QAbstractButton::clicked, this, [this, filter = entry.filter] { m_hooks.choose(filter); });
            if (entry.queue) {
                button->setContextMenuPolicy(Qt::CustomContextMenu);
                // The menu is built from the queue as it was at this rebuild. The plain button
                // pointer is enough, as the connection ends when the button is destroyed.
                connect(button,
                        &QWidget::customContextMenuRequested,
                        this,
                        [this, button, queue = *entry.queue](const QPoint &at) {
                            // Held by the sidebar, not by the line: a change
                            // of any download rebuilds the lines, and the
                            // open menu stays, acting on this queue.
                            QMenu *menu = queueMenu(queue, this);
                            // The sidebar is the menu's parent and outlives it, so without this
                            // each opened menu would stay in memory until the sidebar goes.
                            menu->setAttribute(Qt::WA_DeleteOnClose);
                            menu->popup(button->mapToGlobal(at));
                        });
            }
            m_layout->addWidget(button);
            break;
        }
        }
    }
    // Takes up the spare height so that the lines stay at the top. It is a layout item too, and
    // the next rebuild removes it with the rest.
    m_layout->addStretch(1);
}

// The actions only pass their entry, held as a copy, to the queueCommand hook. The menu belongs to
// `parent`; a caller that wants it gone sooner must arrange that, as rebuild() does.
QMenu *DownloadsSidebar::queueMenu(const downloads::DownloadQueue &queue, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (const MenuEntry &entry : DownloadCommands::queueMenu(queue)) {
        QAction *action = menu->addAction(ui::menuText(entry.title));
        connect(action, &QAction::triggered, this, [this, entry] { m_hooks.queueCommand(entry); });
    }
    return menu;
}

} // namespace ostrel::downloadsui
