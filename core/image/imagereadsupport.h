#pragma once

#include "actions/contenttype.h"

#include <QList>
#include <QUrl>

namespace ostrel::image {

// Which files the picture reader decodes: the content types of the image
// format table whose decoder is present in this build (PDF excepted, which is
// never a picture here). Built once, on first use, from any thread.
class ImageReadSupport final {
public:
    ImageReadSupport() = delete;

    static const QList<actions::ContentType> &readableTypes();
    // Whether the file's content type (FileKind::contentType) is not PDF and
    // conforms to one of the readable types.
    static bool canRead(const QUrl &url);
    static bool canRead(const actions::ContentType &type);
};

} // namespace ostrel::image
