/*
 * Rebuilds a text one code point at a time, with the general category deciding whether each is
 * kept, replaced or dropped.
 */
#include "outsidetext.h"

namespace ostrel::foundation {

QString withoutHiddenCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        // An unpaired surrogate stays a single unit and reaches the default case, which copies it
        // as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        switch (QChar::category(c)) {
        case QChar::Other_Control:
            out.append(u'-');
            break;
        case QChar::Other_Format:
            break;
        default:
            out.append(QStringView(text).sliced(i, units));
            break;
        }
        i += units - 1;
    }
    return out;
}

} // namespace ostrel::foundation
