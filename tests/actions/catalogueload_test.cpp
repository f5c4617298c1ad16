// Which libraries a process maps as the catalogue is used: this program links
// the catalogue alone, so every engine it maps was opened on need.
#include "actions/actionregistry.h"

#include <QFile>

#include <gtest/gtest.h>

using ostrel::actions::ActionRegistry;

namespace {

bool isMapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read /proc/self/maps";
        return false;
    }
    // The leading slash keeps a longer file name that merely ends the same from matching, and
    // ".so" tells libostrel_image.so from libostrel_imageedit.so. A version after ".so" still
    // matches.
    return maps.readAll().contains(QByteArray(QByteArray("/") + library));
}

} // namespace

TEST(CatalogueLoading, ConvertingSoundOpensNoImagePdfOrTextEngine)
{
    // Looking up one audio id is enough to map the audio engine; the action is not run.
    ASSERT_TRUE(ActionRegistry::shared().action(QStringLiteral("convert.audio.alac")));
    // Shows that the check can see a mapped library, without which the expectations of absence
    // below would pass for nothing.
    EXPECT_TRUE(isMapped("libostrel_audio.so"));
    for (const char *library : { "libostrel_image.so", "libostrel_pdf.so", "libostrel_pdfinput.so", "libostrel_ocr.so",
                                 "libostrel_imageedit.so", "libostrel_documents.so", "libostrel_media.so",
                                 "libostrel_family_tools.so", "libtesseract.so", "libopencv_dnn.so",
                                 "libpoppler-qt6.so", "libarchive.so" }) {
        EXPECT_FALSE(isMapped(library)) << library;
    }
}

TEST(CatalogueLoading, AListingOpensEveryFamily)
{
    // Mappings belong to the whole process, so this holds only while no earlier test here has
    // opened the tools family.
    EXPECT_FALSE(isMapped("libostrel_family_tools.so"));
    const auto all = ActionRegistry::shared().all();
    // A loose lower bound: it catches families that failed to load without fixing the exact number
    // of actions.
    EXPECT_GT(all.size(), 50);
    for (const char *library : { "libostrel_family_image.so", "libostrel_family_pdf.so", "libostrel_family_documents.so",
                                 "libostrel_family_tools.so", "libostrel_family_audio.so", "libostrel_family_video.so",
                                 "libostrel_family_downloads.so" }) {
        EXPECT_TRUE(isMapped(library)) << library;
    }
}
