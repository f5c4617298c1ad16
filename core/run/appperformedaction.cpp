/*
 * Keeps the declaration that the getters read and makes the background `run` throw, since the work
 * belongs to `perform`.
 */
#include "appperformedaction.h"

#include "actions/actionerror.h"

namespace ostrel::run {

AppPerformedAction::AppPerformedAction(actions::ActionDeclaration declaration)
    : m_declaration(std::move(declaration))
{
}

actions::ActionResult
AppPerformedAction::run(const actions::ActionInput &, const actions::ActionOptions &, const actions::ActionContext &) const
{
    throw actions::ActionError::unsupportedInput();
}

} // namespace ostrel::run
