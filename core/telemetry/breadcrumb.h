#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace ostrel::telemetry {

// One step line of the trail that error and crash reports carry. The rules
// keep anything that could name a user's file out of the trail: a kind is a
// short lower-case word, a detail a tool id or a short lower-case token.
class Breadcrumb final {
public:
    Breadcrumb() = delete;

    // "HH:mm:ss" (UTC, Western digits), a space and the kind, then ":" and the
    // detail when the detail is not empty. Nothing when the kind does not match
    // "^[a-z]{2,12}$", or when a non-empty detail is neither a tool id nor
    // matches "^[a-z0-9]{1,24}$".
    static std::optional<QString> line(const QString &kind, const QString &detail, const QDateTime &when);

    // "^(convert|tools|share|download|general)(\.[a-zA-Z0-9]+){1,4}$", at most
    // 60 characters: the ids that usage counts and step lines accept.
    static bool isToolId(const QString &text);
};

} // namespace ostrel::telemetry
