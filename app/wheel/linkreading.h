#pragma once

#include "x11/pasteboardreaders.h"

namespace ostrel::wheelui {

// The downloads' rules for web links, as the drag and drop readers take
// them: every drag, drop and paste of the application reads links this way.
x11::LinkReading linkReading();

} // namespace ostrel::wheelui
