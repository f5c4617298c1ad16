/*
 * Turns launch at login on and off by writing or deleting one desktop entry file, and reads that
 * file back to tell the current state. Writing builds the text from the program and display name,
 * escaping both for the format; reading looks only at the keys that switch an entry off. No state
 * is kept beyond the names and folder given at construction, so changes made by other programs are
 * seen on the next call.
 */
#include "xdgautostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace ostrel::desktop {
namespace {

// The characters that force the Exec argument into double quotes; only four of them also need a
// backslash there.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// Without this a line break in the display name would end the Name line and start a new key.
QString escapeString(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

XdgAutostart::XdgAutostart(QString program, QString displayName, QString autostartFolder)
    : m_program(std::move(program))
    , m_displayName(std::move(displayName))
    , m_folder(std::move(autostartFolder))
{
}

QString XdgAutostart::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString XdgAutostart::entryPath() const
{
    return QDir(m_folder).filePath(fileName.toString());
}

// Escapes in three layers whose order matters: shell-like quoting, then '%', then the string
// escapes. For /opt/a$b the first gives "/opt/a\$b" in quotes, and the last doubles the backslash
// to "/opt/a\\$b". An empty program becomes a pair of quotes.
QString XdgAutostart::execArgument(const QString &program)
{
    bool quote = program.isEmpty();
    QString quoted;
    for (QChar c : program) {
        if (isReserved(c)) {
            quote = true;
        }
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    QString argument = quote ? QString(u'"' + quoted + u'"') : program;
    // '%' starts a field code in Exec, quoted or not, so 50% is written 50%%.
    argument.replace(u'%', QStringLiteral("%%"));
    // The Exec value is itself a string value, whose backslashes are escaped.
    return escapeString(argument);
}

QString XdgAutostart::entryText() const
{
    // Both values go in through one arg() call, so a "%2" inside the display name is not taken for
    // a placeholder.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Icon=ostreltools\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(escapeString(m_displayName), execArgument(m_program));
}

bool XdgAutostart::entryIsActive(const QString &text)
{
    bool inMainGroup = false;
    const QStringList lines = text.split(u'\n');
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        // Keys count only inside the main group; a Hidden key under an action's group, for
        // example, is skipped.
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == u"Hidden" && value == u"true") {
            return false;
        }
        if (key == u"X-GNOME-Autostart-enabled" && value == u"false") {
            return false;
        }
    }
    // An entry is on unless a key says otherwise, so one with neither key counts as active.
    return true;
}

bool XdgAutostart::isEnabled() const
{
    QFile file(entryPath());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return entryIsActive(QString::fromUtf8(file.readAll()));
}

std::optional<QString> XdgAutostart::setEnabled(bool enabled)
{
    const QString path = entryPath();
    if (!enabled) {
        QFile file(path);
        // An entry that is already absent counts as success, so switching off twice is no error.
        if (!file.exists() || file.remove()) {
            return std::nullopt;
        }
        return file.errorString();
    }
    if (!QDir().mkpath(m_folder)) {
        return QStringLiteral("cannot create the folder %1").arg(m_folder);
    }
    // Writes to a temporary file that replaces the entry only on commit(), so a failure leaves the
    // old entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    // A failed write is not lost: commit() then returns false and the error is reported below.
    file.write(entryText().toUtf8());
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

} // namespace ostrel::desktop
