#pragma once

#include "windowservices.h"

#include "actions/actionmode.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QToolButton;

namespace ostrel::ui {
class GlassToggle;
}

namespace ostrel::settings {

class SettingRow;

// The General tab: one row per application setting, each control reading and
// writing the settings store, which stores the change and runs its effect.
// The tab keeps nothing of its own: every change of the store, wherever it
// comes from, is shown at once. Rows, in order: the convert, tools and share
// wheels on or off; open at login; the floating orb with its hot key; offers
// for copied links; reduce motion; where results go; the language; sounds;
// the wheel while dragging. Main thread only.
class GeneralSettingsView final : public QWidget {
    Q_OBJECT
public:
    // `services` must be resolved.
    GeneralSettingsView(const WindowServices &services, QWidget *parent = nullptr);

    // The row of a setting: "wheel.<mode>", "launchAtLogin", "orb",
    // "clipboardLinks", "motion", "output", "language", "sounds",
    // "wheelEnabled"; null for any other name.
    SettingRow *row(const QString &name) const { return m_rows.value(name); }

    // Asks for the output folder; a confirmed folder becomes where results go.
    void chooseOutputFolder();

    // A path with the home folder written as "~".
    static QString abbreviatedPath(const QString &path);

private:
    SettingRow *addRow(const QString &name, const QString &title, const std::optional<QString> &subtitle, QWidget *control);
    ui::GlassToggle *makeSwitch(const QString &name);
    void refresh();

    WindowServices m_services;
    QHash<QString, SettingRow *> m_rows;
    QHash<actions::ActionMode, ui::GlassToggle *> m_wheelSwitches;
    ui::GlassToggle *m_launchAtLogin = nullptr;
    QComboBox *m_hotKey = nullptr;
    ui::GlassToggle *m_orb = nullptr;
    ui::GlassToggle *m_clipboardLinks = nullptr;
    ui::GlassToggle *m_motion = nullptr;
    QToolButton *m_output = nullptr;
    QComboBox *m_language = nullptr;
    ui::GlassToggle *m_sounds = nullptr;
    ui::GlassToggle *m_wheelEnabled = nullptr;
};

} // namespace ostrel::settings
