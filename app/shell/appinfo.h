#pragma once

#include <QString>

#include <optional>

namespace ostrel::shell {

// What the build says about the application. A field the build leaves empty is
// missing.
struct BundleInfo {
    std::optional<QString> displayName;
    std::optional<QString> name;
    std::optional<QString> shortVersion;
    std::optional<QString> version;

    // This build's values, from CMake.
    static BundleInfo main();
};

// The application's id on the desktop: the name of its desktop entry, and
// the stem of the names it files things under (keyring items).
inline constexpr QStringView applicationId = u"ostreltools";

// The folder of the application's own files: "OstrelTools" in the user's XDG
// data folder, made (with missing parents) when it does not exist. A failure
// to make it is ignored: callers fail, if at all, when they write into it.
QString appSupportDirectory();
// The same rule under another data folder (tests).
QString appSupportDirectory(const QString &dataFolder);

// The display name, else the name, else "Ostrel Tools".
QString appDisplayName(const BundleInfo &bundle = BundleInfo::main());
// The short version, else "0".
QString appShortVersion(const BundleInfo &bundle = BundleInfo::main());
// The short version (else "0"), " (", the build version (else "0"), ")".
QString appVersionWithBuild(const BundleInfo &bundle = BundleInfo::main());
// appVersionWithBuild as a line of the interface shows it: in Arabic the
// version is one left-to-right run and the build follows it in the line's
// reading order, inside the line's own parentheses; else unchanged.
QString appVersionWithBuildShown(const BundleInfo &bundle = BundleInfo::main());

} // namespace ostrel::shell
