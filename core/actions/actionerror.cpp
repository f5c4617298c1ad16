/*
 * Builds the errors that actions fail with and turns a caught exception into something to test or
 * show. The errno helpers pick a factory, the factories all end in the one private constructor,
 * and the localised text is looked up only when errorDescription() is asked for. The free
 * functions take an exception_ptr, answer a null one at once, and otherwise rethrow it locally so
 * that the catch clauses find its type.
 */
#include "actionerror.h"

#include "localisederror.h"

#include "foundation/cancellation.h"
#include "foundation/localpath.h"
#include "localisation/l10n.h"

#include <cerrno>
#include <system_error>

namespace ostrel::actions {

using localisation::L10n;

ActionError::ActionError(Case c, QString payload)
    : m_case(c)
    , m_payload(std::move(payload))
{
    // what() is noexcept and returns a pointer into m_what, so the bytes are built here and kept.
    // They hold the untranslated key: cannotRead with a.txt gives "error.cannotRead: a.txt",
    // cancelled gives its key alone and failed its message alone.
    const QString key = descriptionKey();
    const QString shown = foundation::LocalPath::display(m_payload);
    m_what = (key.isEmpty() ? shown : (shown.isEmpty() ? key : key + u": " + shown)).toUtf8();
}

QString ActionError::descriptionKey() const
{
    switch (m_case) {
    case Case::cannotRead:
        return QStringLiteral("error.cannotRead");
    case Case::cannotWrite:
        return QStringLiteral("error.cannotWrite");
    case Case::cannotWriteFolder:
        return QStringLiteral("error.cannotWriteFolder");
    case Case::diskFull:
        return QStringLiteral("error.diskFull");
    case Case::noPermission:
        return QStringLiteral("error.noPermission");
    case Case::unsafeArchive:
        return QStringLiteral("error.unsafeArchive");
    case Case::locked:
        return QStringLiteral("error.locked");
    case Case::encoderUnavailable:
        return QStringLiteral("error.encoder");
    case Case::failed:
        return {};
    case Case::unsupportedInput:
        return QStringLiteral("error.unsupported");
    case Case::nothingToDo:
        return QStringLiteral("error.nothing");
    case Case::cancelled:
        return QStringLiteral("error.cancelled");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new case lacks a key.
    return {};
}

QString ActionError::errorDescription() const
{
    switch (m_case) {
    case Case::failed:
        return m_payload;
    case Case::unsupportedInput:
    case Case::nothingToDo:
    case Case::cancelled:
        return L10n::lookup(descriptionKey());
    default:
        // Each case left here carries a name that fills the text's argument. A new case without a
        // payload belongs with the group above, or its text is given an empty name.
        return L10n::lookup(descriptionKey(), { foundation::LocalPath::display(m_payload) });
    }
}

ActionError ActionError::writeFailure(int error, const QString &fileName, const QString &folderName)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return diskFull(fileName);
    case EACCES:
    case EPERM:
    case EROFS:
        return cannotWriteFolder(folderName);
    default:
        return cannotWrite(fileName);
    }
}

ActionError ActionError::readFailure(int error, const QString &fileName)
{
    return error == EACCES || error == EPERM ? noPermission(fileName) : cannotRead(fileName);
}

std::optional<ActionError> actionErrorOf(const std::exception_ptr &error)
{
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ActionError &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const foundation::CancelledError &) {
        return true;
    } catch (const ActionError &e) {
        return e.errorCase() == ActionError::Case::cancelled;
    } catch (...) {
        return false;
    }
}

QString describeError(const std::exception_ptr &error)
{
    if (!error) {
        return {};
    }
    // Handlers are tried in order, so std::exception stays below ActionError, which derives from
    // it; otherwise the user would read the raw key from what().
    try {
        std::rethrow_exception(error);
    } catch (const ActionError &e) {
        return e.errorDescription();
    } catch (const foundation::CancelledError &) {
        return L10n::lookup(u"error.cancelled");
    } catch (const LocalisedError &e) {
        return e.errorDescription();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}

} // namespace ostrel::actions
