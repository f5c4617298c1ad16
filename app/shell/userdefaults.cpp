#include "userdefaults.h"

#include <QDir>
#include <QEvent>
#include <QStandardPaths>

namespace ostrel::shell {

// The main thread's view of the file. QSettings writes its file from the event
// loop of the thread that made it; this one never does: it keeps changes in
// the cache that every QSettings of the same file in this process shares, and
// the writer thread puts that cache on disk.
class UserDefaults::Settings final : public QSettings {
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            return true;
        }
        return QSettings::event(event);
    }
};

UserDefaults::UserDefaults(const QString &filePath)
    : m_settings(std::make_unique<Settings>(filePath, QSettings::IniFormat))
{
    m_writer.setMaxThreadCount(1);
    m_writer.setObjectName(QStringLiteral("ostrel-defaults"));
}

UserDefaults::~UserDefaults()
{
    flush();
}

UserDefaults &UserDefaults::standard()
{
    static UserDefaults instance(standardPath());
    return instance;
}

QString UserDefaults::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/OstrelTools/OstrelTools.conf");
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}

bool UserDefaults::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QVariant UserDefaults::value(const QString &key) const
{
    return m_settings->value(key);
}

QStringList UserDefaults::childKeys(const QString &group) const
{
    m_settings->beginGroup(group);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    return keys;
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    scheduleWrite();
}

void UserDefaults::remove(const QString &key)
{
    m_settings->remove(key);
    scheduleWrite();
}

void UserDefaults::setGroup(const QString &group, const QVariantMap &values)
{
    m_settings->remove(group);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        m_settings->setValue(group + u'/' + it.key(), it.value());
    }
    scheduleWrite();
}

void UserDefaults::scheduleWrite()
{
    // One queued write carries every change made before it starts.
    if (m_writeQueued.exchange(true)) {
        return;
    }
    const QString path = filePath();
    m_writer.start([this, path] {
        m_writeQueued = false;
        QSettings writer(path, QSettings::IniFormat);
        writer.sync();
    });
}

void UserDefaults::flush()
{
    m_writer.waitForDone();
}

} // namespace ostrel::shell
