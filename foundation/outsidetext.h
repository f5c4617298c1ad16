#pragma once

#include <QString>

namespace ostrel::foundation {

// A text that came from outside (a name a server proposed, a title a
// service sent, the name of a file someone else made) made plain, so that
// what it shows is what it is: every control character becomes "-" and the
// format characters (general category Cf) that could disguise it are
// dropped: the bidirectional marks, embeddings, overrides and isolates, the
// Arabic letter mark, zero-width spaces, the word joiner and the byte order
// mark. The format characters that belong to the words are kept: the
// zero-width non-joiner and joiner between two characters (a Persian word
// such as "می‌خواهم", an emoji sequence such as a family), and a run of tag
// characters closed by the cancel tag after an emoji (a subdivision flag).
// A joiner at an end, beside a space or beside another hidden character
// joins nothing and is dropped, as are tags anywhere else. The one cleaner
// of such texts, for the disk and for the screen alike. Pure; any thread.
QString withoutHiddenCharacters(const QString &text);

} // namespace ostrel::foundation
