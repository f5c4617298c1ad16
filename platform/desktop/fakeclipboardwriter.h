#pragma once

#include "clipboardwriter.h"

namespace ostrel::desktop {

// A clipboard that keeps what was written, or refuses when told to.
class FakeClipboardWriter final : public ClipboardWriter {
public:
    bool writeFiles(const QList<QUrl> &files) override
    {
        if (refuse) {
            return false;
        }
        this->files = files;
        text.clear();
        ++writes;
        return true;
    }
    bool writeText(const QString &text) override
    {
        if (refuse) {
            return false;
        }
        this->text = text;
        files.clear();
        ++writes;
        return true;
    }

    bool refuse = false;
    QList<QUrl> files;
    QString text;
    int writes = 0;
};

} // namespace ostrel::desktop
