#pragma once

#include "image.h"
#include "imageproperties.h"

namespace ostrel::image {

// One picture of a file being written, with the properties written with it.
struct ImageFrame {
    Image image;
    ImageProperties properties;
};

} // namespace ostrel::image
