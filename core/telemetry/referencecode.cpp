/*
 * Makes and checks support codes: the fixed prefix followed by randomly drawn characters of the
 * alphabet.
 */
#include "referencecode.h"

#include <QRandomGenerator>

namespace ostrel::telemetry {

QString ReferenceCode::make()
{
    return make(*QRandomGenerator::system());
}

QString ReferenceCode::make(QRandomGenerator &random)
{
    QString code = prefix.toString();
    for (int i = 0; i < length; ++i) {
        // The bound is exclusive: 32 letters give indexes 0 to 31. Nothing here prevents a code
        // from repeating.
        code += alphabet.at(random.bounded(static_cast<int>(alphabet.size())));
    }
    return code;
}

bool ReferenceCode::isWellFormed(QStringView code)
{
    if (code.size() != prefix.size() + length || !code.startsWith(prefix)) {
        return false;
    }
    for (const QChar c : code.mid(prefix.size())) {
        if (!alphabet.contains(c)) {
            return false;
        }
    }
    return true;
}

} // namespace ostrel::telemetry
