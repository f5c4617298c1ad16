#pragma once

#include <QFont>

namespace ostrel::ui {

// The desktop's interface font at `pixelSize` device-independent pixels and
// `weight`. Text sizes of the look are given in pixels so that they keep their
// proportion to the drawn shapes whatever the screen's DPI setting.
QFont systemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace ostrel::ui
