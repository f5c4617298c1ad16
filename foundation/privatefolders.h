#pragma once

#include <QString>
#include <QStringView>

namespace ostrel::foundation {

// Temporary folders that receive promised files, pasted images and
// screenshots are named with this prefix and a UUID; nothing is ever written
// beside a source inside such a folder.
inline constexpr QStringView promisedFolderPrefix = u"ostrel-promised-";

// The folder that private temporary folders go into: $XDG_RUNTIME_DIR when it
// names a folder (it belongs to this user alone), else the user's cache
// folder, made when missing. Any thread.
QString privateTemporaryFolder();

// A new folder `promisedFolderPrefix` + an upper-case UUID in `parent`, with
// mode 0700. An existing folder (planted, or a collision) is never taken
// over. The new folder's path, or empty when none can be made. Any thread.
QString makePromisedFolder(const QString &parent);

} // namespace ostrel::foundation
