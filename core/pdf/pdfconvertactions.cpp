/*
 * Builds the conversion actions in two passes: the image format table filtered by id, then a fixed
 * row of document formats. Both passes use the convert mode and one shared title key, so the
 * entries differ by action class, target format and icon name.
 */
#include "pdfconvertactions.h"

#include "pdftoimagesaction.h"
#include "pdftotextaction.h"

#include "image/imageformat.h"

namespace ostrel::pdf {

QList<actions::ActionPtr> PDFConvertActions::all()
{
    QList<actions::ActionPtr> list;
    const QString titleKey = QStringLiteral("convert.to");
    // Serves purely as a filter. An id that the format table lacks adds no entry, and the order
    // written here has no effect on the result.
    static const QStringList pictureFormats { QStringLiteral("png"),
                                              QStringLiteral("jpeg"),
                                              QStringLiteral("heic"),
                                              QStringLiteral("webp"),
                                              QStringLiteral("tiff") };
    for (const image::ImageFormat &format : image::ImageFormat::all()) {
        if (pictureFormats.contains(format.id)) {
            list.append(std::make_shared<PDFToImagesAction>(format,
                                                            actions::ActionMode::convert,
                                                            titleKey,
                                                            QStringLiteral("photo.on.rectangle")));
        }
    }
    // Unlike the pictures, these targets pass no filter, so each one yields an action, in the
    // order written here.
    for (const documents::DocumentFormat &target : { documents::DocumentFormat::txt(),
                                                     documents::DocumentFormat::rtf(),
                                                     documents::DocumentFormat::docx(),
                                                     documents::DocumentFormat::html() }) {
        list.append(std::make_shared<PDFToTextAction>(target,
                                                      actions::ActionMode::convert,
                                                      titleKey,
                                                      QStringLiteral("doc.text")));
    }
    return list;
}

} // namespace ostrel::pdf
