#pragma once

#include "sharingservice.h"

namespace ostrel::desktop {

// A sharing service whose answers the test sets; remembers hand-overs.
class FakeSharingService final : public SharingService {
public:
    bool isAvailable() const override { return available; }
    bool canPerform(const QList<QUrl> &items) const override { return available && takes && !items.isEmpty(); }
    bool perform(const QList<QUrl> &items) override
    {
        performed.append(items);
        return true;
    }

    bool available = true;
    bool takes = true;
    QList<QList<QUrl>> performed;
};

} // namespace ostrel::desktop
