#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

namespace ostrel::ui {

// The text looks of the windows: fonts by role and the ink colours (the
// label colour, the secondary one and the warning).
class TextStyle final {
public:
    TextStyle() = delete;

    static QFont rowTitle();    // 14 px, medium
    static QFont rowSubtitle(); // 12 px
    static QFont heading(); // 20 px, bold
    static QFont largeTitle(); // 26 px, bold
    static QFont title(); // 22 px, bold
    static QFont title2(); // 17 px, bold
    static QFont title3(); // 15 px
    static QFont headline(); // 13 px, semibold
    static QFont body(); // 13 px
    static QFont callout(); // 12 px
    static QFont caption(); // 10 px
    // The title at the top of every sheet (the downloads window's, the
    // notices, the signature pad): 17 px, bold.
    static QFont sheetTitle();

    static QColor primary();
    static QColor secondary();
    static QColor warning();

    // A label of `font` and `color`, rich text off.
    static QLabel *label(const QString &text, const QFont &font, QWidget *parent, const QColor &color = primary());

    // Draws `text` with the painter's font and pen on one line in `rect`,
    // cut with an ellipsis at its end to fit, as a paragraph of `direction`.
    // `align` is where the text stands on the screen: Qt's own mirroring of
    // left and right for right-to-left text is off, as the rectangles of a
    // painted row are worked out for its direction already.
    static void drawLine(
        QPainter &painter, const QRectF &rect, const QString &text, Qt::Alignment align, Qt::LayoutDirection direction);
};

} // namespace ostrel::ui
