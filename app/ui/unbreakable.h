#pragma once

#include <QString>

namespace ostrel::ui
{

// `text` (a path, a version, a file's name) as one piece that a wrapping
// label never breaks across lines: its spaces made no-break spaces and a
// word joiner (U+2060, which draws nothing) between every two of its
// characters, so that a line may break before or after it but nowhere
// inside. The label moves it whole to the next line instead; only a piece
// wider than a whole line is broken.
QString unbreakable(const QString &text);

} // namespace ostrel::ui
