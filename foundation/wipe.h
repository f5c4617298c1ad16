#pragma once

#include <QByteArray>

namespace ostrel::foundation {

// Overwrites the bytes of a secret with zeros (a write the compiler may not
// drop) and empties it. Copies made earlier are not reached: wipe each.
void wipe(QByteArray &secret);

} // namespace ostrel::foundation
