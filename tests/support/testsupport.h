#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <functional>

namespace ostrel::test {

// A temporary folder removed with the object.
class TempDir final {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(filePath(name)); }
    // Writes `data` to `name` (parent folders created) and returns the path.
    QString write(const QString &name, const QByteArray &data = {}) const;
    QString mkdir(const QString &name) const;

private:
    QTemporaryDir m_dir;
};

// Runs the event loop until `condition` holds or `timeout` passes.
bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

QByteArray readAll(const QString &path);

} // namespace ostrel::test
