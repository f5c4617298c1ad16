#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ostrel::downloads {

// The link helpers every reader of user links goes through. Pure functions
// of their input; they never report errors: what does not qualify gives
// none or the empty text. Callable from any thread.
class LinkTools final {
public:
    LinkTools() = delete;

    // Texts longer than this hold no link worth reading.
    static constexpr qsizetype maxTextLength = 4096;

    // The first link in `text` (trimmed), when it is an http or https link
    // with a host and no user name or password. Only the first link is
    // looked at: a text that starts with another kind of link gives none.
    static std::optional<QUrl> firstLink(const QString &text);

    // The web link an internet-shortcut file holds: a ".webloc" property
    // list with a "URL" text, or a ".url" file with a "URL=" line. Files
    // with any other extension are not read.
    static std::optional<QUrl> linkFromShortcutFile(const QUrl &fileUrl);

    // The URL's host without one leading "www", "m" or "mobile" label;
    // empty when there is no host.
    static QString displayHost(const QUrl &url);
};

} // namespace ostrel::downloads
