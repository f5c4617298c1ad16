/*
 * Zeroes a byte array's buffer before clear() lets go of it.
 */
#include "wipe.h"

#include <cstring>

namespace ostrel::foundation {

void wipe(QByteArray &secret)
{
    if (!secret.isEmpty()) {
        ::explicit_bzero(secret.data(), static_cast<size_t>(secret.size()));
    }
    secret.clear();
}

} // namespace ostrel::foundation
