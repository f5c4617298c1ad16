// The PDF conversion list, opened by the catalogue on first use.
#include "pdf/pdfconvertactions.h"

extern "C" void ostrel_family_pdf(QList<ostrel::actions::ActionPtr> &actions)
{
    actions = ostrel::pdf::PDFConvertActions::all();
}
