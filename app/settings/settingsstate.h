#pragma once

#include "settingstab.h"

#include <QObject>

namespace ostrel::settings {

// The tab the settings window shows. It outlives the window's views, so a
// rebuilt view (after a language change) and a reopened window keep it.
// Main thread only.
class SettingsState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    SettingsTab tab() const { return m_tab; }
    // Emits tabChanged when the tab differs.
    void setTab(SettingsTab tab);

Q_SIGNALS:
    void tabChanged(ostrel::settings::SettingsTab tab);

private:
    SettingsTab m_tab = SettingsTab::general;
};

} // namespace ostrel::settings
