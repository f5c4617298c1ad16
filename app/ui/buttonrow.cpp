#include "buttonrow.h"

#include <QWidget>

#include <algorithm>

namespace ostrel::ui {

void shareButtonHeight(std::initializer_list<QWidget *> buttons)
{
    int height = 0;
    for (QWidget *button : buttons) {
        if (button) {
            height = std::max(height, button->sizeHint().height());
        }
    }
    for (QWidget *button : buttons) {
        if (button) {
            button->setFixedHeight(height);
        }
    }
}

void shareButtonWidth(std::initializer_list<QWidget *> buttons, int least)
{
    int width = least;
    for (QWidget *button : buttons) {
        if (button) {
            width = std::max(width, button->sizeHint().width());
        }
    }
    for (QWidget *button : buttons) {
        if (button) {
            button->setFixedWidth(width);
        }
    }
}

} // namespace ostrel::ui
