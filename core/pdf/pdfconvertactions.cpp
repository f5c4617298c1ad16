#include "pdfconvertactions.h"

#include "pdftotextaction.h"

namespace ostrel::pdf {

QList<actions::ActionPtr> PDFConvertActions::all()
{
    QList<actions::ActionPtr> list;
    const QString titleKey = QStringLiteral("convert.to");
    for (const TextTarget &target : { TextTarget::txt(), TextTarget::rtf(), TextTarget::docx(), TextTarget::html() }) {
        list.append(std::make_shared<PDFToTextAction>(target, actions::ActionMode::convert, titleKey,
                                                      QStringLiteral("doc.text")));
    }
    return list;
}

} // namespace ostrel::pdf
