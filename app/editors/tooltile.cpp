/*
 * Builds a glass card of fixed size with one symbol centred in it, and returns it as a plain
 * QWidget.
 */
#include "tooltile.h"

#include "ui/glasscard.h"
#include "ui/palette.h"
#include "ui/symbolview.h"

#include <QHBoxLayout>

namespace ostrel::editors {

namespace {

constexpr int side = 34;
constexpr qreal radius = 10;
constexpr qreal whiteOpacity = 0.06;
constexpr qreal symbolSize = 15;

} // namespace

QWidget *toolTile(const QString &symbol, QWidget *parent)
{
    auto *tile = new ui::GlassCard(radius, whiteOpacity, parent);
    tile->setFixedSize(side, side);
    auto *layout = new QHBoxLayout(tile);
    // The layout's default margins would eat into the 34 px side; without them the 15 px symbol
    // has 19 px to spare each way.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ui::SymbolView(symbol, symbolSize, ui::Palette::green(), tile), 0, Qt::AlignCenter);
    return tile;
}

} // namespace ostrel::editors
