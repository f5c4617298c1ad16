/*
 * Records each reveal as its own list, in call order, and opens nothing.
 */
#pragma once

#include "filemanager.h"

namespace ostrel::desktop {

// Remembers every reveal.
class FakeFileManager final : public FileManager {
public:
    void reveal(const QList<QUrl> &items) override { revealed.append(items); }

    QList<QList<QUrl>> revealed;
};

} // namespace ostrel::desktop
