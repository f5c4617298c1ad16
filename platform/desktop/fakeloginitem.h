#pragma once

#include "loginitem.h"

#include <atomic>

namespace ostrel::desktop {

// A login item in memory; `failure` makes every change fail with that reason.
class FakeLoginItem final : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    std::optional<QString> setEnabled(bool value) override
    {
        ++changes;
        if (failure) {
            return failure;
        }
        enabled = value;
        return std::nullopt;
    }

    std::atomic<bool> enabled = false;
    std::atomic<int> changes = 0;
    std::optional<QString> failure;
};

} // namespace ostrel::desktop
