#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace ostrel::ui {

// One line of text in one colour, cut with an ellipsis where it does not
// fit the width it is given (it asks for its whole text's width, and takes
// less). Aligned to the leading edge, centred vertically.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QFont &font, const QColor &color, Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setColor(const QColor &color);
    void setMode(Qt::TextElideMode mode);
    QString text() const { return m_text; }
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    Qt::TextElideMode m_mode;
};

} // namespace ostrel::ui
