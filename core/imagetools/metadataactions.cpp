/*
 * Runs two metadata jobs over dropped pictures and PDFs: one writes copies without metadata, the
 * other copies with tags added. Both hand their input to one shared loop, which plans an output
 * name, tells PDFs from pictures and calls the job's own writer for each file. The writers forward
 * to MetadataTools, which does the work on the file. The tagging job first turns the form's texts
 * into fields and stops before the loop when they are all empty.
 */
#include "metadataactions.h"

#include "compressaction.h"
#include "metadatatools.h"

#include "actions/actionerror.h"
#include "actions/filekind.h"
#include "image/imageoutput.h"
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

// Both petals: every file in order, each written through write-or-remove.
ActionResult eachFile(const ActionInput &input,
                      const actions::ActionContext &context,
                      const QString &suffix,
                      const std::function<void(const QUrl &source, bool pdf, const QUrl &target)> &write)
{
    ActionResult result;
    const qsizetype count = input.urls().size();
    for (qsizetype i = 0; i < count; ++i) {
        const QUrl source = input.urls()[i];
        // Only the last suffix counts, with its case kept: "photo.final.JPG" gives "JPG", so the
        // copy is named with the same extension as its source.
        const QString ext = QFileInfo(foundation::LocalPath::ofUrl(source)).suffix();
        const QUrl output = context.planner.outputURL(source, suffix, ext);
        const bool pdf = FileKind::classify(source) == FileKind::pdf;
        // An exception from the writer leaves the loop here, so the remaining files are not
        // started and no progress is reported for the failed one.
        const QUrl written
            = image::ImageOutput::writeOrRemove(output, [&](const QUrl &target) { write(source, pdf, target); });
        result.outputs.append(written);
        context.reportProgress(double(i + 1) / double(count));
    }
    return result;
}

} // namespace

StripMetadataAction::StripMetadataAction(actions::ActionDeclaration declaration)
    : DeclaredAction(std::move(declaration))
{
}

bool StripMetadataAction::accepts(const ActionInput &input) const
{
    // Shares the compress action's rule, so the two actions accept the same drops.
    return CompressAction::acceptsPicturesAndPDFs(input);
}

ActionResult StripMetadataAction::run(const ActionInput &input,
                                      const actions::ActionOptions &,
                                      const actions::ActionContext &context) const
{
    ActionResult result
        = eachFile(input, context, QStringLiteral("clean"), [](const QUrl &source, bool pdf, const QUrl &target) {
              if (pdf) {
                  MetadataTools::stripPDF(source, target);
              } else {
                  MetadataTools::stripImage(source, target);
              }
          });
    // Set only after the loop has finished every file; a failure skips it.
    result.noteKey = QStringLiteral("tool.stripMetadata.done");
    return result;
}

EditMetadataAction::EditMetadataAction(actions::ActionDeclaration declaration)
    : DeclaredAction(std::move(declaration))
{
}

actions::ActionInteraction EditMetadataAction::interaction() const
{
    // Each field starts with an empty text, so a form left untouched makes run throw nothingToDo.
    const auto field = [](const char16_t *id, const char16_t *title, const char16_t *placeholder) {
        return OptionField(QString::fromUtf16(id),
                           QString::fromUtf16(title),
                           OptionField::text(QString::fromUtf16(placeholder)),
                           QString());
    };
    // These ids are the keys that MetadataTools::Fields::parse looks up. Renaming one here alone
    // would leave its field empty.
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
    // One picture that cannot be tagged refuses the whole drop, because writeImage would otherwise
    // throw on it in the middle of a run, after earlier copies had been written.
    return std::all_of(input.urls().cbegin(), input.urls().cend(), [](const QUrl &url) {
        return FileKind::classify(url) == FileKind::pdf || image::MetadataCopy::canTag(FileKind::contentType(url));
    });
}

ActionResult EditMetadataAction::run(const ActionInput &input,
                                     const actions::ActionOptions &options,
                                     const actions::ActionContext &context) const
{
    const MetadataTools::Fields fields = MetadataTools::Fields::parse(options);
    // The fields are already trimmed, so a title of spaces or keywords of ", ," count as empty
    // too.
    if (fields.isEmpty()) {
        throw actions::ActionError::nothingToDo();
    }
    return eachFile(input, context, QStringLiteral("tagged"), [&fields](const QUrl &source, bool pdf, const QUrl &target) {
        if (pdf) {
            MetadataTools::writePDF(source, target, fields);
        } else {
            MetadataTools::writeImage(source, target, fields);
        }
    });
}

} // namespace ostrel::imagetools
