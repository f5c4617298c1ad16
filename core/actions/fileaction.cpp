/*
 * Works out what an action shows and runs with: its title, and the saved options filled up from
 * its fields' defaults.
 */
#include "fileaction.h"

#include "localisation/l10n.h"

namespace ostrel::actions {

QString FileAction::title() const
{
    if (auto text = titleOverride()) {
        return *text;
    }
    return localisation::L10n::lookup(titleKey());
}

ActionOptions FileAction::resolvedOptions(const ActionOptions &saved) const
{
    const ActionInteraction how = interaction();
    if (how.kind() != ActionInteraction::Kind::options) {
        return saved;
    }
    ActionOptions options = saved;
    for (const OptionField &field : how.fields()) {
        // Presence counts, not content: an option saved as empty text stays empty.
        if (!options.contains(field.id())) {
            options.insert(field.id(), field.defaultValue());
        }
    }
    return options;
}

} // namespace ostrel::actions
