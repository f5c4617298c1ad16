/*
 * Turns the editor hook's separate arguments into one call on the editor window controller, and
 * closes an editor still open when this object goes.
 */
#include "editorsneighbour.h"

namespace ostrel::launch {

EditorsNeighbour::EditorsNeighbour(editors::EditorServices services)
    : m_services(std::move(services))
{
}

EditorsNeighbour::~EditorsNeighbour()
{
    // With no editor open there is nothing to finish; otherwise std::nullopt ends it without
    // options.
    if (const auto open = editors::EditorWindowController::current()) {
        open->finish(std::nullopt);
    }
}

void EditorsNeighbour::present(actions::EditorKind kind,
                               const actions::ActionPtr &action,
                               const QList<QUrl> &urls,
                               const QList<actions::FileKind> &kinds,
                               run::ActionRunner::EditorAnswer answer)
{
    // The services stay in the member for the next editor; only the answer is moved on.
    editors::EditorWindowController::present(
        m_services, kind, action, actions::ActionInput(urls, kinds), std::move(answer));
}

} // namespace ostrel::launch
