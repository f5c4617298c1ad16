/*
 * Offers one conversion per target format and carries it out on the dropped files. all() builds an
 * action for each format that the engines present can write, accepts() decides whether an action
 * fits an input, and run() converts file by file, taking the output name from the context's
 * planner and the content from DocumentConverter. accepts() and run() pass over files already in
 * the target format by the same test, so they agree on what is left to do.
 */
#include "documentconvertaction.h"

#include "documentconverter.h"
#include "officeconversion.h"

#include "actions/actionerror.h"
#include "foundation/localpath.h"

#include <QFileInfo>

namespace ostrel::documents {

using actions::ActionError;

DocumentConvertAction::DocumentConvertAction(DocumentFormat target, bool officeInstalled)
    : m_target(std::move(target))
    , m_officeInstalled(officeInstalled)
{
}

QString DocumentConvertAction::id() const
{
    return QStringLiteral("convert.document.") + m_target.id();
}

QString DocumentConvertAction::symbol() const
{
    return m_target.id() == u"pdf" ? QStringLiteral("doc.richtext") : QStringLiteral("doc.text");
}

int DocumentConvertAction::sortOrder() const
{
    // The place in DocumentFormat::all() gives the order: the first format gets 10, the third 12,
    // and a format not in that list gets 19.
    const qsizetype index = DocumentFormat::all().indexOf(m_target);
    return index < 0 ? 19 : 10 + static_cast<int>(index);
}

bool DocumentConvertAction::accepts(const actions::ActionInput &input) const
{
    if (!input.onlyKinds({ actions::FileKind::document })) {
        return false;
    }
    bool anyToConvert = false;
    for (const QUrl &url : input.urls()) {
        // A file already in the target format does not block the others: with PDF as target, a PDF
        // dropped together with a text file is accepted for the text file's sake.
        if (m_target.matches(actions::FileKind::contentType(url))) {
            continue;
        }
        if (!DocumentConverter::canConvert(DocumentConverter::sourceOf(url), m_target, m_officeInstalled)) {
            return false;
        }
        anyToConvert = true;
    }
    // Still false when the input is empty or holds nothing but files in the target format.
    return anyToConvert;
}

actions::ActionResult DocumentConvertAction::run(const actions::ActionInput &input,
                                                 const actions::ActionOptions &,
                                                 const actions::ActionContext &context) const
{
    const QList<QUrl> &urls = input.urls();
    QList<QUrl> outputs;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        // Checked before each file as well as inside the conversion, so a cancelled run starts no
        // further file.
        context.checkCancelled();
        const QUrl &source = urls[i];
        if (m_target.matches(actions::FileKind::contentType(source))) {
            continue;
        }
        const QUrl output = context.planner.outputURL(source, std::nullopt, m_target.ext());
        const QString outputName = QFileInfo(foundation::LocalPath::ofUrl(output)).fileName();
        const QUrl written = actions::writeOrRemoveOutput(output, [&](const QString &path) {
            try {
                DocumentConverter::convert(m_target, source, path, context.cancellation);
            } catch (const ActionError &error) {
                // Name the file the user will look for, not the scratch file.
                if (error.errorCase() == ActionError::Case::cannotWrite) {
                    throw ActionError::cannotWrite(outputName);
                }
                throw;
            }
        });
        outputs.append(written);
        // Counts places in the input, not outputs: after the third of four files it is 0.75,
        // whether or not an earlier one was skipped.
        context.reportProgress(static_cast<double>(i + 1) / static_cast<double>(urls.size()));
    }
    // Reached with no output when every file was skipped, which accepts() would have turned down.
    if (outputs.isEmpty()) {
        throw ActionError::nothingToDo();
    }
    return { outputs, std::nullopt, {} };
}

QList<actions::ActionPtr> DocumentConvertActions::all()
{
    return all(OfficeConversion::isInstalled());
}

QList<actions::ActionPtr> DocumentConvertActions::all(bool officeInstalled)
{
    QList<actions::ActionPtr> list;
    for (const DocumentFormat &target : DocumentFormat::all()) {
        // Text, HTML and PDF are written here; the rest needs the office.
        const bool writable = target.id() == u"pdf" || target.id() == u"txt" || target.id() == u"html";
        if (writable || officeInstalled) {
            // The flag goes along even for targets written here, because accepts() needs it for
            // the sources: a Word file cannot become a PDF without the office.
            list.append(std::make_shared<DocumentConvertAction>(target, officeInstalled));
        }
    }
    return list;
}

} // namespace ostrel::documents
