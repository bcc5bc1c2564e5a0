#pragma once
// The excerpt of a found message that a hit row shows: at most `window` UTF-16 units
// around the first match, with every match of the query marked. Matching compares
// lower-cased code units (no locale, no folding of accents, "ё" is not "е").

#include <QtCore/QString>

#include <optional>
#include <utility>
#include <vector>

namespace qelt {

struct SnippetPart {
    QString text; // never empty
    bool isHit = false;

    friend bool operator==(const SnippetPart&, const SnippetPart&) = default;
};

struct MessageSnippet {
    // The most text shown before the first match, and the excerpt's length.
    static constexpr int lead = 24;
    static constexpr int window = 200;
    static inline const QString ellipsis = QStringLiteral("…");

    // The excerpt as one text with the ranges (start, length) of its matches, in
    // order; what a painted row lays out.
    struct Excerpt {
        QString text;
        std::vector<std::pair<int, int>> hits;
        // Whether the text starts and ends with an ellipsis of the cut.
        bool cutBefore = false;
        bool cutAfter = false;

        friend bool operator==(const Excerpt&, const Excerpt&) = default;
    };

    // None when the text is absent or blank. Without a query, or when lower-casing
    // changes the text's length (the positions would no longer match), the excerpt is
    // the whole text, uncut, with nothing marked; a row limits it to its lines.
    static std::optional<Excerpt> excerpt(const std::optional<QString>& text, const QString& query);
    // The same excerpt as plain and matched parts; joined, they give its text.
    static std::optional<std::vector<SnippetPart>> parts(const std::optional<QString>& text, const QString& query);

    MessageSnippet() = delete;
};

} // namespace qelt
