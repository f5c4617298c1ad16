#include "runsummary.h"

#include "localisation/l10n.h"

#include <QDir>
#include <QFileInfo>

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
        summary.title = L10n::text(u"toast.savedFile", result.outputs.first().fileName());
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
        summary.detail = L10n::shown(abbreviatedHomePath(QFileInfo(result.outputs.first().toLocalFile()).absolutePath()));
    }
    return summary;
}

} // namespace ostrel::run
