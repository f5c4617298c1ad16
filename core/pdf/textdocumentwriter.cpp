/*
 * Describes the text formats on offer and writes a StyledText to a path in a given one. The
 * factories only fill in names, and `writeTextDocument` decides by them what to do.
 */
#include "textdocumentwriter.h"

#include "actions/actionerror.h"
#include "files/fileio.h"


namespace ostrel::pdf {

TextTarget TextTarget::txt()
{
    return { QStringLiteral("txt"), QStringLiteral("TXT"), QStringLiteral("txt"), QStringLiteral("public.plain-text") };
}

TextTarget TextTarget::rtf()
{
    return { QStringLiteral("rtf"), QStringLiteral("RTF"), QStringLiteral("rtf"), QStringLiteral("public.rtf") };
}

TextTarget TextTarget::docx()
{
    return { QStringLiteral("docx"),
             QStringLiteral("Word"),
             QStringLiteral("docx"),
             QStringLiteral("org.openxmlformats.wordprocessingml.document") };
}

TextTarget TextTarget::html()
{
    return { QStringLiteral("html"), QStringLiteral("HTML"), QStringLiteral("html"), QStringLiteral("public.html") };
}


void writeTextDocument(const StyledText &text, const TextTarget &target, const QString &path)
{
    // The choice rests on `id` alone; label, extension and type identifier play no part in it.
    if (target.id == u"txt") {
        files::FileIO::writeBytes(path, text.text().toUtf8());
        return;
    }
    throw actions::ActionError::encoderUnavailable(target.label);
}

} // namespace ostrel::pdf
