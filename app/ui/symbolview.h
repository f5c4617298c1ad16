#pragma once

#include <QColor>
#include <QWidget>

namespace ostrel::ui {

// A symbol shown on its own, centred in the view, at a text size of
// `pointSize` in `color` (the label colour when none is given).
class SymbolView final : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString &symbol, qreal pointSize, const QColor &color = {}, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    QColor m_color;
};

} // namespace ostrel::ui
