/*
 * Removes personal data from text in two passes: fixed patterns for URLs, addresses, paths, file
 * names and long numbers, then the names of this user and computer. The names come from the user
 * database, the machine settings and the host name; they are filtered into a token list that is
 * built once and then shared. The order inside scrub matters: patterns, names, whitespace, and the
 * length cut last. Lengths are counted in grapheme clusters, so a cut does not split a visible
 * character.
 */
#include "redact.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace ostrel::telemetry {
namespace {

struct Replacement {
    QRegularExpression pattern;
    QString with;
};

QRegularExpression unicodePattern(const QString &pattern)
{
    // Like the system's regular expressions: \s, \d and \b know Unicode.
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// In this order: a file URL goes whole before the other URL and path rules.
const QList<Replacement> &replacements()
{
    static const QList<Replacement> list {
        { unicodePattern(QStringLiteral(R"(file://\S+)")), QStringLiteral("<path>") },
        { unicodePattern(QStringLiteral(R"([a-z][a-z0-9+.-]{1,15}://\S+)")), QStringLiteral("<url>") },
        { unicodePattern(QStringLiteral(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})")),
            QStringLiteral("<email>") },
        { unicodePattern(QStringLiteral(
              R"((?:~|/(?:Users|Volumes|private|var|tmp|Applications|Library|System|opt|home|Network|mnt))/[^\n()\[\]“”«»"';,]*)")),
            QStringLiteral("<path>") },
        { unicodePattern(QStringLiteral("“[^”]*”")), QStringLiteral("“<file>”") },
        { unicodePattern(QStringLiteral("«[^»]*»")), QStringLiteral("«<file>»") },
        { unicodePattern(QStringLiteral(R"("[^"]{1,200}")")), QStringLiteral("\"<file>\"") },
        { unicodePattern(QStringLiteral(R"(\d{6,})")), QStringLiteral("<n>") },
        { unicodePattern(QStringLiteral(
              R"([^\s/\\“”«»"']+\.(?i:jpe?g|png|heic|heif|gif|tiff?|bmp|webp|avif|pdf|docx?|odt|rtf|txt|md|html?|zip|tar|gz|tgz|7z|rar|mp3|m4a|wav|aiff?|flac|mp4|mov|m4v|mkv|avi|webm|psd|svg|ico|icns|key|pages|numbers|xlsx?|pptx?|csv|json|xml|dmg|pkg|bin|iso|epub|ipa|apk)\b)")),
            QStringLiteral("<file>") },
    };
    return list;
}

bool isDroppedCandidate(const QString &candidate)
{
    static const QStringList modelWords {
        QStringLiteral("mac"),
        QStringLiteral("macbook"),
        QStringLiteral("pro"),
        QStringLiteral("air"),
        QStringLiteral("imac"),
        QStringLiteral("mini"),
    };
    // Tokens are replaced even inside words, so short or common ones would ruin ordinary text:
    // "pro" would turn "process" into "<user>cess". The model words are compared with the whole
    // candidate, so a computer name that merely contains one is kept.
    const QString lower = candidate.toLower();
    return Redact::characterCount(candidate) < 3 || lower == u"localhost" || modelWords.contains(lower);
}

QStringList words(const QString &text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

// The "pretty" computer name the desktop shows (hostnamectl's), if set.
QString prettyComputerName()
{
    QFile file(QStringLiteral("/etc/machine-info"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : lines) {
        if (line.startsWith(u"PRETTY_HOSTNAME=")) {
            // 16 is the length of "PRETTY_HOSTNAME=". The first such line decides, even if its
            // value is empty.
            QString value = line.mid(16).trimmed();
            // Strips one matching pair of quotes. The size test comes first so that front and back
            // are never read from an empty value, and a lone quote is not taken for a pair.
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
                && value.back() == value.front()) {
                value = value.mid(1, value.size() - 2);
            }
            return value;
        }
    }
    return {};
}

QStringList systemTokens()
{
    QString login;
    QString fullName;
    // getpwuid_r keeps this safe beside other threads that read the user database.
    passwd entry {};
    passwd *found = nullptr;
    char buffer[4096];
    // A return of 0 with `found` still null means that the user has no entry, so both are tested.
    // The entry's strings lie in `buffer` and are copied into QStrings while it exists. If the
    // lookup fails, the full name stays empty and the login comes from USER.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
        login = QString::fromLocal8Bit(found->pw_name);
        // The GECOS field: the full name, then comma-separated extras.
        fullName = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "").section(u',', 0, 0).trimmed();
    }
    if (login.isEmpty()) {
        login = qEnvironmentVariable("USER");
    }
    return Redact::tokensFrom(login, fullName, prettyComputerName(), QSysInfo::machineHostName());
}

} // namespace

const QStringList &Redact::personalTokens()
{
    static const QStringList tokens = systemTokens();
    return tokens;
}

QStringList Redact::tokensFrom(
    const QString &loginName, const QString &fullName, const QString &computerName, const QString &hostName)
{
    // Empty names need no check here, because the length rule drops them. The login "ann", the
    // full name "Ann Lee" and the computer name "Ann's MacBook Pro" give ann, Ann Lee, Ann, Lee,
    // Ann's MacBook Pro and Ann's.
    QStringList candidates { loginName, fullName };
    candidates += words(fullName);
    if (!computerName.isEmpty()) {
        candidates.append(computerName);
        candidates += words(computerName);
    }
    if (!hostName.isEmpty()) {
        candidates.append(hostName);
    }
    QStringList tokens;
    for (const QString &candidate : std::as_const(candidates)) {
        if (!isDroppedCandidate(candidate) && !tokens.contains(candidate)) {
            tokens.append(candidate);
        }
    }
    return tokens;
}

QString Redact::scrub(const QString &text, int maxLength, const QStringList &tokens)
{
    QString result = text;
    for (const Replacement &replacement : replacements()) {
        result.replace(replacement.pattern, replacement.with);
    }

    QList<QPair<int, QString>> sized;
    for (const QString &token : tokens) {
        const int length = characterCount(token);
        // Checked again because a caller may pass a list that did not come from tokensFrom.
        if (length >= 3) {
            sized.append({ length, token });
        }
    }
    // Longest first, so a full name goes as one piece rather than word by word.
    std::stable_sort(sized.begin(), sized.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[length, token] : std::as_const(sized)) {
        result.replace(token, QStringLiteral("<user>"), Qt::CaseInsensitive);
    }

    static const QRegularExpression whitespace = unicodePattern(QStringLiteral(R"(\s+)"));
    // Must follow the patterns: the path rule ends at a newline, so joining the lines earlier
    // would let one path swallow the lines after it.
    result.replace(whitespace, QStringLiteral(" "));
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && (result.at(start) == u' ' || result.at(start) == u'\t')) {
        ++start;
    }
    while (end > start && (result.at(end - 1) == u' ' || result.at(end - 1) == u'\t')) {
        --end;
    }
    result = result.mid(start, end - start);
    // Cut only now, since an earlier cut could leave half a name or address that no rule
    // recognizes. The limit therefore applies to the text with its placeholders.
    return leadingCharacters(result, maxLength);
}

int Redact::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and returns -1 past the end, so empty text counts 0, and a letter
    // with a combining accent counts 1.
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

QString Redact::leadingCharacters(const QString &text, int count)
{
    // Without this, a count of 0 would never equal `seen` and the whole text would come back.
    if (count <= 0) {
        return {};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) > 0) {
        if (++seen == count) {
            return text.left(position);
        }
    }
    return text;
}

} // namespace ostrel::telemetry
