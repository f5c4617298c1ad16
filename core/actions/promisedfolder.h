#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

namespace ostrel::actions {

// "<baseName> yyyy-MM-dd HH.mm.ss.png" at `when`, in the C locale: Western
// digits in every language.
QString timestampedPngName(const QString &baseName, const QDateTime &when);

// Writes one file named `name` into a new promised folder in `parent`:
// `writer` writes the path it is given, which is renamed into place only when
// it succeeds (see writeOrRemoveOutput). Returns the file. On any failure the
// folder is removed again, nothing stays behind, and the error is passed on
// (ActionError::cannotWrite naming the file when the folder cannot be made).
// Any thread.
QUrl writePromisedFile(const QString &parent, const QString &name, const std::function<void(const QString &path)> &writer);

} // namespace ostrel::actions
