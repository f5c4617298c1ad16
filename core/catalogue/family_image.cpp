// The image conversion list, opened by the catalogue on first use.
#include "image/imageconvertaction.h"

extern "C" void ostrel_family_image(QList<ostrel::actions::ActionPtr> &actions)
{
    actions = ostrel::image::ImageConvertActions::all();
}
