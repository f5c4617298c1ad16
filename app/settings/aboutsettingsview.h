#pragma once

#include "windowservices.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace ostrel::ui {
class GlassToggle;
}

namespace ostrel::settings {

class SettingRow;

// The About tab: the brand mark, name and version, the tagline and privacy
// note, the maker's web site and support address, the WebP credit, the
// third-party notices and an update check, and the switch for anonymous
// usage statistics and crash reports. Main thread only.
class AboutSettingsView final : public QWidget {
    Q_OBJECT
public:
    // `services` must be resolved.
    AboutSettingsView(const WindowServices &services, QWidget *parent = nullptr);

    // The maker's name as this build shows it: its Arabic form for the
    // interface language "ar", else its Latin form.
    static QString makerName(QStringView languageCode);
    // The build's contacts; either may be empty (not shown).
    static QUrl website();
    static QString supportAddress();

    // Opens the notices sheet over this tab's window (once: a second call
    // while it is open does nothing).
    void showNotices();
    // The open notices sheet, if any.
    QDialog *notices() const { return m_notices; }
    SettingRow *reportsRow() const { return m_reports; }

private:
    WindowServices m_services;
    SettingRow *m_reports = nullptr;
    ui::GlassToggle *m_reportsSwitch = nullptr;
    QPointer<QDialog> m_notices;
};

} // namespace ostrel::settings
