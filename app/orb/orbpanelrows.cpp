/*
 * Draws the panel's large buttons by hand and assembles its recent-result rows from ready-made
 * widgets. A tile measures and paints with the same constants and font, so its size hint and its
 * drawing have to change together. A row reads its entry once, in the constructor, and its buttons
 * then work from their own copies, so it never follows later changes: a new state needs a new row.
 */
#include "orbpanelrows.h"

#include "localisation/l10n.h"
#include "ui/elidedlabel.h"
#include "ui/fonts.h"
#include "ui/glasscard.h"
#include "ui/palette.h"
#include "ui/symbolbutton.h"
#include "ui/symbols.h"
#include "ui/symbolview.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ostrel::orb {

using localisation::L10n;
using ui::Palette;

namespace {

constexpr qreal tileRadius = 14;
constexpr qreal tileWhite = 0.1;
constexpr qreal tileSymbolSize = 17;
constexpr qreal tileTitleSize = 10.5;
constexpr int tilePadding = 9;
constexpr int tileSpacing = 5;

QFont tileTitleFont()
{
    return ui::systemFont(tileTitleSize, QFont::DemiBold);
}

} // namespace

OrbTile::OrbTile(const QString &symbol, const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize OrbTile::sizeHint() const
{
    const QFontMetrics metrics(tileTitleFont());
    // Top to bottom: padding, symbol, gap, title, padding. A 20-px symbol side and a 13-px text
    // line would give 9 + 20 + 5 + 13 + 9 = 56.
    const int height = tilePadding + qRound(ui::Symbols::side(tileSymbolSize)) + tileSpacing + metrics.height() + tilePadding;
    return { metrics.horizontalAdvance(text()) + 2 * tilePadding, height };
}

QSize OrbTile::minimumSizeHint() const
{
    // A tile may shrink to its two paddings, 18 px, since the title is elided when painted; the
    // height never gives way.
    return { 2 * tilePadding, sizeHint().height() };
}

void OrbTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inside, so that a one-pixel line along the card's edge is not cut off by the
    // widget's bounds.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A held tile lights up: its white film goes from 0.1 to 0.2.
    ui::GlassCard::paintBackground(painter, card, tileRadius, isDown() ? tileWhite * 2 : tileWhite);
    ui::GlassCard::paintBorder(painter, card, tileRadius);

    const QColor ink = Qt::white;
    const qreal symbolSide = ui::Symbols::side(tileSymbolSize);
    ui::Symbols::paint(painter, m_symbol, QRectF((width() - symbolSide) / 2, tilePadding, symbolSide, symbolSide), ink, tileSymbolSize);
    const QFont font = tileTitleFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(ink);
    const QRect line(tilePadding, int(tilePadding + symbolSide + tileSpacing), width() - 2 * tilePadding, metrics.height());
    painter.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, metrics.elidedText(text(), Qt::ElideRight, line.width()));
}

OrbRecentRow::OrbRecentRow(const run::RecentStore::Entry &entry, Actions actions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("orbRecentRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    row->addWidget(new ui::SymbolView(QStringLiteral("checkmark.circle.fill"), 13, Palette::green()));

    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    // Elided in the middle, so that the end of a long file name, with its extension, stays
    // readable.
    m_name = new ui::ElidedLabel(ui::systemFont(12, QFont::Medium), Qt::white, Qt::ElideMiddle);
    m_name->setText(firstLine(entry));
    auto *title = new ui::ElidedLabel(ui::systemFont(10), Palette::withOpacity(Qt::white, 0.6), Qt::ElideRight);
    title->setText(entry.title);
    lines->addWidget(m_name);
    lines->addWidget(title);
    row->addLayout(lines, 1);

    m_reveal = new ui::SymbolButton(QStringLiteral("folder"), 13, Qt::white, L10n::text(u"toast.reveal"));
    m_reveal->setObjectName(QStringLiteral("reveal"));
    m_reveal->setEnabled(entry.anyOutputExists());
    // The callback and the outputs are copied into the slot, because `actions` and `entry` may be
    // gone when the click comes. Calling an empty std::function would throw, hence the test.
    connect(m_reveal, &QAbstractButton::clicked, this, [reveal = actions.reveal, outputs = entry.outputURLs()] {
        if (reveal) {
            reveal(outputs);
        }
    });
    row->addWidget(m_reveal);

    m_again = new ui::SymbolButton(QStringLiteral("arrow.clockwise"), 13, Qt::white, L10n::text(u"recent.again"));
    m_again->setObjectName(QStringLiteral("again"));
    m_again->setEnabled(entry.inputsExist());
    // The whole entry is copied here, since running again needs more of it than its outputs.
    connect(m_again, &QAbstractButton::clicked, this, [runAgain = actions.runAgain, entry] {
        if (runAgain) {
            runAgain(entry);
        }
    });
    row->addWidget(m_again);
}

QString OrbRecentRow::firstLine(const run::RecentStore::Entry &entry)
{
    const QList<QUrl> outputs = entry.outputURLs();
    return outputs.isEmpty() ? entry.title : L10n::outsideName(QFileInfo(outputs.first().toLocalFile()).fileName());
}

QString OrbRecentRow::shownName() const
{
    return m_name->text();
}

} // namespace ostrel::orb
