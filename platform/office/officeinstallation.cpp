/*
 * Finds the office under a fixed folder and writes the settings a private profile needs before the
 * office starts on it. Each entry of a table becomes one line of XML, which is looked up in the
 * profile's settings file. When every line is there, nothing is written. Otherwise the file is
 * rebuilt from the office's own items plus ours and replaced as a whole. prepareProfile() takes
 * the plain path of the profile, while the office gets the URL that profileUrl() makes from it.
 */
#include "officeinstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>

namespace ostrel::office {
namespace {

// One value to fix in the profile. The strings go into the XML without escaping, so an entry must
// not contain markup characters or quotes.
struct Setting {
    const char *path;
    const char *name;
    const char *value;
};

// The settings every profile of ours carries.
constexpr Setting kSettings[] = {
    { "/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "3" },
    { "/org.openoffice.Office.Common/Security/Scripting", "DisableMacrosExecution", "true" },
    { "/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "true" },
    { "/org.openoffice.Office.Common/Misc", "FirstRun", "false" },
    // No lock files at all: the office would otherwise write ".~lock.<name>#"
    // beside the user's document while it reads it (and leave it there if
    // it is killed), whatever the two settings after this one say.
    { "/org.openoffice.Office.Common/Misc", "UseLocking", "false" },
    { "/org.openoffice.Office.Common/Misc", "UseDocumentOOoLockFile", "false" },
    { "/org.openoffice.Office.Common/Misc", "UseDocumentSystemFileLocking", "false" },
    { "/org.openoffice.Office.Recovery/AutoSave", "Enabled", "false" },
    { "/org.openoffice.Office.Recovery/RecoveryInfo", "Enabled", "false" },
    // 0: links in documents are never updated.
    { "/org.openoffice.Office.Writer/Content/Update", "Link", "0" },
    // A manual proxy on a port nothing listens on, for every host.
    { "/org.openoffice.Inet/Settings", "ooInetProxyType", "1" },
    { "/org.openoffice.Inet/Settings", "ooInetHTTPProxyName", "127.0.0.1" },
    { "/org.openoffice.Inet/Settings", "ooInetHTTPProxyPort", "1" },
    { "/org.openoffice.Inet/Settings", "ooInetHTTPSProxyName", "127.0.0.1" },
    { "/org.openoffice.Inet/Settings", "ooInetHTTPSProxyPort", "1" },
    { "/org.openoffice.Inet/Settings", "ooInetFTPProxyName", "127.0.0.1" },
    { "/org.openoffice.Inet/Settings", "ooInetFTPProxyPort", "1" },
    { "/org.openoffice.Inet/Settings", "ooInetNoProxy", "" },
};

const char kHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                       "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
const char kFooter[] = "</oor:items>\n";

// The start of an item up to the closing quote of its name, used both to write and to recognise
// it. The value is left out, so an item matches whatever its value, and the quote keeps a name
// from matching a longer one that begins with it.
QByteArray itemPrefix(const char *path, const char *name)
{
    return QByteArray("<item oor:path=\"") + path + "\"><prop oor:name=\"" + name + "\"";
}

QByteArray item(const char *path, const char *name, const QByteArray &value)
{
    return itemPrefix(path, name) + " oor:op=\"fuse\"><value>" + value + "</value></prop></item>";
}

// The version the installation announces, e.g. "7.4"; empty when unknown.
QByteArray installedVersion(const QString &programFolder)
{
    // With the default folder this leads to /usr/lib/libreoffice/share/registry/main.xcd.
    QFile file(QDir(programFolder).filePath(QStringLiteral("../share/registry/main.xcd")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression pattern(QStringLiteral(R"(oor:name="ooSetupVersion">\s*<value>([0-9.]+)</value>)"));
    const auto match = pattern.match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1).toUtf8() : QByteArray();
}

} // namespace

QString OfficeInstallation::programFolder()
{
    return QStringLiteral("/usr/lib/libreoffice/program");
}

QString OfficeInstallation::commandLineProgram()
{
    return programFolder() + QStringLiteral("/soffice");
}

bool OfficeInstallation::isInstalled()
{
    const QFileInfo program(commandLineProgram());
    return program.exists() && program.isExecutable();
}

QString OfficeInstallation::profileFolder(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/OstrelTools/")
        + name;
}

QString OfficeInstallation::profileUrl(const QString &folder)
{
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

bool OfficeInstallation::prepareProfile(const QString &folder, const QString &programFolder)
{
    const QString userFolder = folder + QStringLiteral("/user");
    // mkpath() also succeeds when the folder exists, so later calls pass.
    if (!QDir().mkpath(userFolder)) {
        return false;
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    QList<QByteArray> wanted;
    for (const Setting &setting : kSettings) {
        wanted.append(item(setting.path, setting.name, setting.value));
    }
    const QByteArray version = installedVersion(programFolder);
    // An unknown version only leaves this item out; the profile can still be prepared.
    if (!version.isEmpty()) {
        wanted.append(item("/org.openoffice.Setup/Product", "ooSetupLastVersion", version));
    }

    const QString path = userFolder + QStringLiteral("/registrymodifications.xcu");
    QByteArray current;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            current = file.readAll();
        }
    }
    // The office writes one item per line; keep its own items, replace ours.
    QList<QByteArray> lines = current.split('\n');
    bool complete = !current.isEmpty();
    for (const QByteArray &line : std::as_const(wanted)) {
        // The whole line must match, value included: a MacroSecurityLevel of 2 in the file differs
        // from our line with 3 and leads to a rewrite. The order of the lines does not matter.
        if (!lines.contains(line)) {
            complete = false;
        }
    }
    if (complete) {
        return true;
    }
    QByteArray kept;
    for (const QByteArray &line : std::as_const(lines)) {
        const QByteArray trimmed = line.trimmed();
        // Drops the old header, footer and blank lines, as a new header and footer are added
        // below.
        if (!trimmed.startsWith("<item ")) {
            continue;
        }
        bool ours = false;
        for (const Setting &setting : kSettings) {
            ours = ours || trimmed.startsWith(itemPrefix(setting.path, setting.name));
        }
        // The version item is not in the table, so it needs its own test. After an update from 7.3
        // to 7.4 the old item goes here and the new one is added below.
        ours = ours || trimmed.startsWith(itemPrefix("/org.openoffice.Setup/Product", "ooSetupLastVersion"));
        if (!ours) {
            kept += trimmed + '\n';
        }
    }
    QByteArray text = kHeader + kept;
    for (const QByteArray &line : std::as_const(wanted)) {
        text += line + '\n';
    }
    text += kFooter;
    // QSaveFile writes to a temporary file and renames it in commit(), so a failure leaves the
    // previous settings whole. A failed write() makes commit() return false, which is why its
    // result is not tested.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    out.write(text);
    return out.commit();
}

} // namespace ostrel::office
