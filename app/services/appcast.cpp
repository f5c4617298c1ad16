/*
 * Turns an RSS update feed into a list of releases and picks the newest one to offer. parse()
 * walks the XML once, counting depth to tell an item's own elements from deeper ones, and gathers
 * raw texts. Only after the end does it choose versions and fill in links, since the channel's
 * link may follow the items. newestAfter() then applies the checks on page addresses that parse()
 * leaves out.
 */
#include "appcast.h"

#include "appupdater.h"

#include <QXmlStreamReader>

namespace ostrel::services {
namespace {

const QString sparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

// The prefix counts as well as the namespace address, so a feed that binds the prefix to a
// different address is still understood.
bool isSparkle(const QXmlStreamReader &reader, QStringView name)
{
    return reader.name() == name && (reader.namespaceUri() == sparkleNamespace || reader.prefix() == u"sparkle");
}

QString sparkleAttribute(const QXmlStreamAttributes &attributes, QStringView name)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == name
            && (attribute.namespaceUri() == sparkleNamespace || attribute.prefix() == u"sparkle")) {
            return attribute.value().toString().trimmed();
        }
    }
    return {};
}

struct ItemFields {
    QString title;
    QString link;
    QString shortVersion;
    QString version;
};

} // namespace

std::optional<QList<AppcastItem>> Appcast::parse(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    QList<ItemFields> fields;
    QString channelLink;
    bool sawChannel = false;
    bool inItem = false;
    // Counts open elements: in a plain feed rss is 1, channel 2, an item 3 and its title 4. Code
    // that consumes an end tag must lower it.
    int depth = 0;
    int itemDepth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (inItem && depth == itemDepth) {
                inItem = false;
            }
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        ++depth;
        if (reader.name() == u"channel" && reader.namespaceUri().isEmpty()) {
            sawChannel = true;
        } else if (reader.name() == u"item" && reader.namespaceUri().isEmpty()) {
            inItem = true;
            itemDepth = depth;
            fields.append(ItemFields());
        } else if (inItem && depth == itemDepth + 1) {
            ItemFields &item = fields.last();
            if (reader.name() == u"title" && reader.namespaceUri().isEmpty()) {
                // readElementText() also consumes the closing tag, so the EndElement branch never
                // sees it and depth has to be lowered by hand after each such read.
                item.title = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                --depth;
            } else if (reader.name() == u"link" && reader.namespaceUri().isEmpty()) {
                item.link = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                --depth;
            } else if (isSparkle(reader, u"shortVersionString")) {
                item.shortVersion = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                --depth;
            } else if (isSparkle(reader, u"version")) {
                item.version = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                --depth;
            } else if (reader.name() == u"enclosure") {
                const QXmlStreamAttributes attributes = reader.attributes();
                // Attributes fill only what is still empty, and a version element read later
                // overwrites them. The enclosure's text is not read, so its end tag lowers depth
                // through the usual branch.
                if (item.shortVersion.isEmpty()) {
                    item.shortVersion = sparkleAttribute(attributes, u"shortVersionString");
                }
                if (item.version.isEmpty()) {
                    item.version = sparkleAttribute(attributes, u"version");
                }
            }
        } else if (!inItem && sawChannel && depth == 3 && reader.name() == u"link" && reader.namespaceUri().isEmpty()) {
            channelLink = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            --depth;
        }
    }
    if (reader.hasError() || !sawChannel) {
        return std::nullopt;
    }
    QList<AppcastItem> items;
    for (const ItemFields &item : std::as_const(fields)) {
        // The short version wins: with 2.1 and build 2100 the item gets 2.1, and 2100 only if the
        // first is missing.
        const QString version = item.shortVersion.isEmpty() ? item.version : item.shortVersion;
        if (version.isEmpty()) {
            continue;
        }
        // Under StrictMode a malformed link gives an invalid URL. The item still stays in the
        // list, and newestAfter() passes over it.
        items.append({ item.title, version, QUrl(item.link.isEmpty() ? channelLink : item.link, QUrl::StrictMode) });
    }
    return items;
}

std::optional<AppcastItem> Appcast::newestAfter(const QList<AppcastItem> &items, const QString &currentVersion)
{
    std::optional<AppcastItem> newest;
    for (const AppcastItem &item : items) {
        const QString scheme = item.page.scheme();
        // A feed is data from the network: only web pages are ever opened.
        if (!item.page.isValid() || (scheme != u"https" && scheme != u"http") || item.page.host().isEmpty()) {
            continue;
        }
        if (AppUpdater::compareVersions(item.version, currentVersion) != std::strong_ordering::greater) {
            continue;
        }
        // Strictly greater, so of two items with equal versions the one earlier in the feed is
        // kept.
        if (!newest || AppUpdater::compareVersions(item.version, newest->version) == std::strong_ordering::greater) {
            newest = item;
        }
    }
    return newest;
}

} // namespace ostrel::services
