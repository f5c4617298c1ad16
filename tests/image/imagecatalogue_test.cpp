#include "catalogue/builtinactions.h"
#include "image/imageformat.h"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(ImageCatalogue, ConvertPetalsComeFirstInTableOrder)
{
    const auto all = catalogue::BuiltInActions::all();
    const QList<image::ImageFormat> writable = image::ImageFormat::writable();
    ASSERT_GE(all.size(), writable.size());
    for (qsizetype i = 0; i < writable.size(); ++i) {
        EXPECT_EQ(all[i]->id(), u"convert.image." + writable[i].id);
    }
}
