#pragma once

#include <QString>

#include <optional>

namespace ostrel::downloads {

// The longest file name safeFileName() gives, in characters and in UTF-8
// bytes. The byte bound keeps room for the " 10000" of a unique name and an
// added extension within the 255 bytes a Linux file name may have.
inline constexpr qsizetype maxFileNameCharacters = 180;
inline constexpr qsizetype maxFileNameBytes = 240;

// A file name fit for the disk made from a name a server proposed: control
// characters, "/", ":" and "\" become "-" and format characters (the
// bidirectional controls, zero-width characters) are dropped
// (foundation::withoutHiddenCharacters); white space is trimmed;
// the name is cut to maxFileNameCharacters whole characters and
// maxFileNameBytes bytes; leading dots are removed. None when nothing usable
// is left ("", "." or ".."); the empty text when the name was only dots.
// Pure; any thread.
std::optional<QString> safeFileName(const QString &name);

// The extension (without a dot) of the few MIME types the media-link service
// serves, looked up without regard to case; none for any other type.
std::optional<QString> mimeTypeExtension(const QString &mimeType);

} // namespace ostrel::downloads
