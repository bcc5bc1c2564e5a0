/*
 * Maps reactions to their stored names and emoji, reads reaction groups from JSON, and carries a
 * reaction summary onto a post or comment. Parsing reduces the server's list to one positive count
 * per known kind, in the order of allCases. A summary is built from a response with fallbacks for
 * missing fields, then apply overwrites the reaction state of its target.
 */
#include "Feed/FeedReaction.h"

#include "Api/APIError.h"
#include "Feed/Post.h"

#include <algorithm>
#include <limits>

namespace qelt {

QString rawValue(FeedReaction reaction)
{
    switch (reaction) {
    case FeedReaction::like: return QStringLiteral("like");
    case FeedReaction::love: return QStringLiteral("love");
    case FeedReaction::laugh: return QStringLiteral("laugh");
    case FeedReaction::wow: return QStringLiteral("wow");
    case FeedReaction::sad: return QStringLiteral("sad");
    case FeedReaction::fire: return QStringLiteral("fire");
    case FeedReaction::clap: return QStringLiteral("clap");
    case FeedReaction::cherish: return QStringLiteral("cherish");
    case FeedReaction::dislike: return QStringLiteral("dislike");
    }
    return {};
}

QString emoji(FeedReaction reaction)
{
    switch (reaction) {
    case FeedReaction::like: return QString::fromUcs4(U"\U0001F44D", 1);
    // The heart needs two code points: U+FE0F asks for the coloured emoji form rather than the
    // plain text glyph, hence the length of 2.
    case FeedReaction::love: return QString::fromUcs4(U"\u2764\uFE0F", 2);
    case FeedReaction::laugh: return QString::fromUcs4(U"\U0001F601", 1);
    case FeedReaction::wow: return QString::fromUcs4(U"\U0001F62E", 1);
    case FeedReaction::sad: return QString::fromUcs4(U"\U0001F622", 1);
    case FeedReaction::fire: return QString::fromUcs4(U"\U0001F525", 1);
    case FeedReaction::clap: return QString::fromUcs4(U"\U0001F44F", 1);
    case FeedReaction::cherish: return QString::fromUcs4(U"\U0001F970", 1);
    case FeedReaction::dislike: return QString::fromUcs4(U"\U0001F44E", 1);
    }
    return {};
}

std::optional<FeedReaction> feedReactionFromRawValue(QStringView raw)
{
    for (FeedReaction reaction : FeedReactions::allCases) {
        if (raw == rawValue(reaction))
            return reaction;
    }
    return std::nullopt;
}

FeedReactionGroup FeedReactionGroup::make(FeedReaction type, qint64 count)
{
    return FeedReactionGroup{type, std::max<qint64>(count, 0)};
}

std::vector<FeedReactionGroup> FeedReactionGroup::parse(const JSONValue* json)
{
    std::vector<FeedReactionGroup> groups;
    if (!json || !json->array())
        return groups;
    // Indexed by the enum's numeric value, so those values must stay within the size of allCases.
    std::array<qint64, FeedReactions::allCases.size()> counts{};
    for (const JSONValue& element : *json->array()) {
        const JSONObject* object = element.object();
        if (!object || object->empty())
            continue;
        const std::optional<QString> type = element["type"].stringValue();
        if (!type)
            continue;
        // Unknown kinds are skipped instead of failing the whole list, so a reaction this code
        // does not know leaves the others readable.
        const std::optional<FeedReaction> kind = feedReactionFromRawValue(*type);
        if (!kind)
            continue;
        const std::optional<qint64> n = element["count"].intValue();
        if (!n || *n <= 0)
            continue;
        qint64& slot = counts[std::size_t(*kind)];
        // Repeats of a kind keep the largest count and are not added up: like 3 followed by like 5
        // gives 5.
        slot = std::max(slot, *n);
    }
    for (FeedReaction kind : FeedReactions::allCases) {
        if (counts[std::size_t(kind)] > 0)
            groups.push_back(FeedReactionGroup{kind, counts[std::size_t(kind)]});
    }
    return groups;
}

qint64 FeedReactionGroup::total(const std::vector<FeedReactionGroup>& groups)
{
    // Saturates rather than wraps on counts no server sends.
    qint64 sum = 0;
    for (const FeedReactionGroup& group : groups) {
        // Testing before adding avoids signed overflow. The subtraction itself relies on counts
        // that are not negative, which make and parse ensure.
        if (sum > std::numeric_limits<qint64>::max() - group.count)
            return std::numeric_limits<qint64>::max();
        sum += group.count;
    }
    return sum;
}

FeedReactionSummary FeedReactionSummary::make(qint64 count, std::optional<std::vector<FeedReactionGroup>> groups,
                                              std::optional<QString> myReaction)
{
    return FeedReactionSummary{std::max<qint64>(count, 0), std::move(groups), std::move(myReaction)};
}

FeedReactionSummary FeedReactionSummary::fromJSON(const JSONValue& json, std::optional<QString> fallbackMyReaction)
{
    std::optional<std::vector<FeedReactionGroup>> groups;
    const JSONValue& groupValue = json["reactionGroups"];
    // Without an array the groups stay unset, which differs from an empty list: only a list that
    // was sent can supply the count below.
    if (groupValue.array())
        groups = FeedReactionGroup::parse(&groupValue);
    std::optional<qint64> count = json["count"].intValue();
    if (!count)
        count = json["reactionsCount"].intValue();
    // The total is the last resort, since an explicit count wins even when it differs from the
    // groups. With like 3, love 2 and neither count field, the result is 5.
    if (!count && groups)
        count = FeedReactionGroup::total(*groups);
    // A response with no usable count is reported as an API error with status 500, so callers
    // handle it like a failed request.
    if (!count)
        throw APIError::http(500, json);
    std::optional<QString> mine = std::move(fallbackMyReaction);
    // The presence of the key decides, not its value: a response that sends an empty reaction
    // clears the fallback, while one without the key keeps it.
    if (const JSONObject* object = json.object(); object && object->contains(u"myReaction"))
        mine = json["myReaction"].nonEmptyString();
    return make(*count, std::move(groups), std::move(mine));
}

void FeedReactionSummary::apply(Post& post) const
{
    post.reactionsCount = count;
    // Unset groups become an empty list, so the target's earlier groups are removed and not kept
    // beside the new count.
    post.reactionGroups = groups.value_or(std::vector<FeedReactionGroup>{});
    post.myReaction = myReaction;
}

void FeedReactionSummary::apply(FeedComment& comment) const
{
    comment.reactionsCount = count;
    comment.reactionGroups = groups.value_or(std::vector<FeedReactionGroup>{});
    comment.myReaction = myReaction;
}

} // namespace qelt
