/*
 * Builds a trail line only from text that matches fixed patterns; anything else yields nothing
 * instead of a shortened or altered line. Kind "open" with detail "tools.image.resize" at 09:05:07
 * UTC gives "09:05:07 open:tools.image.resize".
 */
#include "breadcrumb.h"

#include <QRegularExpression>

namespace ostrel::telemetry {
namespace {

bool matchesWhole(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text).hasMatch();
}

} // namespace

bool Breadcrumb::isToolId(const QString &text)
{
    // \A and \z tie the pattern to the whole text; "$" would also accept a newline at the end.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A(convert|tools|share|download|general)(\.[a-zA-Z0-9]+){1,4}\z)"));
    // The length is tested first, so overlong text never reaches the pattern.
    return text.size() <= 60 && matchesWhole(pattern, text);
}

std::optional<QString> Breadcrumb::line(const QString &kind, const QString &detail, const QDateTime &when)
{
    static const QRegularExpression kindPattern(QStringLiteral(R"(\A[a-z]{2,12}\z)"));
    static const QRegularExpression tokenPattern(QStringLiteral(R"(\A[a-z0-9]{1,24}\z)"));
    if (!matchesWhole(kindPattern, kind)) {
        return std::nullopt;
    }
    if (!detail.isEmpty() && !isToolId(detail) && !matchesWhole(tokenPattern, detail)) {
        return std::nullopt;
    }
    // QTime's own formatting writes ASCII digits whatever the locale.
    QString text = when.toUTC().time().toString(QStringLiteral("HH:mm:ss")) + u' ' + kind;
    if (!detail.isEmpty()) {
        text += u':' + detail;
    }
    return text;
}

} // namespace ostrel::telemetry
