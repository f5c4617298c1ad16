#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace ostrel::documents {

// Turns a small line-based Markdown dialect into one complete HTML page with
// a built-in style sheet: fenced code, block quotes, headings 1 to 6, rules,
// flat bulleted and numbered lists and paragraphs, with inline code, images,
// links, strong and emphasised text. Pure functions; safe from any thread.
//
// Safety: every text is escaped before any rule applies, so no input can
// open an element or close an attribute; link and image targets keep only
// the http, https and mailto schemes and relative targets (any other scheme
// becomes "#" followed by the rest of the target); quotes nest at most
// `maxQuoteDepth` levels, a deeper ">" being ordinary text.
class MarkdownHTML final {
public:
    MarkdownHTML() = delete;

    static constexpr int maxQuoteDepth = 32;

    static QString page(const QString &markdown, const QString &title);
    // "&", "<", ">" and the double quote as entities, in that order.
    static QString escape(const QString &text);
    // The HTML of one block's text.
    static QString inlineHTML(const QString &text);
    // Of a trimmed line: 1 to 6, or none.
    static std::optional<int> headingLevel(const QString &line);
    // Of a trimmed line: the list tag ("ul" or "ol") and the item's text.
    static std::optional<std::pair<QString, QString>> listItem(const QString &line);
};

} // namespace ostrel::documents
