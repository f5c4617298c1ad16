#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace ostrel::actions {

// Temporary folders that receive promised files, pasted images and
// screenshots are named with this prefix and a UUID; nothing is ever written
// beside a source inside such a folder.
inline constexpr QStringView promisedFolderPrefix = u"ostrel-promised-";

// Where a run's outputs go and what they are called. Sources are never
// modified: every output is a new file whose name is reserved by creating it
// exclusively. An immutable value, usable from any thread.
class OutputPlanner final {
public:
    OutputPlanner() = default;
    OutputPlanner(std::optional<QUrl> customFolder, QUrl fallbackFolder)
        : m_customFolder(std::move(customFolder))
        , m_fallbackFolder(std::move(fallbackFolder))
    {
    }

    // The user's Downloads folder when it exists, else the temporary folder.
    static QUrl standardFallbackFolder();

    const std::optional<QUrl> &customFolder() const { return m_customFolder; }
    const QUrl &fallbackFolder() const { return m_fallbackFolder; }

    // The custom folder; else the source's folder when it is writable and not
    // a received-promise folder; else the fallback folder.
    QUrl folder(const QUrl &source) const;

    // Reserves `base.ext`, else `base 2.ext` ... `base 10000.ext`, by creating
    // it exclusively (empty, mode 0644). Throws ActionError::cannotWriteFolder
    // when every name is taken or the folder refuses (no permission, read-only,
    // missing), ActionError::cannotWrite for any other failure.
    static QUrl uniqueURL(const QUrl &folder, const QString &baseName, QString extension);

    // The reserved output for a source: the source's name without extension
    // (or `baseName`), "-" and the suffix when one is given, `extension`.
    QUrl outputURL(const QUrl &source,
                   const std::optional<QString> &suffix,
                   const QString &extension,
                   const std::optional<QString> &baseName = std::nullopt) const;

    // Creates a new, empty folder named `name` (or `name 2` ...) in the
    // source's output folder. Throws ActionError::cannotWriteFolder when every
    // name is taken; other failures as std::system_error.
    QUrl makeFolder(const QUrl &source, const QString &name) const;

private:
    std::optional<QUrl> m_customFolder;
    QUrl m_fallbackFolder;
};

// Deletes the file when it is known to be empty. A file whose size cannot be
// read is kept: it may hold the user's data.
void removeEmptyOutput(const QUrl &file);

// Writes an output through a scratch file: `writer` writes the path it is
// given (a new file beside `output`, with the same extension), which is then
// renamed over `output`. A link planted at the reserved name is replaced, never
// followed. When the writer fails, the scratch file and the reservation are
// removed and the writer's error is passed on.
void writeOrRemoveOutput(const QUrl &output, const std::function<void(const QString &path)> &writer);

} // namespace ostrel::actions
