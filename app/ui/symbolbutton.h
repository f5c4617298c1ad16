#pragma once

#include <QAbstractButton>
#include <QColor>

namespace ostrel::ui {

// A plain button that is only a symbol: no background or border, the symbol
// at a text size of `pointSize` in `color` (the label colour when none is
// given), dimmed while pressed and more while disabled. The help text is its tooltip and accessible
// name.
class SymbolButton final : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString &symbol, qreal pointSize, const QColor &color, const QString &help, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    QColor m_color;
};

} // namespace ostrel::ui
