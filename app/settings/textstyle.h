#pragma once

#include "ui/textstyle.h"

namespace ostrel::settings {

// The settings and onboarding windows take their text looks from the shared
// look.
using TextStyle = ui::TextStyle;

} // namespace ostrel::settings
