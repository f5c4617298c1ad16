#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace ostrel::ui {

// The icons named by symbol names ("checkmark", "tray.and.arrow.down"), drawn
// with the Material Icons font (fonts-material-design-icons-iconfont). One
// table maps each symbol name to its icon; a name without an icon, or a
// machine without the font, draws nothing. Main thread only.
class Symbols final {
public:
    Symbols() = delete;

    // Every symbol name of the table, sorted.
    static QStringList symbolNames();
    // The font family the icons are drawn with.
    static QString fontFamily();

    // The icon's ligature name in the font, or empty when the table has none.
    static QString iconName(const QString &symbol);
    static bool isAvailable(const QString &symbol);

    // The square an icon takes at a text size of `pointSize`; icons are drawn
    // a little larger than the text they stand beside, as symbols are.
    static qreal side(qreal pointSize);

    // Whether `symbol` points along the line of reading (back and forward,
    // previous and next, undo): such an icon faces the other way in a
    // right-to-left layout.
    static bool followsReading(const QString &symbol);

    // Draws `symbol` centred in `box`, mirrored when `direction` is right to
    // left and the symbol follows the reading direction.
    static void paint(QPainter &painter,
                      const QString &symbol,
                      const QRectF &box,
                      const QColor &color,
                      qreal pointSize,
                      Qt::LayoutDirection direction = Qt::LeftToRight);
};

} // namespace ostrel::ui
