#pragma once

#include <QProxyStyle>

class QStyleOptionToolButton;

namespace ostrel::ui {

// The one look of every stock control the application shows, over Qt's
// Fusion style: text fields and text boxes, combo boxes and their lists,
// spin boxes and time fields, sliders, push buttons, scroll bars (thin, no
// arrows), menus (the tray menu, the context menus of lists and text
// fields) and tool tips: dark surfaces with white text, the green for
// focus and choice. Windows that are no part of our own (Qt's folder
// chooser) take it too.
//
// Menus, combo-box lists and tool tips are windows of their own, which
// take neither a window's palette nor its layout direction: they get the
// application's palette from this style, and their direction from the
// application (set with the interface language). Main thread only.
class DarkStyle final : public QProxyStyle {
    Q_OBJECT

public:
    DarkStyle();
    ~DarkStyle() override;

    // Makes a DarkStyle the application's style and its palette the
    // application's (and the tool tips') palette. Call it once, after the
    // QApplication exists and before the first window is made; later calls
    // do nothing.
    static void install();

    // The application's palette: the dark roles of Palette::applyDarkControls,
    // the text-selection green as highlight with white highlighted text, and
    // the green for links.
    static QPalette darkPalette();

    // The surfaces this style draws, opaque where they are a window of
    // their own: a menu's or tool tip's fill and its edge.
    static QColor menuFill();
    static QColor menuEdge();

    void polish(QPalette &palette) override;
    void polish(QWidget *widget) override;

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override;
    int styleHint(
        StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
    QSize sizeFromContents(
        ContentsType type, const QStyleOption *option, const QSize &contentsSize, const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control,
        const QStyleOptionComplex *option,
        SubControl subControl,
        const QWidget *widget) const override;
    void drawPrimitive(
        PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override;
    void drawControl(
        ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control,
        const QStyleOptionComplex *option,
        QPainter *painter,
        const QWidget *widget) const override;

private:
    void drawScrollBar(const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const;
    void drawSlider(const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const;
    void drawComboBox(const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const;
    void drawSpinBox(const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const;
    void drawMenuToolButton(const QStyleOptionToolButton &tool, QPainter *painter, const QWidget *widget) const;
};

} // namespace ostrel::ui
