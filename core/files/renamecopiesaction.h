#pragma once

#include "actions/fileaction.h"

#include <QDateTime>

namespace ostrel::files {

// The tools petal that copies the dropped files into a new folder ("Renamed")
// under names built from a pattern; the sources keep their names. Options:
// "pattern" (with the placeholders {name}, {n}, {date} and {ext}) and
// "start" (the first number).
class RenameCopiesAction final : public actions::DeclaredAction {
public:
    explicit RenameCopiesAction(actions::ActionDeclaration declaration);

    actions::ActionInteraction interaction() const override;
    bool accepts(const actions::ActionInput &input) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

    // The longest name a copy is given, in UTF-8 bytes: the file system's 255
    // less room for the " 10000" that keeps clashing names apart.
    static constexpr qsizetype maxNameBytes = 255 - 6;

    // The name of copy `index` (from 0) of `count` copies numbered from
    // `start`: the pattern ("{name}-{n}" when empty; "-{n}" appended when it
    // has no "{n}") with "{name}" (the source's name without extension), "{n}"
    // (the number, zero-padded to the width of the last one), "{date}" (the
    // date as yyyy-MM-dd) and "{ext}" replaced in that order, "/" and ":"
    // turned into "-", then "." and the source's extension when it has one.
    // A name longer than maxNameBytes is shortened, the source's name first,
    // so it never leaves the folder nor exceeds the file system's limit.
    static QString copyName(const QString &pattern,
                            const QUrl &source,
                            qint64 index,
                            qint64 count,
                            qint64 start,
                            const QDateTime &date);

    // The "start" option: a decimal number, the whole text (no leading
    // white space), truncated toward zero; 1 when it is no such number or
    // does not fit, with `count` copies, in 64 bits.
    static qint64 startNumber(const QString &text, qint64 count);
};

} // namespace ostrel::files
