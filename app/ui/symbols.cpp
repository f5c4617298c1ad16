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
        // The toast, the preview window and the share petals.
        { QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning") },
        { QStringLiteral("eye"), QStringLiteral("visibility") },
        { QStringLiteral("doc.on.doc"), QStringLiteral("content_copy") },
        { QStringLiteral("envelope"), QStringLiteral("mail") },
        { QStringLiteral("xmark"), QStringLiteral("close") },
        { QStringLiteral("chevron.left"), QStringLiteral("chevron_left") },
        { QStringLiteral("chevron.right"), QStringLiteral("chevron_right") },
        { QStringLiteral("doc"), QStringLiteral("insert_drive_file") },
        { QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("send_to_mobile") },
        { QStringLiteral("square.and.arrow.up"), QStringLiteral("ios_share") },
        { QStringLiteral("link"), QStringLiteral("link") },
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
