#pragma once

#include "actioncontext.h"
#include "actioninput.h"
#include "actioninteraction.h"
#include "actionmode.h"
#include "actionresult.h"
#include "optionfield.h"

#include <memory>
#include <optional>

namespace ostrel::actions {

// A petal. Implementations are small immutable objects holding no state
// between runs: `accepts` runs on the wheel's classification thread and on the
// UI thread, `run` on a job thread, so neither may touch shared mutable state.
class FileAction {
public:
    virtual ~FileAction() = default;

    virtual QString id() const = 0;
    virtual ActionMode mode() const = 0;
    virtual QString titleKey() const = 0;
    // A title shown unchanged instead of the localised one.
    virtual std::optional<QString> titleOverride() const { return std::nullopt; }
    virtual QString symbol() const = 0;
    virtual ActionInteraction interaction() const { return ActionInteraction::immediate(); }
    virtual int sortOrder() const = 0;
    virtual bool accepts(const ActionInput &input) const = 0;
    // Whether this action can work in this process (an encoder it needs may
    // be missing). Asked when the catalogue is listed or searched, never
    // when it is built, so building it starts no engine; an unavailable
    // action is left out of every listing.
    virtual bool isAvailable() const { return true; }
    // Runs on a job thread; reports progress and checks cancellation through
    // `context`; fails by throwing ActionError (or CancelledError).
    virtual ActionResult run(const ActionInput &input, const ActionOptions &options, const ActionContext &context) const
        = 0;

    // The title override, else the localised title key.
    QString title() const;
    // The saved options completed with the default of every field they lack
    // (options interactions only; others get the saved options unchanged).
    ActionOptions resolvedOptions(const ActionOptions &saved) const;

protected:
    FileAction() = default;
    FileAction(const FileAction &) = default;
    FileAction &operator=(const FileAction &) = default;
};

using ActionPtr = std::shared_ptr<const FileAction>;

// The fixed declaration most actions are built from.
struct ActionDeclaration {
    QString id;
    ActionMode mode = ActionMode::tools;
    QString titleKey;
    QString symbol;
    int sortOrder = 0;
};

// A FileAction whose declaration is stored; subclasses add accepts and run.
class DeclaredAction : public FileAction {
public:
    explicit DeclaredAction(ActionDeclaration declaration)
        : m_declaration(std::move(declaration))
    {
    }

    QString id() const override { return m_declaration.id; }
    ActionMode mode() const override { return m_declaration.mode; }
    QString titleKey() const override { return m_declaration.titleKey; }
    QString symbol() const override { return m_declaration.symbol; }
    int sortOrder() const override { return m_declaration.sortOrder; }
    const ActionDeclaration &declaration() const { return m_declaration; }

private:
    ActionDeclaration m_declaration;
};

} // namespace ostrel::actions
