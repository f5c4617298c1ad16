#pragma once

#include "actions/optionfield.h"

#include <QStringList>
#include <QUrl>

namespace ostrel::imagetools {

// The file operations of the two metadata petals. Each writes `output` (an
// existing file, reserved empty, which is replaced) and never touches the
// input. Synchronous; call from a job thread.
class MetadataTools final {
public:
    MetadataTools() = delete;

    // What the tags petal writes.
    struct Fields {
        QString title;
        QString author;
        QString copyright;
        QStringList keywords;

        bool isEmpty() const { return title.isEmpty() && author.isEmpty() && copyright.isEmpty() && keywords.isEmpty(); }
        bool operator==(const Fields &) const = default;

        // The options "title", "author" and "copyright" trimmed of white
        // space; "keywords" split at "," and "،", each piece trimmed of
        // spaces and tabs, empty pieces dropped, order kept.
        static Fields parse(const actions::ActionOptions &options);
    };

    // A copy without any metadata: no Exif, GPS, IPTC or other Photoshop
    // resources, XMP, comments or PNG text chunks. JPEG, PNG and TIFF (and
    // WebP and JPEG 2000) keep their picture data and, when it is not 1,
    // their orientation (the one Exif tag left); anything else is decoded
    // upright and written again in its own format (PNG when alpha must be
    // kept) without any metadata. Throws ActionError::cannotRead naming the
    // input, also when its picture data is damaged (checked as it is copied
    // or decoded), or the errors of re-encoding.
    static void stripImage(const QUrl &input, const QUrl &output);
    // What `stripImage` (or `stripPDF`) holds for `input`
    // (image::PictureCharge): 0 when the data is copied without decoding.
    static qint64 stripCharge(const QUrl &input);
    // The same pages without the document information dictionary and the
    // XMP metadata stream. Throws ActionError::locked / cannotRead for the
    // input, cannotWrite naming the output.
    static void stripPDF(const QUrl &input, const QUrl &output);
    // A copy of the picture data with the fields added to its IPTC and Exif
    // data (everything else kept). Throws ActionError::cannotRead naming the
    // input when it is no picture or its picture data is damaged (a JPEG's
    // or PNG's, checked as it is copied), ActionError::cannotWrite naming the
    // output when its format's metadata cannot be rewritten here.
    static void writeImage(const QUrl &input, const QUrl &output, const Fields &fields);
    // The same pages with the fields set as the document's title, author,
    // subject (the copyright) and keywords; other information kept.
    static void writePDF(const QUrl &input, const QUrl &output, const Fields &fields);
};

} // namespace ostrel::imagetools
