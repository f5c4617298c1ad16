/*
 * Checks the way from desktop entry files to the command lines that open files with an
 * application. Exec lines are split into arguments, field codes are replaced by files and entry
 * data, and folders of entries are searched for applications that handle the given types. The
 * inputs are literals or entries written to a temporary folder, so installed applications do not
 * matter. The last test changes the process environment and puts it back at its end.
 */
#include "desktop/desktopentries.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ostrel::desktop::DesktopApplication;
using ostrel::desktop::DesktopEntries;

TEST(DesktopEntries, SplitsExecLinesByTheQuotingRules)
{
    struct Case {
        QString exec;
        // Empty when the line cannot be used, which covers an open quote and a line of blanks
        // alone.
        std::optional<QStringList> arguments;
    };
    // Runs of spaces separate arguments only outside quotes, and a backslash inside quotes yields
    // the character after it. A quoted empty string still counts: app "" %f gives three arguments.
    const QList<Case> cases {
        { u"eog %U"_s, QStringList { u"eog"_s, u"%U"_s } },
        { u"  gimp-2.10   %U  "_s, QStringList { u"gimp-2.10"_s, u"%U"_s } },
        { uR"("/opt/My App/run" --name "a \"quoted\" b" %f)"_s,
          QStringList { u"/opt/My App/run"_s, u"--name"_s, u"a \"quoted\" b"_s, u"%f"_s } },
        { uR"(sh -c "echo \$HOME \\ \`x\`")"_s, QStringList { u"sh"_s, u"-c"_s, u"echo $HOME \\ `x`"_s } },
        { uR"(app "" %f)"_s, QStringList { u"app"_s, u""_s, u"%f"_s } },
        { uR"(app "unterminated %f)"_s, std::nullopt },
        { u"   "_s, std::nullopt },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DesktopEntries::splitExec(c.exec), c.arguments) << c.exec.toStdString();
    }
}

TEST(DesktopEntries, ExpandsFieldCodesIntoCommandLines)
{
    // These three fields feed the codes %c, %i and %k below.
    DesktopApplication app;
    app.name = u"Viewer"_s;
    app.icon = u"viewer-icon"_s;
    app.path = u"/usr/share/applications/viewer.desktop"_s;
    const QList<QUrl> files { QUrl::fromLocalFile(u"/tmp/a b.png"_s), QUrl::fromLocalFile(u"/tmp/c.png"_s) };

    // %i becomes two arguments, --icon and the icon name, while %c is replaced inside its
    // argument. %F puts both files on one command line, one argument each.
    app.exec = u"viewer %i --title=%c %F"_s;
    EXPECT_EQ(DesktopEntries::commandLines(app, files),
              (QList<QStringList> { { u"viewer"_s, u"--icon"_s, u"viewer-icon"_s, u"--title=Viewer"_s, u"/tmp/a b.png"_s,
                                      u"/tmp/c.png"_s } }));
    // %U differs from %F in the form: encoded URLs in place of plain paths.
    app.exec = u"viewer %U"_s;
    EXPECT_EQ(DesktopEntries::commandLines(app, files),
              (QList<QStringList> { { u"viewer"_s, u"file:///tmp/a%20b.png"_s, u"file:///tmp/c.png"_s } }));
    // One file at a time: one command line each.
    app.exec = u"viewer --file=%f %d %k 100%%"_s;
    // A file name with a space stays inside the one argument that held %f. %d leaves no argument
    // behind, %k gives the path of the entry and %% a single percent sign.
    EXPECT_EQ(DesktopEntries::commandLines(app, files),
              (QList<QStringList> { { u"viewer"_s, u"--file=/tmp/a b.png"_s, app.path, u"100%"_s },
                                    { u"viewer"_s, u"--file=/tmp/c.png"_s, app.path, u"100%"_s } }));
    // An Exec line that cannot be split gives no command line at all, not one with the part that
    // was readable.
    app.exec = u"viewer \"unterminated"_s;
    EXPECT_TRUE(DesktopEntries::commandLines(app, files).isEmpty());
}

TEST(DesktopEntries, FindsTheApplicationsThatOpenEveryType)
{
    ostrel::test::TempDir dir;
    const auto entry = [&](const QString &path, const QByteArray &body) {
        // The action group at the end has a Name and an Exec of its own. If keys were read past
        // the main group, the applications would be called Other and run x.
        dir.write(path, "[Desktop Entry]\nType=Application\n" + body + "\n[Desktop Action new]\nName=Other\nExec=x\n");
    };
    // The escapes are the UTF-8 bytes of the Arabic name that the last check expects.
    entry(u"first/applications/viewer.desktop"_s,
          "Name=Viewer\nName[ar]=\xd8\xb9\xd8\xa7\xd8\xb1\xd8\xb6\nExec=viewer %U\nMimeType=image/png;image/jpeg;");
    entry(u"first/applications/texts.desktop"_s, "Name=Texts\nExec=texts %F\nMimeType=text/plain;");
    // Turns up in each result below, as any file counts as application/octet-stream.
    entry(u"first/applications/all.desktop"_s, "Name=Anything\nExec=anything %F\nMimeType=application/octet-stream;");
    // This entry and the next three all claim image/png, so each is kept out by one thing alone:
    // Hidden, NoDisplay, an Exec without a file code, or a TryExec program that does not exist.
    entry(u"first/applications/hidden.desktop"_s, "Name=Hidden\nHidden=true\nExec=hidden %f\nMimeType=image/png;");
    entry(u"first/applications/helper.desktop"_s, "Name=Helper\nNoDisplay=true\nExec=helper %f\nMimeType=image/png;");
    entry(u"first/applications/nofiles.desktop"_s, "Name=No files\nExec=nofiles\nMimeType=image/png;");
    entry(u"first/applications/missing.desktop"_s,
          "Name=Missing\nTryExec=/nonexistent/program\nExec=missing %f\nMimeType=image/png;");
    // The subfolder becomes part of the id, joined with a dash: kde/gallery.desktop is
    // kde-gallery.desktop.
    entry(u"first/applications/kde/gallery.desktop"_s, "Name=Gallery\nExec=gallery %f\nMimeType=image/png;");
    // The same id in a later folder is hidden by the first.
    entry(u"second/applications/viewer.desktop"_s, "Name=Old viewer\nExec=old %f\nMimeType=image/png;");
    entry(u"second/applications/paint.desktop"_s, "Name=Paint\nExec=paint %f\nMimeType=image/png;");
    // The order decides which entry wins when two share an id, but paint.desktop from the second
    // folder still counts.
    const QStringList folders { dir.filePath(u"first/applications"_s), dir.filePath(u"second/applications"_s) };

    const auto names = [](const QList<DesktopApplication> &apps) {
        QStringList list;
        for (const DesktopApplication &app : apps) {
            list.append(app.name);
        }
        return list;
    };
    // The result is ordered by name, not by folder. Viewer appears once and Old viewer not at all.
    const auto png = DesktopEntries::applicationsFor({ u"image/png"_s }, u"en", folders);
    EXPECT_EQ(names(png), (QStringList { u"Anything"_s, u"Gallery"_s, u"Paint"_s, u"Viewer"_s }));
    EXPECT_EQ(png.at(1).id, u"kde-gallery.desktop"_s);
    // A type is opened by an application of a type it derives from.
    EXPECT_EQ(names(DesktopEntries::applicationsFor({ u"text/x-csrc"_s }, u"en", folders)),
              (QStringList { u"Anything"_s, u"Texts"_s }));
    // Every type must be opened.
    EXPECT_EQ(names(DesktopEntries::applicationsFor({ u"image/png"_s, u"image/jpeg"_s }, u"en", folders)),
              (QStringList { u"Anything"_s, u"Viewer"_s }));
    // Viewer shows its Arabic name, while Anything has none and keeps the plain Name.
    EXPECT_EQ(names(DesktopEntries::applicationsFor({ u"image/jpeg"_s }, u"ar", folders)),
              (QStringList { u"Anything"_s, u"عارض"_s }));
}

TEST(DesktopEntries, FoldersFollowTheXdgVariables)
{
    // XDG_DATA_HOME is only read, to build the first expected folder; the test does not change it.
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", "/a:/b");
    EXPECT_EQ(DesktopEntries::applicationFolders(),
              (QStringList { QString::fromLocal8Bit(home) + u"/applications"_s, u"/a/applications"_s, u"/b/applications"_s }));
    // Without the variable the two standard folders take its place. mid(1) leaves out the home
    // folder, which was checked above.
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(DesktopEntries::applicationFolders().mid(1),
              (QStringList { u"/usr/local/share/applications"_s, u"/usr/share/applications"_s }));
    // If the variable was not set at the start, it is already unset again here. The EXPECT checks
    // above do not end the test when they fail, so this is reached either way.
    if (!dirs.isNull()) {
        qputenv("XDG_DATA_DIRS", dirs);
    }
}
