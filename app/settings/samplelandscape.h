#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace ostrel::settings {

// The onboarding's sample picture: a landscape the application paints itself
// (sky, sun, three mountain ridges, a lake with glints), written once as a
// JPEG for the user to drag. Main thread (it paints with QPainter on a QImage,
// which any thread could, but the file is made where the view needs it).
class SampleLandscape final {
public:
    SampleLandscape() = delete;

    static constexpr int width = 1600;
    static constexpr int height = 1066;
    static constexpr int quality = 88;

    // The picture at `w` × `h` pixels: RGB without alpha, sRGB; nothing when
    // the size is not positive or the bitmap cannot be made.
    static std::optional<QImage> render(int w, int h);

    // The sample file: "sample-landscape.jpg" in the folder "Try" of
    // `dataFolder` (made when missing). When no file is there yet, the
    // picture is painted and written (atomically: a failed write leaves no
    // file). A file already there is used unchanged. Returns the path
    // whether or not the file could be made; failures are not reported (the
    // next view tries again).
    static QString ensureSampleFile(const QString &dataFolder);
};

} // namespace ostrel::settings
