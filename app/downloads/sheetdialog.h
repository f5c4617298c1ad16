#pragma once

#include <QDialog>

class QVBoxLayout;

namespace ostrel::downloadsui {

// The frame every sheet of the downloads window shares: a window-modal
// sheet of the window (ui::makeSmallWindow) on the glass backdrop with its
// edge, in the application's language environment,
// `width` wide, its content in a column padded 20 on every side. Escape
// rejects it; `done` (accept or reject) closes it. Main thread only.
class SheetDialog : public QDialog {
    Q_OBJECT

public:
    SheetDialog(int width, int spacing, QWidget *parent);

protected:
    QVBoxLayout *column() const { return m_column; }
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
};

// "&" in outside text stays a character in a menu or button title.
QString menuText(const QString &text);

} // namespace ostrel::downloadsui
