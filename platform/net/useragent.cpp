/*
 * Builds the User-Agent text once, on the first call, from the short version compiled in, and
 * hands out copies of it.
 */
#include "useragent.h"

namespace ostrel::net
{

QString userAgentFor(const std::optional<QString> &shortVersion)
{
    const QString version = shortVersion.value_or(QString());
    return QStringLiteral("OstrelTools-Linux/") + (version.isEmpty() ? QStringLiteral("0") : version);
}

QString userAgent()
{
    static const QString text = userAgentFor(QString::fromUtf8(OSTREL_SHORT_VERSION));
    return text;
}

} // namespace ostrel::net
