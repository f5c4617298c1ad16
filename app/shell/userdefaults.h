#pragma once

#include <QSettings>
#include <QString>
#include <QThreadPool>
#include <QVariant>

#include <atomic>
#include <memory>

namespace ostrel::shell {

// The store of the user's preferences and small persisted state: one INI file,
// "OstrelTools/OstrelTools.conf" in the user's XDG config folder. Keys at the
// top level are plain values; a dictionary is a group of keys ("bindings/tools").
//
// Reads and writes happen on the main thread and see every write at once; the
// file itself is written on one serial background thread, atomically (a save
// file renamed over the old one), so the UI never waits for the disk and
// writes reach it in the order they were made.
class UserDefaults final {
public:
    explicit UserDefaults(const QString &filePath);
    // Waits until every write is on disk.
    ~UserDefaults();
    Q_DISABLE_COPY_MOVE(UserDefaults)

    // The user's store, made on first use; written out when the process ends.
    static UserDefaults &standard();
    static QString standardPath();

    QString filePath() const;

    bool contains(const QString &key) const;
    QVariant value(const QString &key) const;
    // The keys of a group, without the group's prefix.
    QStringList childKeys(const QString &group) const;

    void setValue(const QString &key, const QVariant &value);
    // Removes a key, or a whole group.
    void remove(const QString &key);
    // Replaces a group's keys by `values` in one change.
    void setGroup(const QString &group, const QVariantMap &values);

    // Blocks until every write so far is on disk (tests; the end of the process).
    void flush();

private:
    class Settings;

    void scheduleWrite();

    std::unique_ptr<Settings> m_settings;
    QThreadPool m_writer;
    std::atomic<bool> m_writeQueued = false;
};

} // namespace ostrel::shell
