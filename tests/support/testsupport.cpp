#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace ostrel::test {

TempDir::TempDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/ostrel-XXXXXX"))
{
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

} // namespace ostrel::test
