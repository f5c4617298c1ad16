#pragma once

#include "foundation/cancellation.h"

#include <QtGlobal>

namespace vips {
class VImage;
}

namespace ostrel::image {

// Reaches a cancellation into libvips: while it lives, cancelling `token`
// sets the kill flag of `image`, so a load, save or any other computation
// that reads the image stops at its next tile and fails. The caller then
// turns that failure into CancelledError (VipsRuntime::fail).
class VipsKillSwitch final {
public:
    VipsKillSwitch(const foundation::CancellationToken &token, const vips::VImage &image);
    Q_DISABLE_COPY_MOVE(VipsKillSwitch)

private:
    foundation::CancelRegistration m_registration;
};

} // namespace ostrel::image
