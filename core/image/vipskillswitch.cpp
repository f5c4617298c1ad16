#include "vipskillswitch.h"

#include <vips/vips8>

namespace ostrel::image {

VipsKillSwitch::VipsKillSwitch(const foundation::CancellationToken &token, const vips::VImage &image)
    // The handler holds its own reference, so the image outlives a handler
    // that runs while this switch is destroyed (the registration waits).
    : m_registration(token.onCancel([image] { vips_image_set_kill(image.get_image(), TRUE); }))
{
}

} // namespace ostrel::image
