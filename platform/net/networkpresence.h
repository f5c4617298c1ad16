#pragma once

namespace ostrel::net {

// Whether this computer has a network connection at all: an interface that
// is up and running, not the loopback, with an address that is neither a
// loopback nor a link-local one (those exist without any network). It says
// nothing about reaching a given server. Any thread.
bool hasNetworkConnection();

} // namespace ostrel::net
