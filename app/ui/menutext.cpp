/*
 * Prepares outside text for menus by escaping and shortening it.
 */
#include "menutext.h"

#include <QFontMetrics>

namespace ostrel::ui
{

QString menuText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

QString elidedMenuName(const QString &name, const QFont &font, int width)
{
    // Shorten before menuText, not after: doubled ampersands would count towards the width.
    return QFontMetrics(font).elidedText(name, Qt::ElideMiddle, width);
}

} // namespace ostrel::ui
