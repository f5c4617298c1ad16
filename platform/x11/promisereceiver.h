#pragma once

#include <QList>
#include <QString>
#include <QUrl>


class QMimeData;

namespace ostrel::x11 {

// Receives the file an XDS (XdndDirectSave0) source promised in a drop: the
// target names a file in a new private folder, the source writes it there
// and answers. The exchange must end before the drop is answered (the source
// forgets its promise when the drag ends), so it runs inside the drop
// handler, bounded by a time-out: the wheel never waits for a source that
// does not answer. Main thread.
class PromiseReceiver final {
public:
    PromiseReceiver() = delete;

    // True when `drop` offers a promise.
    static bool offersPromise(const QMimeData &drop);

    // The received files (at most one: XDS promises one file per drop);
    // empty when the source offered no promise, refused, failed or did not
    // answer within the selection time-out; then nothing is left behind.
    // `drop` is the drop's own data, read inside the drop handler.
    static QList<QUrl> receive(const QMimeData &drop);

    // The promised name reduced to one path component: the part after the
    // last '/', without control characters; empty for "", "." and "..".
    static QString reducedName(const QString &promised);

    // A new folder "ostrel-promised-<uuid>" in the temporary folder, readable
    // by this user only (0700); empty when it cannot be made.
    static QString makeFolder();
};

} // namespace ostrel::x11
