#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace ostrel::image {

// The icon files of Windows (ICO) and macOS (ICNS), each a container of
// PNG-compressed square pictures, one per size.
class IconContainer final {
public:
    IconContainer() = delete;

    struct Entry {
        int side = 0;     // pixels
        QByteArray png;   // a complete PNG file of side × side pixels
    };

    // An ICO file. Sides above 256 cannot be described; none when one is.
    static std::optional<QByteArray> ico(const QList<Entry> &entries);
    // An ICNS file. Only the sides 16, 32, 64, 128, 256, 512 and 1024 have
    // an entry type; none when another side is given.
    static std::optional<QByteArray> icns(const QList<Entry> &entries);
    // The ICNS entry type of a side ("icp4" for 16 ... "ic10" for 1024).
    static std::optional<QByteArray> icnsType(int side);
};

} // namespace ostrel::image
