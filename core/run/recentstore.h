#pragma once

#include "actions/fileaction.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

namespace ostrel::run {

class PreferenceStore;

// The last runs that produced files, newest first, kept across launches as
// JSON under "recentResults". The menu lists them, the orb shows the first
// five, the runner records and re-runs them. Loaded once, when made; written
// after every record and every clear. Main thread only.
class RecentStore final : public QObject {
    Q_OBJECT
public:
    // One recorded run.
    struct Entry {
        QUuid id;
        QDateTime date;    // when the run finished
        QString actionID;  // the action's id
        QString title;     // the action's title, in the language of the run
        QStringList inputs;
        QStringList outputs;
        actions::ActionOptions options; // what the run used, defaults filled in

        QList<QUrl> inputURLs() const;
        QList<QUrl> outputURLs() const;
        // True when at least one output is still on disk.
        bool anyOutputExists() const;
        // True when there is an input and every input is still on disk.
        bool inputsExist() const;

        // The JSON form: an object keyed by the field names; the id in upper
        // case, the date in seconds since 2001-01-01 00:00 UTC.
        QJsonObject toJson() const;
        // Nothing unless all seven keys are present with their types.
        static std::optional<Entry> fromJson(const QJsonValue &value);

        bool operator==(const Entry &) const = default;
    };

    static constexpr int capacity = 30;
    static inline const QString key = QStringLiteral("recentResults");

    // Loads the stored list; an unreadable one counts as empty and is left
    // as it is until the next save.
    explicit RecentStore(PreferenceStore &store, QObject *parent = nullptr);

    // The application's list, over the user defaults; defined by the application.
    static RecentStore &shared();

    const QList<Entry> &entries() const { return m_entries; }
    // Replaces the list (the menu's clear assigns an empty one); call save to keep it.
    void setEntries(QList<Entry> entries);

    // Puts a run at the front, drops what falls beyond 30, and saves.
    void record(const actions::FileAction &action,
                const QList<QUrl> &urls,
                const actions::ActionOptions &options,
                const QList<QUrl> &outputs);
    void save();

    static QByteArray encode(const QList<Entry> &entries);
    static std::optional<QList<Entry>> decode(const QByteArray &data);

Q_SIGNALS:
    void entriesChanged();

private:
    PreferenceStore &m_store;
    QList<Entry> m_entries;
};

} // namespace ostrel::run
