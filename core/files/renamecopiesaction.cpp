/*
 * Copies a set of files into one new folder under names computed from a pattern. run() settles the
 * pattern and the first number, picks the folder, then asks copyName() for each name and copies
 * each source into a staged folder. startNumber() guards copyName(): it returns a start whose last
 * number fits in 64 bits, so the sum in copyName() does not overflow. Both depend only on their
 * arguments, and lengths are limited in bytes on disk, not in UTF-16 units.
 */
#include "renamecopiesaction.h"

#include "fileio.h"
#include "filenames.h"

#include "actions/actionerror.h"
#include "localisation/l10n.h"
#include "foundation/localpath.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace ostrel::files {

using actions::ActionError;
using actions::ActionResult;
using actions::FileKind;
using actions::OptionField;

namespace {

const QString &defaultPattern()
{
    static const QString pattern = QStringLiteral("{name}-{n}");
    return pattern;
}

// The bytes of a name on disk (LocalPath: a byte that is not UTF-8 is one).
qsizetype utf8Size(const QString &text)
{
    return foundation::LocalPath::bytes(text).size();
}

// `text` cut to at most `bytes` UTF-8 bytes, never inside a surrogate pair.
QString cutToBytes(const QString &text, qsizetype bytes)
{
    if (bytes <= 0) {
        return {};
    }
    qsizetype size = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype step = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype add = utf8Size(text.mid(i, step));
        // Stops before the character that would not fit: "aéb" cut to 2 bytes is "a", since "é"
        // takes 2 more and would make 3.
        if (size + add > bytes) {
            break;
        }
        size += add;
        i += step;
    }
    return text.left(i);
}

} // namespace

RenameCopiesAction::RenameCopiesAction(actions::ActionDeclaration declaration)
    : DeclaredAction(std::move(declaration))
{
}

actions::ActionInteraction RenameCopiesAction::interaction() const
{
    return actions::ActionInteraction::options({
        OptionField(QStringLiteral("pattern"),
                    QStringLiteral("tool.rename.pattern"),
                    OptionField::text(QStringLiteral("tool.rename.placeholder")),
                    defaultPattern()),
        OptionField(QStringLiteral("start"),
                    QStringLiteral("tool.rename.start"),
                    OptionField::number(0, 99999, 1),
                    QStringLiteral("1")),
    });
}

bool RenameCopiesAction::accepts(const actions::ActionInput &input) const
{
    return input.count() >= 2 && !input.kindSet().contains(FileKind::folder);
}

QString RenameCopiesAction::copyName(const QString &pattern,
                                     const QUrl &source,
                                     qint64 index,
                                     qint64 count,
                                     qint64 start,
                                     const QDateTime &date)
{
    const QString fileName = FileNames::fileName(foundation::LocalPath::ofUrl(source));
    const QString stem = FileNames::baseName(fileName);
    const QString extension = FileNames::extension(fileName);

    // The last number sets the width: start 8 and count 5 end at 12, so the width is 2 and the
    // first copy gets "08". A number already longer than the width is not cut.
    const qint64 last = start + count - 1;
    const auto width = static_cast<int>(QString::number(last).size());
    const QString number = QString::number(start + index).rightJustified(width, u'0');
    const QString day = QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd"));

    QString shape = pattern.isEmpty() ? defaultPattern() : pattern;
    if (!shape.contains(QStringLiteral("{n}"))) {
        shape += QStringLiteral("-{n}");
    }
    const QString tail = extension.isEmpty() ? QString() : QString(u'.' + extension);
    const auto base = [&](const QString &nameText) {
        QString name = shape;
        name.replace(QStringLiteral("{name}"), nameText);
        name.replace(QStringLiteral("{n}"), number);
        name.replace(QStringLiteral("{date}"), day);
        name.replace(QStringLiteral("{ext}"), extension);
        // These two come last so that a "/" or ":" brought in by the pattern or the source's name
        // is turned as well: "a/b" becomes "a-b", one path component.
        name.replace(u'/', u'-');
        name.replace(u':', u'-');
        return name;
    };

    QString name = base(stem);
    if (utf8Size(name + tail) <= maxNameBytes) {
        return name + tail;
    }
    // Too long for the file system: the source's own name gives way first,
    // keeping the number and the rest of the pattern...
    if (shape.contains(QStringLiteral("{name}"))) {
        // Binary search over prefixes of the stem, counted in UTF-16 units, for a long one whose
        // full name fits. `low` is the best length found so far; its first value, 0, is not tried
        // in the loop, hence the check after it.
        qsizetype low = 0;
        qsizetype high = stem.size();
        while (low < high) {
            // Rounded up so that `low = mid` makes progress: 4 and 5 give 5, where rounding down
            // would give 4 again and never end.
            const qsizetype mid = (low + high + 1) / 2;
            if (utf8Size(base(cutToBytes(stem, utf8Size(stem.left(mid)))) + tail) <= maxNameBytes) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        name = base(cutToBytes(stem, utf8Size(stem.left(low))));
        if (utf8Size(name + tail) <= maxNameBytes) {
            return name + tail;
        }
    }
    // ...then the end of the name, and, for an outsized extension, that too.
    const qsizetype tailBytes = std::min(utf8Size(tail), maxNameBytes / 2);
    const QString keptTail = tailBytes == utf8Size(tail) ? tail : cutToBytes(tail, tailBytes);
    return cutToBytes(name, maxNameBytes - utf8Size(keptTail)) + keptTail;
}

qint64 RenameCopiesAction::startNumber(const QString &text, qint64 count)
{
    // "12.9" ends as 12, "-0.5" as 0 and "1e3" as 1000; "12 files" does not match and gives 1.
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (!decimal.match(text).hasMatch()) {
        return 1;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // 2^63 is the first double past the 64-bit range.
    constexpr double limit = 9223372036854775808.0;
    // Checked before the cast, because converting a double outside the integer's range is
    // undefined. -2^63 itself fits, so the lower test is strict.
    if (!ok || !std::isfinite(value) || std::trunc(value) >= limit || std::trunc(value) < -limit) {
        return 1;
    }
    const auto start = static_cast<qint64>(std::trunc(value));
    // The last number is start + count - 1. From 2^63 - 1024, 1024 copies end exactly at the
    // maximum; one copy more would overflow, so the start falls back to 1.
    if (count > 0 && start > std::numeric_limits<qint64>::max() - (count - 1)) {
        return 1;
    }
    return start;
}

ActionResult RenameCopiesAction::run(const actions::ActionInput &input,
                                     const actions::ActionOptions &options,
                                     const actions::ActionContext &context) const
{
    const QList<QUrl> &urls = input.urls();
    const qint64 n = urls.size();
    const QString pattern = options.value(QStringLiteral("pattern"), defaultPattern());
    const qint64 start = startNumber(options.value(QStringLiteral("start"), QStringLiteral("1")), n);

    // A NUL cannot be part of a file name; such a pattern is refused before
    // anything is made.
    if (pattern.contains(QChar(u'\0'))) {
        // copyName() touches no file, so the first copy's name can be built just for the message,
        // where the NUL becomes a visible character.
        QString shown = copyName(pattern, urls.first(), 0, n, start, QDateTime::currentDateTime());
        shown.replace(QChar(u'\0'), QChar::ReplacementCharacter);
        throw ActionError::cannotWrite(shown);
    }

    const QUrl folder = context.planner.uniqueURL(
        context.planner.folder(urls.first()), localisation::L10n::fileNameText(u"tool.rename.folder"), QString());
    // The folder appears whole, with every copy in it, or not at all.
    ActionResult result;
    result.outputs.append(actions::writeOrRemoveFolder(folder, [&](const QString &staged) {
        // `copies` is the staged folder handed in, not `folder`: the outputs are named and written
        // there.
        const QUrl copies = foundation::LocalPath::url(staged);
        for (qint64 i = 0; i < n; ++i) {
            const QUrl &source = urls[i];
            const QString name = copyName(pattern, source, i, n, start, QDateTime::currentDateTime());
            const QUrl output
                = context.planner.uniqueURL(copies, FileNames::baseName(name), FileNames::extension(name));
            actions::writeOrRemoveOutput(output,
                                         [&](const QString &path) { FileIO::copyFile(foundation::LocalPath::ofUrl(source), path); });
            context.reportProgress(static_cast<double>(i + 1) / static_cast<double>(n));
        }
    }));
    return result;
}

} // namespace ostrel::files
