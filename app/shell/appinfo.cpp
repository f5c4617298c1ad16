/*
 * Turns the values compiled into the build into the names, version texts and data folder that the
 * application shows and uses. Empty build values become missing ones in BundleInfo::main, and the
 * functions below it put a fallback in their place.
 */
#include "appinfo.h"

#include "localisation/l10n.h"

#include <QDir>
#include <QStandardPaths>

namespace ostrel::shell {
namespace {

std::optional<QString> nonEmpty(const char *value)
{
    const QString text = QString::fromUtf8(value);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

BundleInfo BundleInfo::main()
{
    return BundleInfo { nonEmpty(OSTREL_DISPLAY_NAME),
                        nonEmpty(OSTREL_BUNDLE_NAME),
                        nonEmpty(OSTREL_VERSION),
                        nonEmpty(OSTREL_BUILD_NUMBER) };
}

QString appSupportDirectory()
{
    return appSupportDirectory(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString appSupportDirectory(const QString &dataFolder)
{
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("OstrelTools"));
    // Succeeds when the folder already exists, so repeated calls are harmless.
    QDir().mkpath(folder);
    return folder;
}

QString appDisplayName(const BundleInfo &bundle)
{
    // Only a missing field falls through; an empty string in a hand-made BundleInfo is returned as
    // it is.
    return bundle.displayName.value_or(bundle.name.value_or(QStringLiteral("Ostrel Tools")));
}

QString appShortVersion(const BundleInfo &bundle)
{
    return bundle.shortVersion.value_or(QStringLiteral("0"));
}

QString appVersionWithBuild(const BundleInfo &bundle)
{
    // Short version 1.2 with build 34 gives "1.2 (34)"; with both missing it gives "0 (0)".
    return appShortVersion(bundle) + QStringLiteral(" (") + bundle.version.value_or(QStringLiteral("0"))
        + QStringLiteral(")");
}

QString appVersionWithBuildShown(const BundleInfo &bundle)
{
    using localisation::L10n;
    if (L10n::languageCode() != u"ar") {
        return appVersionWithBuild(bundle);
    }
    // A right-to-left island (it starts with a right-to-left mark) holding
    // the version's own left-to-right one.
    const QString build = bundle.version.value_or(QStringLiteral("0"));
    // Version and build are wrapped separately, so each keeps its own direction inside the outer
    // island.
    return L10n::island(QChar(0x200F) + L10n::island(appShortVersion(bundle)) + u" (" + L10n::island(build) + u')');
}

} // namespace ostrel::shell
