/*
 * Builds a bounded report from raw crash data and converts it to and from JSON. The message, the
 * stack and most reasons are scrubbed with one shared token list, while device, os and version are
 * only cut to length. Reading JSON back checks presence and type but applies no scrubbing or
 * length limit, so those rules come from make alone.
 */
#include "crashreport.h"

#include "jsonfields.h"
#include "redact.h"
#include "telemetry.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace ostrel::telemetry {

CrashReport CrashReport::make(const QString &code,
    const QString &message,
    const QString &stack,
    const QString &reason,
    bool fatal,
    const QStringList &screens,
    const QString &device,
    const QString &os,
    const QString &version,
    const QString &lang,
    const std::optional<QString> &at,
    const std::optional<QStringList> &personalTokens)
{
    // An empty list that was passed in is used as it is and replaces no names; only a missing one
    // falls back to the process's own tokens.
    const QStringList tokens = personalTokens ? *personalTokens : Redact::personalTokens();
    // A tag such as "tool:tools.image.resize" can name nothing personal.
    static const QRegularExpression tag(QStringLiteral(R"(\A[a-z]{2,12}:[a-zA-Z0-9.]{1,60}\z)"));
    CrashReport report;
    report.app = Telemetry::appID.toString();
    report.code = code;
    report.message = Redact::scrub(message, messageLength, tokens);
    report.stack = Redact::scrub(stack, stackLength, tokens);
    report.reason = tag.match(reason).hasMatch() ? reason : Redact::scrub(reason, reasonLength, tokens);
    report.fatal = fatal;
    // With 25 steps this starts at index 5 and keeps the newest 20 in order; with fewer than 20,
    // the maximum keeps the start at 0.
    for (const QString &line : screens.mid(std::max<qsizetype>(0, screens.size() - screenCount))) {
        report.screens.append(line.left(screenLength));
    }
    report.device = Redact::leadingCharacters(device, deviceLength);
    report.os = Redact::leadingCharacters(os, osLength);
    report.version = Redact::leadingCharacters(version, versionLength);
    report.platform = Telemetry::platform.toString();
    report.lang = Telemetry::reportLanguage(lang);
    report.at = at;
    return report;
}

QJsonObject CrashReport::toJson() const
{
    QJsonObject object {
        { QStringLiteral("app"), app },
        { QStringLiteral("code"), code },
        { QStringLiteral("message"), message },
        { QStringLiteral("stack"), stack },
        { QStringLiteral("reason"), reason },
        { QStringLiteral("fatal"), fatal },
        { QStringLiteral("screens"), QJsonArray::fromStringList(screens) },
        { QStringLiteral("device"), device },
        { QStringLiteral("os"), os },
        { QStringLiteral("version"), version },
        { QStringLiteral("platform"), platform },
        { QStringLiteral("lang"), lang },
    };
    if (at) {
        object.insert(QStringLiteral("at"), *at);
    }
    return object;
}

std::optional<CrashReport> CrashReport::fromJson(const QJsonObject &object)
{
    bool ok = true;
    CrashReport report;
    // Every read shares `ok`, which is only ever cleared, so one test after the last field covers
    // the whole record.
    const auto text = [&](const char16_t *key) {
        return json::requiredField<QString>(object, QString::fromUtf16(key), json::text, ok);
    };
    report.app = text(u"app");
    report.code = text(u"code");
    report.message = text(u"message");
    report.stack = text(u"stack");
    report.reason = text(u"reason");
    report.fatal = json::requiredField<bool>(object, QStringLiteral("fatal"), json::boolean, ok);
    report.screens = json::requiredField<QStringList>(object, QStringLiteral("screens"), json::texts, ok);
    report.device = text(u"device");
    report.os = text(u"os");
    report.version = text(u"version");
    report.platform = text(u"platform");
    report.lang = text(u"lang");
    report.at = json::optionalField<QString>(object, QStringLiteral("at"), json::text, ok);
    if (!ok) {
        return std::nullopt;
    }
    return report;
}

} // namespace ostrel::telemetry
