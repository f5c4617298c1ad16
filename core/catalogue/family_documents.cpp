// The document conversion and general lists, opened by the catalogue on first
// use.
#include "documents/documentconvertaction.h"
#include "documents/generalactions.h"

extern "C" void ostrel_family_documents(QList<ostrel::actions::ActionPtr> &actions)
{
    actions = ostrel::documents::DocumentConvertActions::all();
}

extern "C" void ostrel_family_general(QList<ostrel::actions::ActionPtr> &actions)
{
    actions = ostrel::documents::GeneralActions::all();
}
