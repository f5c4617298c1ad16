/*
 * Finds the desktop entries that can open given files and turns their Exec lines into argument
 * lists ready to start. Reading goes from folders to entry files to a filtered application list,
 * which is then matched by MIME type and sorted. The Exec line is kept as text in the application
 * and split twice: once while reading, to refuse entries that cannot be parsed or take no files,
 * and again when command lines are built. Nothing is cached, so each query reads the disk anew.
 * Unreadable or unsuitable entries are skipped silently.
 */
#include "desktopentries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>

namespace ostrel::desktop {
namespace {

// The key-file level of escapes: \s \n \t \r \\. Any other backslash stays
// for the Exec quoting rules.
QString unescapeValue(QStringView value)
{
    // This runs before splitExec, so backslashes in an Exec line pass two levels: four in the file
    // become two here, and inside double quotes splitExec turns those two into one. A lone
    // backslash at the end of the value is kept.
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[i + 1];
        switch (next.unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'\\':
            out += u'\\';
            break;
        default:
            out += c;
            out += next;
            break;
        }
        ++i;
    }
    return out;
}

// The keys of the [Desktop Entry] group.
QHash<QString, QString> readGroup(const QString &path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An empty result has no Type, so read() refuses a file that cannot be opened.
        return keys;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    bool inGroup = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            // The next group header ends the reading, so the Name and Exec of a later group, such
            // as an action's, cannot replace the application's own.
            if (inGroup) {
                break;
            }
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inGroup) {
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        // The first of duplicate keys wins. Localized keys are stored whole, brackets included, so
        // "Name[ar]" and "Name" are separate entries.
        if (!keys.contains(key)) {
            keys.insert(key, unescapeValue(QStringView(line).mid(eq + 1).trimmed()));
        }
    }
    return keys;
}

bool isTrue(const QString &value)
{
    return value == u"true";
}

const QStringList fileCodes { QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"), QStringLiteral("%U") };

bool takesFiles(const QStringList &arguments)
{
    // Looks inside each argument, so "--file=%f" counts as well as a bare "%f".
    return std::any_of(arguments.begin(), arguments.end(), [](const QString &argument) {
        return std::any_of(fileCodes.begin(), fileCodes.end(), [&](const QString &code) { return argument.contains(code); });
    });
}

bool programInstalled(const QString &program)
{
    // A name with a slash is checked as a path; a bare name is searched for in the executable
    // path.
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Expands the codes of one argument for one file (`single`) or all of them.
QStringList expand(const QString &argument, const DesktopApplication &app, const QList<QUrl> &files, const QUrl *single)
{
    const auto local = [](const QUrl &url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); };
    const auto encoded = [](const QUrl &url) { return QString::fromUtf8(url.toEncoded()); };
    // Only here can one argument become several: with two files, "%F" yields two local paths and
    // "%U" two encoded URIs. With no files it yields no argument at all.
    if (argument == u"%F" || argument == u"%U") {
        QStringList list;
        for (const QUrl &file : files) {
            list.append(argument == u"%F" ? local(file) : encoded(file));
        }
        return list;
    }
    // The icon needs an option and a value as two arguments, or neither when the entry names no
    // icon.
    if (argument == u"%i") {
        return app.icon.isEmpty() ? QStringList() : QStringList { QStringLiteral("--icon"), app.icon };
    }
    QString out;
    bool dropped = false;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        // A percent sign at the very end has no code after it and stays as text. Otherwise the
        // code character is consumed too, so "50%%" gives "50%".
        if (argument[i] != u'%' || i + 1 == argument.size()) {
            out += argument[i];
            continue;
        }
        const QChar code = argument[++i];
        switch (code.unicode()) {
        case u'%':
            out += u'%';
            break;
        case u'f':
            out += single ? local(*single) : QString();
            break;
        case u'u':
            out += single ? encoded(*single) : QString();
            break;
        case u'c':
            out += app.name;
            break;
        case u'k':
            out += app.path;
            break;
        default:
            // Deprecated and unknown codes are removed; a list code inside
            // an argument cannot be expanded there.
            dropped = true;
            break;
        }
    }
    // An argument that held only codes and came out empty is left out, so the program is not
    // handed an empty file name. A deliberately empty quoted argument has no code and is kept, and
    // "--file=%f" without a file still gives "--file=".
    if (out.isEmpty() && (dropped || argument.startsWith(u'%'))) {
        return {};
    }
    return { out };
}

} // namespace

QStringList DesktopEntries::applicationFolders()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) {
        home = QDir::homePath() + QStringLiteral("/.local/share");
    }
    // The user's folder comes first because applications() lets the earlier folder win an id.
    folders.append(home + QStringLiteral("/applications"));
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    // Empty parts are skipped; an empty one would otherwise add "/applications" at the root.
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        folders.append(dir + QStringLiteral("/applications"));
    }
    return folders;
}

std::optional<DesktopApplication> DesktopEntries::read(const QString &path, const QString &id, QStringView language)
{
    const QHash<QString, QString> keys = readGroup(path);
    if (keys.value(QStringLiteral("Type")) != u"Application" || isTrue(keys.value(QStringLiteral("Hidden")))
        || isTrue(keys.value(QStringLiteral("NoDisplay")))) {
        return std::nullopt;
    }
    const QString exec = keys.value(QStringLiteral("Exec"));
    const auto arguments = splitExec(exec);
    // Checked here so that listed applications have an Exec line commandLines() can split.
    if (!arguments || !takesFiles(*arguments)) {
        return std::nullopt;
    }
    const QString tryExec = keys.value(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && !programInstalled(tryExec)) {
        return std::nullopt;
    }
    DesktopApplication app;
    app.id = id;
    app.path = path;
    app.exec = exec;
    app.icon = keys.value(QStringLiteral("Icon"));
    // The plain Name is used when the entry has no key for exactly this language string.
    app.name = keys.value(QStringLiteral("Name[") + language + u']', keys.value(QStringLiteral("Name")));
    if (app.name.isEmpty()) {
        return std::nullopt;
    }
    app.mimeTypes = keys.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    return app;
}

QList<DesktopApplication> DesktopEntries::applications(const QStringList &folders, QStringView language)
{
    QList<DesktopApplication> apps;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        const QDir root(folder);
        QDirIterator it(folder, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Subfolders become part of the id: kde/viewer.desktop under the folder gives
            // "kde-viewer.desktop".
            const QString id = root.relativeFilePath(path).replace(u'/', u'-');
            if (seen.contains(id)) {
                continue;
            }
            // An id is taken by its first folder, even when that entry hides it.
            seen.insert(id);
            if (auto app = read(path, id, language)) {
                apps.append(std::move(*app));
            }
        }
    }
    return apps;
}

QList<DesktopApplication>
DesktopEntries::applicationsFor(const QStringList &mimeTypes, QStringView language, const QStringList &folders)
{
    const QMimeDatabase database;
    QList<QMimeType> types;
    for (const QString &name : mimeTypes) {
        types.append(database.mimeTypeForName(name));
    }
    QList<DesktopApplication> matching;
    for (DesktopApplication &app : applications(folders, language)) {
        // The emptiness check matters because all_of is true for an empty list, which would match
        // every application. A type name unknown to the database is invalid and makes every
        // application fail. Inheritance lets an editor that lists only text/plain open text/x-csrc
        // too.
        const bool opensAll = !types.isEmpty() && std::all_of(types.begin(), types.end(), [&](const QMimeType &type) {
            return std::any_of(app.mimeTypes.begin(), app.mimeTypes.end(), [&](const QString &handled) {
                return type.isValid() ? type.inherits(handled) : false;
            });
        });
        if (opensAll) {
            matching.append(std::move(app));
        }
    }
    // The sort is stable, so applications whose names compare equal keep their folder order.
    std::stable_sort(matching.begin(), matching.end(), [](const DesktopApplication &a, const DesktopApplication &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return matching;
}

std::optional<QStringList> DesktopEntries::splitExec(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
            continue;
        }
        // Set before the quote is looked at, so a pair of empty quotes still counts as an
        // argument. Quotes may also sit mid-argument: a"b c"d becomes the single argument "ab cd".
        inArgument = true;
        if (c == u'"') {
            quoted = true;
        } else {
            current += c;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    if (inArgument) {
        arguments.append(current);
    }
    if (arguments.isEmpty()) {
        return std::nullopt;
    }
    return arguments;
}

QList<QStringList> DesktopEntries::commandLines(const DesktopApplication &app, const QList<QUrl> &files)
{
    const auto arguments = splitExec(app.exec);
    if (!arguments) {
        return {};
    }
    // With files a and b, "view %F" gives one line, view a b, while "view %f" gives two, view a
    // and view b.
    const bool takesList = arguments->contains(QStringLiteral("%F")) || arguments->contains(QStringLiteral("%U"));
    const auto build = [&](const QUrl *single) {
        QStringList line;
        for (const QString &argument : *arguments) {
            line.append(expand(argument, app, files, single));
        }
        return line;
    };
    QList<QStringList> lines;
    if (takesList || files.isEmpty()) {
        // A single-file code beside a list code gets the first file. Without files the null
        // pointer makes "%f" vanish, so the program starts with no file.
        lines.append(build(files.isEmpty() ? nullptr : &files.first()));
    } else {
        for (const QUrl &file : files) {
            lines.append(build(&file));
        }
    }
    // A line can end up empty when every argument expands to nothing, such as a lone "%F" without
    // files; there would be no program to start.
    lines.removeIf([](const QStringList &line) { return line.isEmpty(); });
    return lines;
}

} // namespace ostrel::desktop
