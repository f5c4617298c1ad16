/*
 * Checks that the built-in action list and the registry agree with the picture format table, in
 * order and in content, and that libvips starts only once the actions are listed.
 */
#include "catalogue/builtinactions.h"
#include "image/imageformat.h"
#include "image/vipsruntime.h"

#include "actions/actionregistry.h"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(ImageCatalogue, ConvertPetalsComeFirstInTableOrder)
{
    const auto all = catalogue::BuiltInActions::all();
    const QList<image::ImageFormat> &formats = image::ImageFormat::all();
    // The list also holds actions for other files, so only its leading entries are compared; the
    // assertion keeps all[i] within bounds.
    ASSERT_GE(all.size(), formats.size());
    for (qsizetype i = 0; i < formats.size(); ++i) {
        EXPECT_EQ(all[i]->id(), u"convert.image." + formats[i].id);
    }
}

// Building the catalogue starts no picture engine (a sound or PDF action
// never pays for libvips); listing it shows exactly the formats written here.
TEST(ImageCatalogue, BuiltWithoutLibvipsAndListsOnlyWritableFormats)
{
    actions::ActionRegistry &registry = actions::ActionRegistry::shared();
    ASSERT_TRUE(registry.action(QStringLiteral("convert.audio.alac")));
    // This has to come before modeActions and writable() are called, because libvips is expected
    // to be running by the end of the test.
    EXPECT_FALSE(image::VipsRuntime::started());

    QStringList listed;
    for (const auto &action : registry.modeActions(actions::ActionMode::convert)) {
        if (action->id().startsWith(u"convert.image.")) {
            listed.append(action->id());
        }
    }
    QStringList writable;
    for (const image::ImageFormat &format : image::ImageFormat::writable()) {
        writable.append(u"convert.image." + format.id);
    }
    EXPECT_EQ(listed, writable);
    EXPECT_TRUE(image::VipsRuntime::started());
}
