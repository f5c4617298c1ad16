#include "buttonrow.h"

#include <QWidget>

#include <algorithm>

namespace ostrel::ui {
namespace {

// Gives every button of `buttons` the largest of `least` and their
// `extent`s of their size hints, through `fix`.
void shareExtent(std::initializer_list<QWidget *> buttons,
                 int least,
                 int (QSize::*extent)() const,
                 void (QWidget::*fix)(int))
{
    int shared = least;
    for (QWidget *button : buttons) {
        if (button) {
            shared = std::max(shared, (button->sizeHint().*extent)());
        }
    }
    for (QWidget *button : buttons) {
        if (button) {
            (button->*fix)(shared);
        }
    }
}

} // namespace

void shareButtonHeight(std::initializer_list<QWidget *> buttons)
{
    shareExtent(buttons, 0, &QSize::height, &QWidget::setFixedHeight);
}

void shareButtonWidth(std::initializer_list<QWidget *> buttons, int least)
{
    shareExtent(buttons, least, &QSize::width, &QWidget::setFixedWidth);
}

} // namespace ostrel::ui
