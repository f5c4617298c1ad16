#pragma once

#include "filepreviewer.h"

#include <QList>

namespace ostrel::desktop {

// A previewer that is there when the test says so and remembers what it showed.
class FakeFilePreviewer final : public FilePreviewer {
public:
    bool isAvailable() const override { return available; }
    void show(const QUrl &file) override { shown.append(file); }

    bool available = true;
    QList<QUrl> shown;
};

} // namespace ostrel::desktop
