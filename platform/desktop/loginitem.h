#pragma once

#include <QString>

#include <optional>

namespace ostrel::desktop {

// Whether the application opens when the user logs in. Blocking file work:
// call it off the UI thread.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // Whether the system will open the application at login.
    virtual bool isEnabled() const = 0;
    // Registers (true) or unregisters (false) the application. Returns the
    // reason, in the system's words, when that fails; nothing on success.
    virtual std::optional<QString> setEnabled(bool enabled) = 0;

protected:
    LoginItem() = default;
    LoginItem(const LoginItem &) = default;
    LoginItem &operator=(const LoginItem &) = default;
};

} // namespace ostrel::desktop
