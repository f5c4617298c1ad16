#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

namespace ostrel::ui {

// The text looks of the windows: fonts by role and the ink colours (the
// label colour, the secondary one and the warning).
class TextStyle final {
public:
    TextStyle() = delete;

    static QFont rowTitle();    // 14 px, medium
    static QFont rowSubtitle(); // 12 px
    static QFont heading();     // 20 px, bold
    static QFont largeTitle();  // 26 px, bold
    static QFont title();       // 22 px, bold
    static QFont title2();      // 17 px, bold
    static QFont title3();      // 15 px
    static QFont headline();    // 13 px, semibold
    static QFont body();        // 13 px
    static QFont callout();     // 12 px
    static QFont caption();     // 10 px

    static QColor primary();
    static QColor secondary();
    static QColor warning();

    // A label of `font` and `color`, rich text off.
    static QLabel *label(const QString &text, const QFont &font, QWidget *parent, const QColor &color = primary());
};

} // namespace ostrel::ui
