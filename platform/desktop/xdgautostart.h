#pragma once

#include "loginitem.h"

#include <QStringList>

namespace ostrel::desktop {

// Launch at login through an XDG autostart entry: a desktop entry in the
// user's autostart folder ($XDG_CONFIG_HOME/autostart) that starts this
// program, named (and showing the icon) as the installed desktop entry.
// Safe from any thread; every call reads or writes the file anew.
class XdgAutostart final : public LoginItem {
public:
    // `program` is the executable to start, `displayName` the entry's name.
    XdgAutostart(QString program, QString displayName, QString autostartFolder = defaultFolder());

    static QString defaultFolder();
    static constexpr QStringView fileName = u"ostreltools.desktop";

    QString entryPath() const;
    bool isEnabled() const override;
    std::optional<QString> setEnabled(bool enabled) override;

    // The desktop entry's text. The Exec line quotes the program as the
    // desktop entry format asks (reserved characters in double quotes, '"',
    // '`', '$' and '\' escaped, then every '\' doubled as in any string value,
    // '%' written as "%%").
    QString entryText() const;
    static QString execArgument(const QString &program);
    // Whether an entry's text starts the program: not hidden and not switched
    // off by the desktop's own key.
    static bool entryIsActive(const QString &text);

private:
    QString m_program;
    QString m_displayName;
    QString m_folder;
};

} // namespace ostrel::desktop
