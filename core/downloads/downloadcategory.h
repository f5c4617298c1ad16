#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace ostrel::downloads
{

// The kind of file a download is, by its extension: the downloads window's
// sidebar filter and the name of the category folder.
enum class DownloadCategory { video, music, documents, programs, compressed, images, general };

namespace DownloadCategories
{

// Every category in sidebar order.
const QList<DownloadCategory> &allCases();
// The stored name ("video", ...).
QString rawValue(DownloadCategory category);
std::optional<DownloadCategory> fromRawValue(const QString &raw);
// "dm.cat." followed by the raw value.
QString titleKey(DownloadCategory category);
// The symbol name the window draws for the category.
QString symbol(DownloadCategory category);
// Lower-case extension (without dot) → category, for the 76 known
// extensions; built once, read-only afterwards, any thread.
const QHash<QString, DownloadCategory> &extensionTable();
// The category of a file name by its lower-cased extension; general for an
// unknown or missing one.
DownloadCategory forFileName(const QString &fileName);

} // namespace DownloadCategories

// The text after the last dot of the last path component; empty without one.
QString pathExtension(const QString &name);

// Whether a link points straight at a file: its path's extension (query and
// fragment aside), lower-cased, is one of the known extensions.
bool isDirectFileLink(const QUrl &url);

} // namespace ostrel::downloads
