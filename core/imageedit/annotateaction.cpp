#include "annotateaction.h"

#include "annotation.h"
#include "annotationrenderer.h"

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

} // namespace ostrel::imageedit
