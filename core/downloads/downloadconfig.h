#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace ostrel::downloads {

// The media-link client's process-wide constants. The service addresses are
// settings of the deployment: a build-time default (CMake cache variables
// OSTREL_MEDIA_API_PRIMARY, OSTREL_MEDIA_API_FALLBACK and
// OSTREL_THUMBNAIL_BASE) that the environment may override. Values are read
// once, on first use, and never change afterwards; any thread.
class DownloadConfig final {
public:
    DownloadConfig() = delete;

    // Overrides apiBases(): base URLs separated by white space or commas.
    static constexpr QStringView apiBasesVariable = u"OSTREL_MEDIA_API_BASES";
    // Overrides thumbnailBase().
    static constexpr QStringView thumbnailBaseVariable = u"OSTREL_THUMBNAIL_BASE";
    // Overrides operatorSite().
    static constexpr QStringView operatorSiteVariable = u"OSTREL_OPERATOR_SITE";

    // The service's base URLs in failover order: the primary endpoint, then
    // the fallback. Each is an http(s) URL with a host whose path ends in "/".
    // When the override variable is set, its usable entries replace the
    // defaults (none usable: no base at all, so every request fails as
    // unreachable without leaving the machine).
    static const QList<QUrl> &apiBases();
    // The parse behind apiBases(): entries that are not http(s) links with a
    // host are dropped; a path without a final "/" gets one.
    static QList<QUrl> parseBases(const QString &text);

    // Where the video service's public thumbnail images live ("https://" and
    // the host, by default), without a final "/".
    static const QString &thumbnailBase();

    // The host name of the operator's web site, where a link that the
    // service wants checked in a browser is opened (the text of
    // "dlerr.challenge" names it); empty when the deployment names none
    // (the CMake cache variable OSTREL_OPERATOR_SITE, empty by default).
    static const QString &operatorSite();
    // The parse behind operatorSite(): a host name, alone or as the host of
    // an http(s) link, lower-cased; anything else gives the empty text.
    static QString parseSite(const QString &text);

    // The video quality cap of YouTube requests.
    static constexpr int youTubeQualityCap = 1440;

    // "OstrelTools-Linux/" and the short version, "0" without one. Every HTTP
    // request of the client, the download engine and telemetry sends it.
    static QString userAgent();
    static QString makeUserAgent(const std::optional<QString> &shortVersion);
};

} // namespace ostrel::downloads
