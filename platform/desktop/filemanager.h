#pragma once

#include <QList>
#include <QUrl>

namespace ostrel::desktop {

// Shows files in the desktop's file manager. Main thread only.
class FileManager {
public:
    virtual ~FileManager() = default;

    // One file-manager window selecting all of `items` where the file manager
    // can; otherwise the folder of the first item opened. The items are not
    // checked first.
    virtual void reveal(const QList<QUrl> &items) = 0;

protected:
    FileManager() = default;
    FileManager(const FileManager &) = default;
    FileManager &operator=(const FileManager &) = default;
};

} // namespace ostrel::desktop
