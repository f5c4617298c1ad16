#pragma once

#include "hotkey.h"

#include <QList>

namespace ostrel::desktop {

// Records the registrations and answers with `answer` (off for the off
// combination); `press` runs the action as a real press would.
class FakeHotKey final : public HotKey {
public:
    struct Registration {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        friend bool operator==(const Registration &, const Registration &) = default;
    };

    HotKeyStatus registerKey(quint32 keyCode, quint32 modifiers, std::function<void()> action) override
    {
        registrations.append({ keyCode, modifiers });
        setAction(std::move(action));
        announce(keyCode == 0 && modifiers == 0 ? HotKeyStatus::off : answer);
        return status();
    }
    void press(quint32 serverTime = 0) { pressed(serverTime); }

    QList<Registration> registrations;
    HotKeyStatus answer = HotKeyStatus::registered;
};

} // namespace ostrel::desktop
