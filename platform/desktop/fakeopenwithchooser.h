#pragma once

#include "openwithchooser.h"

#include <QList>

namespace ostrel::desktop {

// A chooser that answers at once with what the test says.
class FakeOpenWithChooser final : public OpenWithChooser {
public:
    bool isAvailable() const override { return available; }
    void choose(const QUrl &file, Shown shown) override
    {
        asked.append(file);
        shown(answer);
    }

    bool available = true;
    bool answer = true;
    QList<QUrl> asked;
};

} // namespace ostrel::desktop
