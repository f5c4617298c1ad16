/*
 * Keeps the chosen tab and signals real changes only, after storing.
 */
#include "settingsstate.h"

namespace ostrel::settings {

void SettingsState::setTab(SettingsTab tab)
{
    if (tab == m_tab) {
        return;
    }
    m_tab = tab;
    Q_EMIT tabChanged(tab);
}

} // namespace ostrel::settings
