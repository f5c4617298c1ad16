#pragma once

#include <QStringList>

namespace ostrel::telemetry {

// Takes personal data out of free text before it goes into a report: URLs,
// e-mail addresses, paths, quoted and file names, long numbers, and the
// user's and the computer's names. Any thread.
class Redact final {
public:
    Redact() = delete;

    // The user's login and full name (and its words), the computer's pretty
    // name (and its words) and its host name, read once per process.
    static const QStringList &personalTokens();
    // The same rule over given candidates, in this order: login name, full
    // name, its words, computer name, its words, host name. Candidates of
    // fewer than 3 characters, "localhost" and the model words are dropped;
    // so are duplicates. An empty name gives nothing.
    static QStringList tokensFrom(
        const QString &loginName, const QString &fullName, const QString &computerName, const QString &hostName);

    // Replaces personal data, collapses every whitespace run into one space,
    // trims and cuts the text to `maxLength` characters (user-perceived
    // characters). Never fails.
    static QString scrub(const QString &text, int maxLength, const QStringList &tokens);

    // The number of user-perceived characters (grapheme clusters).
    static int characterCount(const QString &text);
    // The first `count` user-perceived characters.
    static QString leadingCharacters(const QString &text, int count);
};

} // namespace ostrel::telemetry
