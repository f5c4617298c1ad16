#pragma once

#include "foundation/uniquefd.h"

#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

// How the output planner keeps a name free for an output that is still being
// written, without anything appearing under the name itself. Internal to the
// planner (outputplanner.cpp); not for actions.
namespace ostrel::actions::detail
{

// A name in a folder reserved for one output: the hidden claim folder
// ".ostrel-claim-<digest of the name>" beside it (foundation::claimFolderName),
// made by the holder and held locked (flock) for as long as the object
// lives. Every run, in this process or another, skips a name whose claim a
// live holder locks; a claim whose holder died is an abandoned leftover that
// the next run writing to the folder removes. The output is written inside the claim (stagingPath()) and
// moved to its name once whole. Move-only; releasing removes the claim folder
// with anything left in it.
class ReservedName final
{
public:
    // Claims `name` in `folder`. Nothing when the name is taken: something is
    // there, or a live holder claims it. Throws std::system_error with the
    // system's reason when the folder refuses (missing, read-only, ...).
    static std::optional<ReservedName> take(const QString &folder, const QString &name);

    ReservedName(ReservedName &&other) noexcept = default;
    ReservedName &operator=(ReservedName &&other) noexcept;
    ReservedName(const ReservedName &) = delete;
    ReservedName &operator=(const ReservedName &) = delete;
    ~ReservedName() { release(); }

    const QString &folder() const { return m_folder; }
    const QString &name() const { return m_name; }
    // Where the output goes once written: the folder and the name.
    QString path() const;
    // Where the output is written meanwhile: inside the claim, under the
    // same name (so a library that goes by the extension finds it).
    QString stagingPath() const;
    // Removes the claim folder with whatever is still in it.
    void release();

private:
    ReservedName(QString folder, QString name, QString claimPath, foundation::UniqueFd lock);

    QString m_folder;
    QString m_name;
    QString m_claimPath;
    foundation::UniqueFd m_lock;
};

// What one run writes through its planner: the names it claimed, in the
// order it claimed them, and where each was written. Shared by the copies of
// the run's planner; releases the claims that were never written when the
// last copy goes. Thread-safe.
class OutputRecord final
{
public:
    OutputRecord() = default;
    ~OutputRecord();
    OutputRecord(const OutputRecord &) = delete;
    OutputRecord &operator=(const OutputRecord &) = delete;

    // True the first time the run writes into `folder`: the caller then
    // clears what killed runs left there.
    bool firstVisit(const QString &folder);
    void claimed(const QString &path);
    void written(const QString &claimedPath, const QString &path);
    // Where the output claimed as `claimedPath` was written; nothing before.
    std::optional<QString> writtenAs(const QString &claimedPath) const;
    // What the run wrote that is still there, in claiming order, without
    // what lies inside another of its outputs.
    QList<QString> outputsOnDisk() const;

private:
    struct Entry {
        QString claimed;
        std::optional<QString> written;
    };

    mutable std::mutex m_mutex;
    QList<QString> m_visited;
    std::vector<Entry> m_entries;
};

// A name claimed by a planner and not yet written.
struct PendingName {
    ReservedName reserved;
    QString base;
    QString extension;
    int number = 1;
    std::weak_ptr<OutputRecord> record;
    const OutputRecord *owner = nullptr;
};

// The process's pending names, by the path each is claimed for: the planner
// claims, the writer takes the claim to write. Thread-safe.
class PendingNames final
{
public:
    static PendingNames &shared();

    void add(const QString &path, PendingName pending);
    std::optional<PendingName> take(const QString &path);
    // Takes the claim only when `owner` made it.
    std::optional<PendingName> takeOwned(const QString &path, const OutputRecord *owner);

private:
    std::mutex m_mutex;
    std::unordered_map<QString, PendingName> m_pending;
};

} // namespace ostrel::actions::detail
