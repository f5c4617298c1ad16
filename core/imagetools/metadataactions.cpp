#include "metadataactions.h"

#include "compressaction.h"
#include "metadatatools.h"

#include "actions/actionerror.h"
#include "actions/filekind.h"
#include "image/imageoutput.h"
#include "image/memorybudget.h"
#include "image/picturebatch.h"
#include "foundation/localpath.h"
#include "image/metadatacopy.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace ostrel::imagetools {

using actions::ActionInput;
using actions::ActionResult;
using actions::FileKind;
using actions::OptionField;

namespace {

// Both petals: every file in order, each written through write-or-remove;
// a file that `charge` says is decoded is first admitted by `budget`.
ActionResult eachFile(const ActionInput &input,
                      const actions::ActionContext &context,
                      const QString &suffix,
                      const std::function<void(const QUrl &source, bool pdf, const QUrl &target)> &write,
                      const std::function<qint64(const QUrl &source)> &charge = {},
                      image::MemoryBudget &budget = image::MemoryBudget::shared())
{
    ActionResult result;
    const qsizetype count = input.urls().size();
    image::PictureBatch batch(context, 1, budget);
    for (qsizetype i = 0; i < count; ++i) {
        const QUrl source = input.urls()[i];
        const QString ext = QFileInfo(foundation::LocalPath::ofUrl(source)).suffix();
        const bool pdf = FileKind::classify(source) == FileKind::pdf;
        batch.add({ source,
                    charge ? charge(source) : 0,
                    [&] { return context.planner.outputURL(source, suffix, ext); },
                    [&write, source, pdf](const QUrl &output, const foundation::CancellationToken &) {
                        image::ImageOutput::writeOrRemove(output, [&](const QUrl &target) { write(source, pdf, target); });
                    },
                    [&result, &context, i, count](const QUrl &output) {
                        result.outputs.append(output);
                        context.reportProgress(double(i + 1) / double(count));
                    } });
    }
    batch.finish();
    return result;
}

} // namespace

StripMetadataAction::StripMetadataAction(actions::ActionDeclaration declaration)
    : DeclaredAction(std::move(declaration))
{
}

bool StripMetadataAction::accepts(const ActionInput &input) const
{
    return CompressAction::acceptsPicturesAndPDFs(input);
}

ActionResult StripMetadataAction::run(const ActionInput &input,
                                      const actions::ActionOptions &options,
                                      const actions::ActionContext &context) const
{
    return run(input, options, context, image::MemoryBudget::shared());
}

qint64 StripMetadataAction::charge(const QUrl &source, const actions::ActionOptions &) const
{
    return MetadataTools::stripCharge(source);
}

ActionResult StripMetadataAction::run(const ActionInput &input,
                                      const actions::ActionOptions &options,
                                      const actions::ActionContext &context,
                                      image::MemoryBudget &budget) const
{
    const auto write = [](const QUrl &source, bool pdf, const QUrl &target) {
        if (pdf) {
            MetadataTools::stripPDF(source, target);
        } else {
            MetadataTools::stripImage(source, target);
        }
    };
    ActionResult result = eachFile(
        input,
        context,
        QStringLiteral("clean"),
        write,
        [&](const QUrl &source) { return charge(source, options); },
        budget);
    result.noteKey = QStringLiteral("tool.stripMetadata.done");
    return result;
}

EditMetadataAction::EditMetadataAction(actions::ActionDeclaration declaration)
    : DeclaredAction(std::move(declaration))
{
}

actions::ActionInteraction EditMetadataAction::interaction() const
{
    const auto field = [](const char16_t *id, const char16_t *title, const char16_t *placeholder) {
        return OptionField(QString::fromUtf16(id),
                           QString::fromUtf16(title),
                           OptionField::text(QString::fromUtf16(placeholder)),
                           QString());
    };
    return actions::ActionInteraction::options({ field(u"title", u"meta.title", u"meta.optional"),
                                                 field(u"author", u"meta.author", u"meta.optional"),
                                                 field(u"copyright", u"meta.copyright", u"meta.optional"),
                                                 field(u"keywords", u"meta.keywords", u"meta.keywords.placeholder") });
}

bool EditMetadataAction::accepts(const ActionInput &input) const
{
    // Offered only where every file can take the tags: PDFs, and pictures
    // whose metadata can be rewritten without re-encoding them.
    if (!CompressAction::acceptsPicturesAndPDFs(input)) {
        return false;
    }
    return std::all_of(input.urls().cbegin(), input.urls().cend(), [](const QUrl &url) {
        return FileKind::classify(url) == FileKind::pdf || image::MetadataCopy::canTag(FileKind::contentType(url));
    });
}

ActionResult EditMetadataAction::run(const ActionInput &input,
                                     const actions::ActionOptions &options,
                                     const actions::ActionContext &context) const
{
    const MetadataTools::Fields fields = MetadataTools::Fields::parse(options);
    if (fields.isEmpty()) {
        throw actions::ActionError::nothingToDo();
    }
    // The tags are written around the picture data, which is never decoded.
    return eachFile(input, context, QStringLiteral("tagged"), [&fields](const QUrl &source, bool pdf, const QUrl &target) {
        if (pdf) {
            MetadataTools::writePDF(source, target, fields);
        } else {
            MetadataTools::writeImage(source, target, fields);
        }
    });
}

} // namespace ostrel::imagetools
