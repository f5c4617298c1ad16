#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel::actions
{

namespace detail
{
class OutputRecord;
}

// Where a run's outputs go and what they are called. Sources are never
// modified: every output is a new file or folder, and nothing appears under
// its name before it is whole. A name is reserved by a claim beside it (a
// hidden entry its run holds locked, see outputclaim.h) that every run, in
// this process or another, respects; the output is written inside the claim
// and moved to its name at the end (writeOrRemoveOutput). What a killed run
// left hidden in a folder is removed by the next run that writes there.
//
// One planner is made per run; its copies share the record of what the run
// wrote, so that a run that fails part-way can still say what it left. A
// value usable from any thread; the names a run claimed and never wrote are
// given back when its last copy goes.
class OutputPlanner final
{
public:
    OutputPlanner();
    OutputPlanner(std::optional<QUrl> customFolder, QUrl fallbackFolder);

    // The user's Downloads folder when it exists, else the temporary folder.
    static QUrl standardFallbackFolder();

    const std::optional<QUrl> &customFolder() const { return m_customFolder; }
    const QUrl &fallbackFolder() const { return m_fallbackFolder; }

    // The custom folder; else the source's folder when it is writable and not
    // a received-promise folder; else the fallback folder.
    QUrl folder(const QUrl &source) const;

    // Reserves `base.ext`, else `base 2.ext` ... `base 10000.ext`, for this
    // run: a name is free when nothing is there and no live run claims it.
    // Nothing appears under the name until writeOrRemoveOutput() writes it.
    // The first reservation of a run in a folder removes the hidden entries
    // that killed runs left there. Throws ActionError::cannotWriteFolder when
    // every name is taken or the folder refuses (no permission, read-only,
    // missing), ActionError::cannotWrite for any other failure.
    QUrl uniqueURL(const QUrl &folder, const QString &baseName, QString extension) const;

    // Creates an empty file `base.ext` (else `base 2.ext` ...) exclusively,
    // mode 0644, at once: for a folder of the caller's own that nobody sees
    // before it is whole (an archive unpacked into a hidden folder, say).
    // Throws as uniqueURL().
    static QUrl createUniqueFile(const QUrl &folder, const QString &baseName, QString extension);

    // The reserved output for a source: the source's name without extension
    // (or `baseName`), "-" and the suffix when one is given, `extension`.
    QUrl outputURL(const QUrl &source,
        const std::optional<QString> &suffix,
        const QString &extension,
        const std::optional<QString> &baseName = std::nullopt) const;

    // Creates a new, empty folder named `name` (or `name 2` ...) in the
    // source's output folder, at once: for a caller that fills it out of
    // sight itself. Throws ActionError::cannotWriteFolder when every name is
    // taken; other failures as std::system_error.
    QUrl makeFolder(const QUrl &source, const QString &name) const;

    // Where the output reserved as `reserved` was written: the reserved name,
    // or the next free one when another program took the name meanwhile.
    QUrl writtenAs(const QUrl &reserved) const;
    // Undoes an output of this run that is no longer wanted (a later file of
    // a batch failed first): removes what was written for `reserved`, or
    // gives the name back when nothing was.
    void discard(const QUrl &reserved) const;
    // What this run has written so far and is still there, in the order the
    // names were reserved, without what lies inside another of its outputs
    // (the files of a written folder): what a failed run leaves the user.
    QList<QUrl> outputsOnDisk() const;

private:
    std::optional<QUrl> m_customFolder;
    QUrl m_fallbackFolder;
    std::shared_ptr<detail::OutputRecord> m_record;
};

// Deletes the file when it is known to be empty. A file whose size cannot be
// read is kept: it may hold the user's data.
void removeEmptyOutput(const QUrl &file);

// Writes an output reserved by OutputPlanner::uniqueURL(): `writer` writes
// the path it is given (a file of the output's name inside the hidden,
// locked claim), which is flushed to the disk once the writer returns and
// only then moved to `output` (the folder flushed after), never replacing
// anything there: when another program took the name meanwhile,
// the output takes the next free number. Returns where the output is. When
// the writer fails, what it wrote and the claim are removed and the writer's
// error is passed on, in the user's terms (the output's name, a full disk or
// a refused folder as such). An output that was not reserved is claimed here.
QUrl writeOrRemoveOutput(const QUrl &output, const std::function<void(const QString &path)> &writer);

// The same for an output folder: `filler` fills the new, empty folder it is
// given, which appears under its name whole, with everything in it.
QUrl writeOrRemoveFolder(const QUrl &output, const std::function<void(const QString &path)> &filler);

// Moves the finished file or folder `path` into `folder` under the first
// free name of `base.ext`, `base 2.ext` ... that no run claims, never
// replacing anything; flushed to the disk before, and the folder after, as
// writeOrRemoveOutput() does. Returns where it went. Throws as uniqueURL(); the
// entry stays at `path` then. For what was made outside any run's planner
// (a finished download).
QUrl placeUnique(const QString &path, const QUrl &folder, const QString &baseName, QString extension);

} // namespace ostrel::actions
