#pragma once

#include <QString>
#include <optional>

namespace ostrel::net
{

// The User-Agent of every request the application sends: "OstrelTools-Linux/"
// followed by the application's short version, or by "0" when the build names
// none. The text is fixed by the servers we talk to, which key on it.
QString userAgent();

// The same text for a given short version (none or empty gives "0").
QString userAgentFor(const std::optional<QString> &shortVersion);

} // namespace ostrel::net
