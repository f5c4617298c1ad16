#include "menutext.h"

namespace ostrel::ui {

QString menuText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace ostrel::ui
