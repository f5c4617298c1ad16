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

} // namespace ostrel::ui
