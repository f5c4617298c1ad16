#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ostrel::foundation
{

// Paths on Linux are bytes, and not every name is valid UTF-8 ("caf\xe9.png"
// from an older disk or an archive). Qt's own conversions (QFile::encodeName,
// QUrl::toLocalFile) turn such bytes into U+FFFD, after which the name opens
// nothing. Here a path travels as text in which each byte that is not part of
// valid UTF-8 stands as one lone surrogate, U+DC80 plus the byte, so the
// bytes come back exactly; a path that is valid UTF-8 is the same text as
// Qt's. URLs keep such bytes percent-encoded (%E9), as drops deliver them.
//
// Open and create files with `bytes`, never with Qt's file classes on a path
// that came from the user; show names to people through `display`.
class LocalPath final
{
public:
    LocalPath() = delete;

    // The path text of file-system bytes, and back.
    static QString fromBytes(const QByteArray &bytes);
    static QByteArray bytes(const QString &path);

    // The path of a file URL (QUrl::toLocalFile without the loss); empty for
    // other URLs.
    static QString ofUrl(const QUrl &url);
    // The file URL of a path (QUrl::fromLocalFile without the loss).
    static QUrl url(const QString &path);

    // The last component of a path, trailing slashes ignored ("/a/b/" gives
    // "b", "/" stays "/"); the parent folder of a path ("/a/b" gives "/a",
    // "b" and "/b" give "/"); a name inside a folder, with one slash between.
    // Plain text work, so raw bytes survive.
    static QString fileName(const QString &path);
    static QString folderOf(const QString &path);
    static QString joined(const QString &folder, const QString &name);

    // True when the path holds bytes that are not valid UTF-8.
    static bool hasRawBytes(const QString &path);
    // The text for people: each byte that is not UTF-8 shown as U+FFFD.
    static QString display(const QString &text);
};

} // namespace ostrel::foundation
