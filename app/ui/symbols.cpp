#include "symbols.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>

namespace ostrel::ui {
namespace {

const QString fontFamily = QStringLiteral("Material Icons");

// Symbol name -> the Material Icons ligature drawing the same idea.
const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> icons {
        { QStringLiteral("checkmark"), QStringLiteral("check") },
    };
    return icons;
}

bool fontInstalled()
{
    static const bool installed = QFontDatabase::families().contains(fontFamily);
    return installed;
}

} // namespace

QString Symbols::iconName(const QString &symbol)
{
    return table().value(symbol);
}

bool Symbols::isAvailable(const QString &symbol)
{
    return fontInstalled() && table().contains(symbol);
}

qreal Symbols::side(qreal pointSize)
{
    return pointSize * 1.25;
}

void Symbols::paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color, qreal pointSize)
{
    if (!isAvailable(symbol)) {
        return;
    }
    QFont font(fontFamily);
    font.setPixelSize(qRound(side(pointSize)));
    // Never let another font draw the ligature's letters.
    font.setStyleStrategy(QFont::NoFontMerging);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(box, Qt::AlignCenter, iconName(symbol));
    painter.restore();
}

} // namespace ostrel::ui
