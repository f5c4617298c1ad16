#pragma once

#include "draggeditems.h"

#include <QList>
#include <QUrl>
#include <functional>

#include <optional>

class QMimeData;

namespace ostrel::x11 {

// Readers of what a drag or a drop offers. They work on any QMimeData: the
// data the drag monitor read from the drag selection, or a drop's data.
// Main thread (they may read one small shortcut file).

// What the readers need to know of links, which the layer above decides: the
// rules for web links belong to the downloads, not to this layer.
struct LinkReading {
    // The first web link a text holds, as the wheel takes it; none when there
    // is none.
    std::function<std::optional<QUrl>(const QString &text)> firstLink;
    // The web link an internet-shortcut file holds; none for any other file.
    std::function<std::optional<QUrl>(const QUrl &file)> shortcutLink;
};

// The MIME names this layer reads, in X11's spelling.
namespace MimeNames {
inline constexpr char16_t uriList[] = u"text/uri-list";
inline constexpr char16_t mozUrl[] = u"text/x-moz-url";
inline constexpr char16_t netscapeUrl[] = u"_NETSCAPE_URL";
inline constexpr char16_t plainText[] = u"text/plain";
inline constexpr char16_t plainTextUtf8[] = u"text/plain;charset=utf-8";
// An XDS source (a file promise) offers this type.
inline constexpr char16_t directSave[] = u"XdndDirectSave0";
} // namespace MimeNames

// The dragged local files, in order. When the data cannot all be read as
// URLs the list is empty. One dragged internet-shortcut file stands for the
// web link it holds; among several files it stays a file. File URLs naming
// another machine are left out.
QList<QUrl> pasteboardFileURLs(const QMimeData &data, const LinkReading &links);

// The web link a drag carries: the first http or https URL offered (file
// URLs and other schemes skipped), checked by `links.firstLink`; when no
// URL passes, the first link in the plain text.
std::optional<QUrl> pasteboardWebLink(const QMimeData &data, const LinkReading &links);

// Every URL the data offers that may reach the wheel, in order: local files
// and http or https links; any other scheme (and files of another machine)
// are left out, and so is everything when the URLs cannot all be read. A
// single internet-shortcut file stands for its link, as above. Drop targets
// that take files and links together read this.
QList<QUrl> pasteboardURLs(const QMimeData &data, const LinkReading &links);

// The drag monitor's decision, in this order: file URLs; else one web link;
// else a file promise; else nothing the wheel handles.
std::optional<DraggedItems> readDraggedItems(const QMimeData &data, const LinkReading &links);

} // namespace ostrel::x11
