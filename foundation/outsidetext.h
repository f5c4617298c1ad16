#pragma once

#include <QString>

namespace ostrel::foundation
{

// A text that came from outside (a name a server proposed, a title a
// service sent, the name of a file someone else made) made plain, so that
// what it shows is what it is: every control character becomes "-" and the
// format characters (general category Cf) that could disguise it are
// dropped: the bidirectional marks, embeddings, overrides and isolates, the
// Arabic letter mark, zero-width spaces, the word joiner, the byte order
// mark, tag characters. Only the format characters that belong to the words
// are kept: the zero-width non-joiner and joiner between two letters of one
// script that uses them (a Persian word such as "می‌خواهم", a Devanagari
// conjunct), the joiner between two pictographs of an emoji sequence (a
// family, the rainbow flag), and the tag letters or digits of a subdivision
// flag, closed by the cancel tag right after the black flag (England's).
// A joiner between Latin letters ("rep‍ort.pdf"), beside a space or at an
// end, and tags after any other character ("report©" followed by tags that
// spell a hidden text), only hide, and go. The one cleaner of such texts,
// for the disk and for the screen alike. Pure; any thread.
QString withoutHiddenCharacters(const QString &text);

} // namespace ostrel::foundation
