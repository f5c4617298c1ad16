#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace ostrel::image {

// The pictures inside an Apple icon file: its PNG and JPEG 2000 entries, in
// file order. Legacy raw entries (is32, il32, the masks) are skipped: every
// icon written since 2010 also holds its sizes as PNG.
class IcnsReader final {
public:
    IcnsReader() = delete;

    struct Entry {
        QByteArray type; // "ic08", "icp4", ...
        QByteArray data; // a complete PNG or JPEG 2000 file
        bool png = true;
    };

    // An empty list when the file is not a well-formed icon file or holds no
    // entry of either kind. Entries never reach past the end of the file.
    static QList<Entry> read(const QString &path);
    static QList<Entry> parse(const QByteArray &file);
};

} // namespace ostrel::image
