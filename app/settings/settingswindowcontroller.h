#pragma once

#include "settingstab.h"
#include "windowservices.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace ostrel::settings {

class SettingsRoot;
class SettingsState;

// The settings window: built on the first show and kept for the life of the
// process (closing it only hides it). Each show records the step, selects
// the tab, centres the window on its screen, raises and activates it, and on
// the next turn of the event loop takes the keyboard focus off every control.
// A change of the interface language retitles the window. Main thread only.
class SettingsWindowController final : public QObject {
    Q_OBJECT
public:
    explicit SettingsWindowController(WindowServices services = {}, QObject *parent = nullptr);
    ~SettingsWindowController() override;
    Q_DISABLE_COPY_MOVE(SettingsWindowController)

    void show(SettingsTab tab);

    // Null until the first show.
    QWidget *window() const;
    SettingsRoot *root() const;
    SettingsState &state() const { return *m_state; }

    // "settings.title" with the application's name.
    static QString windowTitle();

private:
    void makeWindow();

    WindowServices m_services;
    SettingsState *m_state;
    QPointer<QWidget> m_window;
    QPointer<SettingsRoot> m_root;
};

} // namespace ostrel::settings
