#pragma once

#include <QString>

namespace ostrel::foundation {

// A text that came from outside (a name a server proposed, a title a
// service sent, the name of a file someone else made) made plain, so that
// what it shows is what it is: every control character becomes "-" and
// every format character (general category Cf: the bidirectional marks,
// embeddings, overrides and isolates, the Arabic letter mark, zero-width
// spaces and joiners, the byte order mark) is dropped. The one cleaner of
// such texts, for the disk and for the screen alike. Pure; any thread.
QString withoutHiddenCharacters(const QString &text);

} // namespace ostrel::foundation
