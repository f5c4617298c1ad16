/*
 * Walks the system's interfaces and stops at the first usable address, so one is enough, and
 * nothing is sent over the network.
 */
#include "networkpresence.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace ostrel::net {

bool hasNetworkConnection()
{
    const auto wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        // Both flags must be set: an interface that is up but not running is skipped.
        if ((interface.flags() & wanted) != wanted || interface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (!address.isNull() && !address.isLoopback() && !address.isLinkLocal()) {
                return true;
            }
        }
    }
    return false;
}

} // namespace ostrel::net
