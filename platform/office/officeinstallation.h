#pragma once

#include <QString>

namespace ostrel::office {

// Where the office suite lives and how our private profiles are prepared. The
// profiles are ours alone (never the user's own office settings): one for the
// worker, one for the command line, each in the user's cache folder.
class OfficeInstallation final {
public:
    OfficeInstallation() = delete;

    // The office's program folder (Debian's layout).
    static QString programFolder();
    // The office's command-line program inside the program folder.
    static QString commandLineProgram();
    // True when the command-line program exists: conversions through the
    // worker or the command line are possible.
    static bool isInstalled();

    // "<cache>/OstrelTools/<name>".
    static QString profileFolder(const QString &name);
    // The file URL the office expects for a profile folder.
    static QString profileUrl(const QString &folder);

    // Creates the profile folder (mode 0700) when missing and makes sure its
    // settings hold: macros never run, linked content is never updated, every
    // remote fetch goes to a proxy that cannot be reached, no lock files beside
    // the sources, no recovery copies. Also records the installed version as
    // the last one used, which spares the office its slow first-start work.
    // Returns false when the settings file cannot be written.
    static bool prepareProfile(const QString &folder, const QString &programFolder);
};

} // namespace ostrel::office
