#pragma once

#include "settingstab.h"
#include "windowservices.h"

#include "ui/glasssegmented.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

namespace ostrel::settings {

class SettingsState;

// The settings window's content: on a glass card, the heading and the tab bar,
// a divider, and the shown tab's view in a scroll area whose content fades out
// at both edges. The tab comes from `state`; the tab bar writes it. A change
// of the interface language rebuilds the whole content in the new language
// and direction (on the next turn of the event loop, so that the control that
// changed it is not deleted under its own signal); the tab and the scroll
// position stay.
// Main thread only.
class SettingsRoot final : public QWidget {
    Q_OBJECT
public:
    SettingsRoot(WindowServices services, SettingsState &state, QList<SettingsTab> tabs, QWidget *parent = nullptr);
    ~SettingsRoot() override;

    // The shown tab's view; replaced when the tab or the language changes.
    QWidget *content() const { return m_content; }
    ui::GlassSegmented *tabBar() const { return m_tabBar; }
    QScrollArea *scrollArea() const { return m_scroll; }

    static constexpr int width = 940;
    static constexpr int height = 640;

Q_SIGNALS:
    // The content was rebuilt for a new language.
    void rebuilt();

private:
    void build();
    void showTab(SettingsTab tab);
    QWidget *makeTab(SettingsTab tab, QWidget *parent);

    WindowServices m_services;
    SettingsState &m_state;
    QList<SettingsTab> m_tabs;
    QPointer<QWidget> m_card;
    QPointer<ui::GlassSegmented> m_tabBar;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_content;
};

} // namespace ostrel::settings
