/*
 * Gives tests an action with a chosen id, mode, order, acceptance, interaction and run, with no
 * real work behind it. The constructor sets what is declared, the two "with" methods replace the
 * interaction and the run, and the overrides hand these back.
 */
#pragma once

#include "actions/fileaction.h"

#include <functional>

namespace ostrel::test {

// An action whose every answer is given by the test.
class FakeAction : public actions::DeclaredAction {
public:
    using Run = std::function<actions::ActionResult(const actions::ActionInput &,
                                                    const actions::ActionOptions &,
                                                    const actions::ActionContext &)>;

    // Title key and symbol are the same for every fake, so tests can tell fakes apart by id, mode
    // or order but not by these.
    FakeAction(QString id, actions::ActionMode mode, int sortOrder, bool accepts = true)
        : DeclaredAction({ std::move(id), mode, QStringLiteral("tool.resize"), QStringLiteral("crop"), sortOrder })
        , m_accepts(accepts)
        , m_interaction(actions::ActionInteraction::immediate())
    {
    }

    // Returns the object itself, so calls can be chained.
    FakeAction &withInteraction(actions::ActionInteraction interaction)
    {
        m_interaction = std::move(interaction);
        return *this;
    }
    FakeAction &withRun(Run run)
    {
        m_run = std::move(run);
        return *this;
    }

    actions::ActionInteraction interaction() const override { return m_interaction; }
    // The input is ignored: one fake accepts everything or nothing.
    bool accepts(const actions::ActionInput &) const override { return m_accepts; }
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override
    {
        // Calling an empty std::function would throw, so a fake without a run answers with a
        // default result.
        return m_run ? m_run(input, options, context) : actions::ActionResult {};
    }

private:
    bool m_accepts;
    actions::ActionInteraction m_interaction;
    Run m_run;
};

// Builds a fake with the immediate interaction and no run; a test that needs either changed makes
// a FakeAction itself.
inline actions::ActionPtr fake(QString id, actions::ActionMode mode, int sortOrder, bool accepts = true)
{
    return std::make_shared<FakeAction>(std::move(id), mode, sortOrder, accepts);
}

} // namespace ostrel::test
