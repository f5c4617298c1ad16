#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>

namespace ostrel::downloads {

// What the media-link service answered about a link. A plain value.
struct DownloadAnswer {
    // One downloadable file and the name the service proposes for it.
    struct File {
        QUrl url;
        std::optional<QString> name;
        bool operator==(const File &) const = default;
    };
    // Several files (never none) and, optionally, a separate audio track.
    struct Files {
        QList<QUrl> urls;
        std::optional<QUrl> audio;
        bool operator==(const Files &) const = default;
    };
    // The subtitle languages the link offers (possibly none).
    struct Languages {
        QStringList codes;
        bool operator==(const Languages &) const = default;
    };

    std::variant<File, Files, Languages> value;

    static DownloadAnswer file(QUrl url, std::optional<QString> name = std::nullopt)
    {
        return { File { std::move(url), std::move(name) } };
    }
    static DownloadAnswer files(QList<QUrl> urls, std::optional<QUrl> audio = std::nullopt)
    {
        return { Files { std::move(urls), std::move(audio) } };
    }
    static DownloadAnswer languages(QStringList codes) { return { Languages { std::move(codes) } }; }

    const File *asFile() const { return std::get_if<File>(&value); }
    const Files *asFiles() const { return std::get_if<Files>(&value); }
    const Languages *asLanguages() const { return std::get_if<Languages>(&value); }

    bool operator==(const DownloadAnswer &) const = default;
};

} // namespace ostrel::downloads
