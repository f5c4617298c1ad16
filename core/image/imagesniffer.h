#pragma once

#include <QByteArray>
#include <QString>

namespace ostrel::image {

// Which picture format a file holds, judged by its first bytes only, never by
// its name. Only the formats of the image format table are recognised, so
// nothing else is ever handed to a decoder.
class ImageSniffer final {
public:
    ImageSniffer() = delete;

    enum class Format { unknown, jpeg, png, gif, tiff, webp, heif, jp2, bmp, ico, icns };

    // How many leading bytes `sniff` looks at.
    static constexpr int headerSize = 32;

    static Format sniff(const QByteArray &head);
    // Reads the first bytes of the file; unknown when it cannot be read.
    static Format sniffFile(const QString &path);
};

} // namespace ostrel::image
