#pragma once
// The nine reaction kinds of posts and comments, their counts per kind and the
// summary the server answers after a reaction or announces live.

#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

struct Post;
struct FeedComment;

// In the fixed kind order every list of kinds and groups follows.
enum class FeedReaction { like, love, laugh, wow, sad, fire, clap, cherish, dislike };

namespace FeedReactions {
inline constexpr std::array<FeedReaction, 9> allCases{FeedReaction::like,  FeedReaction::love, FeedReaction::laugh,
                                                      FeedReaction::wow,   FeedReaction::sad,  FeedReaction::fire,
                                                      FeedReaction::clap,  FeedReaction::cherish,
                                                      FeedReaction::dislike};
} // namespace FeedReactions

QString rawValue(FeedReaction reaction);
QString emoji(FeedReaction reaction);
// Exact match, letter case included.
std::optional<FeedReaction> feedReactionFromRawValue(QStringView raw);

struct FeedReactionGroup {
    FeedReaction type = FeedReaction::like;
    qint64 count = 0;

    // A negative count is kept as 0.
    static FeedReactionGroup make(FeedReaction type, qint64 count);
    // One group per kind found (its largest count, never a sum), in kind order;
    // elements without a known type or with a count below 1 are skipped.
    static std::vector<FeedReactionGroup> parse(const JSONValue* json);
    static qint64 total(const std::vector<FeedReactionGroup>& groups);

    friend bool operator==(const FeedReactionGroup&, const FeedReactionGroup&) = default;
};

struct FeedReactionSummary {
    qint64 count = 0;
    // None when the source had no group array, which differs from an empty one.
    std::optional<std::vector<FeedReactionGroup>> groups;
    std::optional<QString> myReaction;

    static FeedReactionSummary make(qint64 count, std::optional<std::vector<FeedReactionGroup>> groups,
                                    std::optional<QString> myReaction);
    // Throws APIError (status 500, the whole value) when neither a count nor groups are found.
    // An explicit "myReaction": null clears the reaction; a missing key keeps the fallback.
    static FeedReactionSummary fromJSON(const JSONValue& json, std::optional<QString> fallbackMyReaction);

    void apply(Post& post) const;
    void apply(FeedComment& comment) const;

    friend bool operator==(const FeedReactionSummary&, const FeedReactionSummary&) = default;
};

} // namespace qelt
