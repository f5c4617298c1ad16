#pragma once

#include "mediafiletype.h"

#include <QList>
#include <QString>

namespace ostrel::media {

// One of the three movie containers the conversions write. Equality compares
// all four fields (the file type by its identifier).
struct VideoFormat {
    QString id; // used in action ids
    QString label; // shown on the petal
    QString ext; // lower case, no leading "."
    MediaFileType fileType;

    static const VideoFormat &mp4();
    static const VideoFormat &mov();
    static const VideoFormat &m4v();
    // mp4, mov, m4v: the order of the petals. Built once, never changed.
    static const QList<VideoFormat> &all();

    bool operator==(const VideoFormat &other) const
    {
        return id == other.id && label == other.label && ext == other.ext && fileType == other.fileType;
    }
};

} // namespace ostrel::media
