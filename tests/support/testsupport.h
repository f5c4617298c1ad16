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
    // Removes everything, names that are not UTF-8 included.
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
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

// `size` bytes that do not compress (the same for every call).
QByteArray noiseBytes(qsizetype size);

// The bytes of every file under `folder` (links not followed).
qint64 treeSize(const QString &folder);

// While it lives, no file of this process can grow past `bytes`
// (RLIMIT_FSIZE; SIGXFSZ ignored): every write beyond fails with EFBIG, in
// whatever library writes, as on a disk that runs out of room partway. CTest
// runs each test in a process of its own.
class WriteLimit final {
public:
    explicit WriteLimit(long long bytes);
    ~WriteLimit();
    WriteLimit(const WriteLimit &) = delete;
    WriteLimit &operator=(const WriteLimit &) = delete;

private:
    unsigned long long m_previous[2];
    void (*m_previousHandler)(int);
};

} // namespace ostrel::test
