#pragma once

#include "urlopener.h"

#include <QList>

namespace ostrel::desktop {

// Remembers the URLs it was given.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return answer;
    }

    QList<QUrl> opened;
    bool answer = true;
};

} // namespace ostrel::desktop
