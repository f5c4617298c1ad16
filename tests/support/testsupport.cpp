/*
 * Gives tests a scratch folder, a wait that keeps Qt's events flowing, file reading and measuring,
 * repeatable noise and a cap on file size. TempDir and WriteLimit take effect in their
 * constructors and are undone in their destructors, so each has to outlive the code that relies on
 * it.
 */
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/resource.h>

namespace ostrel::test {

TempDir::TempDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/ostrel-XXXXXX"))
{
    // Qt's own removal is off because the destructor below deletes the folder.
    m_dir.setAutoRemove(false);
}

TempDir::~TempDir()
{
    // By bytes: Qt's own removal misses names that are not UTF-8. Folders a
    // test made read-only are opened up first.
    namespace fs = std::filesystem;
    const fs::path root = QFile::encodeName(m_dir.path()).toStdString();
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // The iterator enters a folder only on the next increment, so the rights are added in time
        // for the walk to go in. Links are left out, as a change through one would reach its
        // target, perhaps outside this folder.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
    fs::remove_all(root, error);
}

QString TempDir::write(const QString &name, const QByteArray &data) const
{
    const QString path = filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write test file");
    }
    file.write(data);
    return path;
}

QString TempDir::mkdir(const QString &name) const
{
    const QString path = filePath(name);
    QDir().mkpath(path);
    return path;
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Sleeps only when the events just handled did not bring the condition about, so the loop
        // does not spin while nothing is queued.
        if (!condition()) {
            QThread::msleep(1);
        }
    }
    return true;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QByteArray noiseBytes(qsizetype size)
{
    std::mt19937 generator(20231216);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes) {
        byte = static_cast<char>(generator() >> 24);
    }
    return bytes;
}

qint64 treeSize(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

WriteLimit::WriteLimit(long long bytes)
{
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_previous[0] = limit.rlim_cur;
    m_previous[1] = limit.rlim_max;
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops. The hard one stays, since a process without privileges could not
    // raise it again in the destructor.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        qFatal("cannot limit file sizes");
    }
}

WriteLimit::~WriteLimit()
{
    struct rlimit limit {};
    limit.rlim_cur = static_cast<rlim_t>(m_previous[0]);
    limit.rlim_max = static_cast<rlim_t>(m_previous[1]);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The handler comes back after the limit, so no write in between can meet the low limit with
    // the signal's default action, which ends the process.
    std::signal(SIGXFSZ, m_previousHandler);
}

} // namespace ostrel::test
