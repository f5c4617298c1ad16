/*
 * Turns a finished run into the two texts of the done card. The title depends on the number of
 * outputs, and the detail on whether the result brings its own note.
 */
#include "runsummary.h"

#include "localisation/l10n.h"
#include "foundation/localpath.h"

#include <QDir>

namespace ostrel::run {

using localisation::L10n;

QString abbreviatedHomePath(const QString &path)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == u"/") {
        return path;
    }
    if (path == home) {
        return QStringLiteral("~");
    }
    // The added slash keeps siblings out: with home "/home/me", the path "/home/media/x" stays
    // whole.
    if (path.startsWith(home + u'/')) {
        return u'~' + path.mid(home.size());
    }
    return path;
}

DoneSummary DoneSummary::of(const actions::FileAction &action, const actions::ActionResult &result)
{
    DoneSummary summary;
    const qsizetype count = result.outputs.size();
    if (count == 1) {
        const QString path = foundation::LocalPath::ofUrl(result.outputs.first());
        const QString name = path.isEmpty() ? result.outputs.first().fileName() : path.mid(path.lastIndexOf(u'/') + 1);
        summary.title = L10n::text(u"toast.savedFile", L10n::outsideName(foundation::LocalPath::display(name)));
    } else if (count > 1) {
        summary.title = L10n::plural(u"toast.saved", count);
    } else {
        summary.title = action.title();
    }
    if (result.noteKey) {
        localisation::FormatArgs args;
        for (const QString &arg : result.noteArgs) {
            args.append(arg);
        }
        summary.detail = L10n::lookup(*result.noteKey, args);
    } else if (count > 0) {
        // The folder is what precedes the last slash: "/tmp/a.png" gives "/tmp". The minimum
        // length of one keeps "/" for "/a.png", where the cut would otherwise leave an empty text.
        const QString path = foundation::LocalPath::ofUrl(result.outputs.first());
        summary.detail = L10n::shown(
            foundation::LocalPath::display(abbreviatedHomePath(path.left(std::max<qsizetype>(1, path.lastIndexOf(u'/'))))));
    }
    return summary;
}

} // namespace ostrel::run
