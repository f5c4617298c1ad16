/*
 * Turns the editor's marks into pixels: the option text is decoded into a list, the list is
 * painted over a copy of the picture, and an ending without a picture becomes an ActionError, so
 * the caller gets either a drawn image or an exception.
 */
#include "annotateaction.h"

#include "annotation.h"
#include "annotationrenderer.h"
#include "image/picturecharge.h"

#include "actions/actionerror.h"

namespace ostrel::imageedit {

using actions::ActionError;

actions::ActionInteraction AnnotateAction::interaction() const
{
    return actions::ActionInteraction::editor(actions::EditorKind::annotate);
}

QString AnnotateAction::outputSuffix(const actions::ActionOptions &) const
{
    return QStringLiteral("marked");
}

image::Image AnnotateAction::transform(const image::Image &image, const actions::ActionOptions &options) const
{
    const auto shapes = options.constFind(QStringLiteral("shapes"));
    if (shapes == options.constEnd()) {
        throw ActionError::nothingToDo();
    }
    const auto marks = Annotation::decodeList(shapes->toUtf8());
    if (!marks || marks->isEmpty()) {
        throw ActionError::nothingToDo();
    }
    const auto drawn = AnnotationRenderer::render(*marks, image);
    if (!drawn) {
        throw ActionError::failed(QStringLiteral("annotate"));
    }
    return *drawn;
}

qint64 AnnotateAction::workingBytes(QSize size, const actions::ActionOptions &) const
{
    // The width is widened to 64 bits before multiplying: 50000 × 50000 is 2,500,000,000 pixels,
    // more than a 32-bit int holds.
    return image::PictureCharge::canvas(qint64(size.width()) * size.height());
}

} // namespace ostrel::imageedit
