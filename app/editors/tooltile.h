#pragma once

class QString;
class QWidget;

namespace ostrel::editors {

// The editors' tool icon: the action's symbol, 15 px in green, on a glass
// tile 34 px square (radius 10, white at 0.06).
QWidget *toolTile(const QString &symbol, QWidget *parent);

} // namespace ostrel::editors
