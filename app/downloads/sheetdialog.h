#pragma once

#include "ui/menutext.h"

#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace ostrel::downloadsui {

// The frame every sheet of the downloads window shares: a window-modal
// sheet of the window (ui::makeSmallWindow) on the glass backdrop with its
// edge, in the application's language environment,
// `width` wide, its content in a column padded 20 on every side, and as tall
// as that column: rows shown or hidden make it grow or shrink, and nothing
// else (a window manager, its window's new size) stretches it or spreads its
// rows apart. Escape rejects it; `done` (accept or reject) closes it. No flat
// button is ever its default button, so Return never presses one. Main
// thread only.
class SheetDialog : public QDialog
{
    Q_OBJECT

public:
    // `titleKey` names the sheet: its window title and the title at the top
    // of its column.
    SheetDialog(int width, int spacing, const char16_t *titleKey, QWidget *parent);

    // Puts every text in the current language and the layout in its
    // direction, keeping what was entered and chosen.
    virtual void retranslate() = 0;

protected:
    QVBoxLayout *column() const { return m_column; }
    // The frame's part of retranslate(): the language's direction, the
    // window title and the title line.
    void retranslateFrame();
    // Takes the column's height at the sheet's width, at once (it follows
    // the column by itself once the layout has settled).
    void fitHeight();
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    const char16_t *m_titleKey;
    QLabel *m_title;
    QVBoxLayout *m_column;
};

// "&" in outside text stays a character in a menu or button title.
using ui::menuText;

} // namespace ostrel::downloadsui
