#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace ostrel::actions {

// The one way an action fails. Its description is looked up in the current
// language when asked for, so a message shown later follows a language change.
class ActionError final : public std::exception {
public:
    enum class Case {
        cannotRead,
        cannotWrite,
        cannotWriteFolder,
        diskFull,
        noPermission,
        unsafeArchive,
        locked,
        encoderUnavailable,
        failed,
        unsupportedInput,
        nothingToDo,
        cancelled,
    };

    static ActionError cannotRead(const QString &fileName) { return { Case::cannotRead, fileName }; }
    static ActionError cannotWrite(const QString &fileName) { return { Case::cannotWrite, fileName }; }
    static ActionError cannotWriteFolder(const QString &folderName) { return { Case::cannotWriteFolder, folderName }; }
    // The disk has no room left for the named file (or for what the named
    // archive unpacks to).
    static ActionError diskFull(const QString &fileName) { return { Case::diskFull, fileName }; }
    // The user may not open the named file.
    static ActionError noPermission(const QString &fileName) { return { Case::noPermission, fileName }; }
    // The named archive was refused before or while unpacking: an entry would
    // reach outside the new folder, or it unpacks to far more than it holds.
    static ActionError unsafeArchive(const QString &fileName) { return { Case::unsafeArchive, fileName }; }
    static ActionError locked(const QString &fileName) { return { Case::locked, fileName }; }
    static ActionError encoderUnavailable(const QString &format) { return { Case::encoderUnavailable, format }; }
    static ActionError failed(const QString &message) { return { Case::failed, message }; }
    static ActionError unsupportedInput() { return { Case::unsupportedInput, {} }; }
    static ActionError nothingToDo() { return { Case::nothingToDo, {} }; }
    static ActionError cancelled() { return { Case::cancelled, {} }; }

    // What a failed system call (`error` is its errno) on the user's files
    // becomes: writing `fileName` into the folder `folderName`, a full disk or
    // quota as diskFull, a refused folder as cannotWriteFolder, the rest as
    // cannotWrite; reading `fileName`, a refusal as noPermission, the rest as
    // cannotRead.
    static ActionError writeFailure(int error, const QString &fileName, const QString &folderName);
    static ActionError readFailure(int error, const QString &fileName);

    Case errorCase() const { return m_case; }
    // The same error naming `payload` instead.
    ActionError renamed(const QString &payload) const { return { m_case, payload }; }
    // The file, folder or format name, or the message of `failed`. A name may
    // hold bytes that are not UTF-8 (foundation::LocalPath); the description
    // shows them as U+FFFD.
    const QString &payload() const { return m_payload; }
    QString errorDescription() const;
    // The localisation key of the description; empty for `failed`.
    QString descriptionKey() const;
    const char *what() const noexcept override { return m_what.constData(); }

    bool operator==(const ActionError &other) const
    {
        return m_case == other.m_case && m_payload == other.m_payload;
    }

private:
    ActionError(Case c, QString payload);

    Case m_case;
    QString m_payload;
    QByteArray m_what;
};

// The ActionError an exception holds, if it is one.
std::optional<ActionError> actionErrorOf(const std::exception_ptr &error);
// True for ActionError::cancelled and for the task's own cancellation.
bool isCancellation(const std::exception_ptr &error);
// What the user is told about a failure: an ActionError's or a LocalisedError's
// description, else the exception's own text.
QString describeError(const std::exception_ptr &error);

} // namespace ostrel::actions
