/*
 * Sorts file names and links into download categories by their extension. A single static table
 * holds each category's stored name, symbol and extensions, and the category list and the
 * extension lookup are both derived from it on first use. File names and links go through the same
 * extension parser, so both are judged alike. A new extension needs a change in the table alone.
 */
#include "downloadcategory.h"

#include <array>

namespace ostrel::downloads
{
namespace
{

struct CategoryRow {
    DownloadCategory category;
    const char16_t *raw;
    const char16_t *symbol;
    std::initializer_list<const char16_t *> extensions;
};

// The order of the rows matters twice: allCases() hands it out as the category order, and rowOf
// falls back on the last row, which must therefore stay general.
const std::array<CategoryRow, 7> &rows()
{
    static const std::array<CategoryRow, 7> table { {
        { DownloadCategory::video,
            u"video",
            u"film",
            { u"mp4", u"mov", u"m4v", u"mkv", u"webm", u"avi", u"wmv", u"flv", u"mpg", u"mpeg", u"3gp", u"ts" } },
        { DownloadCategory::music,
            u"music",
            u"music.note",
            { u"mp3", u"m4a", u"aac", u"wav", u"flac", u"ogg", u"opus", u"aiff", u"aif", u"wma", u"alac" } },
        { DownloadCategory::documents,
            u"documents",
            u"doc.text",
            { u"pdf",
                u"doc",
                u"docx",
                u"xls",
                u"xlsx",
                u"ppt",
                u"pptx",
                u"txt",
                u"rtf",
                u"odt",
                u"ods",
                u"odp",
                u"epub",
                u"md",
                u"csv",
                u"srt",
                u"pages",
                u"key",
                u"numbers" } },
        { DownloadCategory::programs,
            u"programs",
            u"app.badge",
            { u"dmg", u"pkg", u"app", u"exe", u"msi", u"apk", u"ipa", u"deb", u"rpm", u"appimage", u"iso" } },
        { DownloadCategory::compressed,
            u"compressed",
            u"archivebox",
            { u"zip", u"rar", u"7z", u"tar", u"gz", u"tgz", u"bz2", u"xz", u"zst" } },
        { DownloadCategory::images,
            u"images",
            u"photo",
            { u"jpg",
                u"jpeg",
                u"png",
                u"gif",
                u"webp",
                u"heic",
                u"heif",
                u"tiff",
                u"tif",
                u"bmp",
                u"svg",
                u"avif",
                u"raw",
                u"dng" } },
        { DownloadCategory::general, u"general", u"tray", {} },
    } };
    return table;
}

const CategoryRow &rowOf(DownloadCategory category)
{
    for (const CategoryRow &row : rows()) {
        if (row.category == category) {
            return row;
        }
    }
    return rows().back();
}

} // namespace

namespace DownloadCategories
{

const QList<DownloadCategory> &allCases()
{
    // Built by the first caller; the language makes that initialisation thread-safe, and later
    // calls return the same list.
    static const QList<DownloadCategory> cases = [] {
        QList<DownloadCategory> list;
        for (const CategoryRow &row : rows()) {
            list.append(row.category);
        }
        return list;
    }();
    return cases;
}

QString rawValue(DownloadCategory category)
{
    return QString::fromUtf16(rowOf(category).raw);
}

std::optional<DownloadCategory> fromRawValue(const QString &raw)
{
    // The match is exact and case-sensitive: "video" is found, "Video" gives no value.
    for (const CategoryRow &row : rows()) {
        if (raw == QStringView(row.raw)) {
            return row.category;
        }
    }
    return std::nullopt;
}

QString titleKey(DownloadCategory category)
{
    return u"dm.cat." + rawValue(category);
}

QString symbol(DownloadCategory category)
{
    return QString::fromUtf16(rowOf(category).symbol);
}

const QHash<QString, DownloadCategory> &extensionTable()
{
    static const QHash<QString, DownloadCategory> table = [] {
        QHash<QString, DownloadCategory> map;
        for (const CategoryRow &row : rows()) {
            for (const char16_t *extension : row.extensions) {
                // Keys must be lower case, since lookups lower-case their side first. An extension
                // listed in two rows would end up in the later one, because insert replaces.
                map.insert(QString::fromUtf16(extension), row.category);
            }
        }
        return map;
    }();
    return table;
}

DownloadCategory forFileName(const QString &fileName)
{
    // Report.PDF is looked up as "pdf" and gives documents; archive.tar.gz is looked up as "gz"
    // and gives compressed. README has an empty extension, which is no key in the table, so it
    // gives general.
    return extensionTable().value(pathExtension(fileName).toLower(), DownloadCategory::general);
}

} // namespace DownloadCategories

// Cutting to the last component first keeps a dot in a folder name from counting: "v1.2/readme"
// has no extension. A path ending in a slash has an empty last component and so none either, and
// "name." gives an empty text.
QString pathExtension(const QString &name)
{
    const QString last = name.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // A leading dot starts a hidden name, not an extension.
    return dot <= 0 ? QString() : last.mid(dot + 1);
}

bool isDirectFileLink(const QUrl &url)
{
    // A path such as /watch yields an empty extension, which the table does not hold, so the link
    // is not taken for a file.
    return DownloadCategories::extensionTable().contains(pathExtension(url.path()).toLower());
}

} // namespace ostrel::downloads
