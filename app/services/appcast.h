#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace ostrel::services {

// One release offered by an update feed: an RSS item with the software-update
// framework's version elements or enclosure attributes.
struct AppcastItem {
    QString title;
    // The version users see ("shortVersionString"), else the build version.
    QString version;
    // The release's web page, opened for the user; never downloaded here.
    QUrl page;

    bool operator==(const AppcastItem &) const = default;
};

// Reads an appcast: the items of its channel, in order. Items without a
// version are skipped; an item without a link of its own takes the channel's.
class Appcast final {
public:
    Appcast() = delete;

    // Nothing when the data is not well-formed XML with an RSS channel.
    static std::optional<QList<AppcastItem>> parse(const QByteArray &data);

    // The newest item whose version is greater than `currentVersion` and whose
    // page is an http or https address, if any.
    static std::optional<AppcastItem> newestAfter(const QList<AppcastItem> &items, const QString &currentVersion);
};

} // namespace ostrel::services
