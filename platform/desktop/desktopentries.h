#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace ostrel::desktop {

// One application as its desktop entry describes it.
struct DesktopApplication {
    QString id;   // the entry's file name under its applications folder ("org.gnome.eog.desktop")
    QString name; // in the interface language when the entry has it
    QString icon;
    QString exec;
    QString path; // the entry file
    QStringList mimeTypes;

    bool operator==(const DesktopApplication &) const = default;
};

// The applications installed for the user, read from their desktop entries
// (the freedesktop.org desktop entry format), and the command lines that open
// files with them. Reading touches the disk: call it off the UI thread.
class DesktopEntries final {
public:
    DesktopEntries() = delete;

    // $XDG_DATA_HOME/applications, then "applications" in each of
    // $XDG_DATA_DIRS (by default /usr/local/share and /usr/share).
    static QStringList applicationFolders();

    // One entry: nothing unless it is an application that is neither hidden
    // nor kept out of menus, has an Exec line that takes files, and whose
    // TryExec program (if any) is installed. `language` picks "Name[ar]".
    static std::optional<DesktopApplication> read(const QString &path, const QString &id, QStringView language);

    // Every application of the folders; an id found in an earlier folder
    // hides the same id in later ones.
    static QList<DesktopApplication> applications(const QStringList &folders, QStringView language);

    // The applications that open every one of `mimeTypes`, directly or
    // through a type it derives from, sorted by name.
    static QList<DesktopApplication>
    applicationsFor(const QStringList &mimeTypes, QStringView language, const QStringList &folders = applicationFolders());

    // The Exec line split into a program and its arguments by the entry
    // format's quoting rules; nothing for an unterminated quote or an empty line.
    static std::optional<QStringList> splitExec(const QString &exec);

    // What to start to open `files` with `app`: one command line (program
    // first) when the line takes a list (%F, %U), one per file when it takes
    // one (%f, %u). Empty when the Exec line cannot be read.
    static QList<QStringList> commandLines(const DesktopApplication &app, const QList<QUrl> &files);
};

} // namespace ostrel::desktop
