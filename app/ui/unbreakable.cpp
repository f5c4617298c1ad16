#include "unbreakable.h"

namespace ostrel::ui
{

QString unbreakable(const QString &text)
{
    constexpr QChar joiner(0x2060);
    QString joined;
    joined.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Never between the two halves of a character outside the basic plane.
        if (i > 0 && !text[i].isLowSurrogate()) {
            joined.append(joiner);
        }
        // A space is where a line breaks first: one that does not break.
        joined.append(text[i] == u' ' ? QChar(0x00A0) : text[i]);
    }
    return joined;
}

} // namespace ostrel::ui
