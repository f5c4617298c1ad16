#pragma once

#include "sharingservice.h"

namespace ostrel::desktop {

// A sharing service whose answers the test sets; remembers hand-overs. With
// `answerLater` set, hand-overs wait in `pending` until the test answers them.
class FakeSharingService final : public SharingService {
public:
    bool isAvailable() const override { return available; }
    void perform(const QList<QUrl> &items, Done done) override
    {
        performed.append(items);
        if (answerLater) {
            pending.append(std::move(done));
        } else {
            done(failure);
        }
    }

    bool available = true;
    bool answerLater = false;
    std::optional<ShareFailure> failure;
    QList<QList<QUrl>> performed;
    QList<Done> pending;
};

} // namespace ostrel::desktop
