#pragma once

#include "actions/actionmode.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QLabel;

namespace ostrel::shell {
class AppSettings;
}

namespace ostrel::settings {

// The Shortcuts tab: for each of the convert, tools and share wheels, a menu
// of the key combinations that open it (or off); a warning while two wheels
// share their keys (allowed: the earlier wheel wins at drag time); and a
// button that restores the default keys. Nothing is kept here: the store
// holds and stores the bindings. Main thread only.
class WheelSettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit WheelSettingsView(shell::AppSettings &settings, QWidget *parent = nullptr);

    // The masks the menus offer, in their order; 0 (off) last.
    static QList<quint64> bindingChoices();

    QComboBox *picker(actions::ActionMode mode) const { return m_pickers.value(mode); }
    // Shown only while two wheels share their keys.
    QWidget *conflictWarning() const { return m_conflict; }

private:
    void refresh();

    shell::AppSettings &m_settings;
    QHash<actions::ActionMode, QComboBox *> m_pickers;
    QWidget *m_conflict = nullptr;
};

} // namespace ostrel::settings
