#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ostrel::downloads {

// Finds links in free text the way a reader would see them: a scheme
// followed by "://" (any scheme), or a "mailto:" address. Text without a
// scheme ("example.com") is not a link. Trailing punctuation and unbalanced
// closing brackets belong to the sentence, not to the link. Pure; any thread.
class LinkFinder final {
public:
    LinkFinder() = delete;

    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
        QUrl url; // invalid when the matched text does not parse
    };

    // The first link-shaped stretch of `text` at or after `from`.
    static std::optional<Match> find(const QString &text, qsizetype from = 0);
};

} // namespace ostrel::downloads
