/*
 * Turns the server's JSON into poll records and derives from them the texts the screens show.
 * Poll::list hands each element to Poll::fromJSON, which passes the options on to PollOption and
 * their voters to PollVoter. A poll, option or details record without a non-empty id is dropped,
 * while missing secondary fields fall back to defaults, so one unreadable option does not cost the
 * whole poll. Shares, percentages and texts are computed from the stored fields on each call, and
 * date texts take their time zone from the caller.
 */
#include "Polls/Poll.h"

#include "CommunityKit/CommunityJSON.h"
#include "Polls/PollsText.h"
#include "Dates/RuDateFormat.h"
#include "Text/RussianPlural.h"

#include <algorithm>
#include <cmath>

namespace qelt {

using namespace CommunityJSON;

namespace {

// Only a JSON boolean true counts: a missing key, the number 1 or the string "true" gives false.
bool isTrue(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    return value && value->kind() == JSONValue::Kind::Bool && value->isTrue();
}

QString votesText(qint64 total) { return RussianPlural::count(total, RussianPlural::votes); }

QTimeZone zone() { return QTimeZone::systemTimeZone(); }

} // namespace

// An element that is no object still gives a voter, with both fields empty, so the option's voters
// list keeps the length of the array.
PollVoter PollVoter::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return {};
    return {CommunityJSON::text(json, u"userId").value_or(QString()), CommunityJSON::text(json, u"userName").value_or(QString())};
}

std::optional<PollOption> PollOption::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    std::optional<QString> id = CommunityJSON::text(json, u"id");
    if (!id || id->isEmpty())
        return std::nullopt;
    PollOption option;
    option.id = *id;
    option.text = CommunityJSON::text(json, u"text").value_or(QString());
    option.count = integer(json, u"count").value_or(0);
    const JSONValue* voters = json.find(u"voters");
    // A missing key and null both leave voters absent, which means not revealed. Any other value
    // makes the list present, though it stays empty when the value is no array.
    if (voters && !voters->isNull()) {
        option.voters.emplace();
        if (const JSONArray* list = voters->array())
            for (const JSONValue& voter : *list)
                option.voters->push_back(PollVoter::fromJSON(voter));
    }
    return option;
}

std::optional<QString> PollOption::votersLine() const
{
    if (!voters || voters->isEmpty())
        return std::nullopt;
    QStringList names;
    for (const PollVoter& voter : *voters)
        names << voter.userName;
    return names.join(QStringLiteral(", "));
}

std::optional<Poll> Poll::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    std::optional<QString> id = CommunityJSON::text(json, u"id");
    if (!id || id->isEmpty())
        return std::nullopt;
    Poll poll;
    poll.id = *id;
    poll.question = CommunityJSON::text(json, u"question").value_or(QString());
    poll.votesPublic = isTrue(json, u"votesPublic");
    poll.allowCustom = isTrue(json, u"allowCustom");
    poll.closed = isTrue(json, u"closed");
    poll.closesAt = date(json, u"closesAt", zone());
    // Taken as sent, not summed from the options, so fraction and percentText must cope with
    // counts that disagree with it.
    poll.total = integer(json, u"total").value_or(0);
    poll.myOptionId = CommunityJSON::text(json, u"myOptionId");
    if (const JSONArray* options = json[u"options"].array())
        for (const JSONValue& element : *options)
            if (std::optional<PollOption> option = PollOption::fromJSON(element))
                poll.options.push_back(std::move(*option));
    poll.createdAt = date(json, u"createdAt", zone());
    return poll;
}

QList<Poll> Poll::list(const JSONValue& json)
{
    QList<Poll> polls;
    if (const JSONArray* array = json.array())
        for (const JSONValue& element : *array)
            if (std::optional<Poll> poll = fromJSON(element))
                polls.push_back(std::move(*poll));
    return polls;
}

// Dividing as doubles gives 0.75 for 3 of 4 votes, where integers would give 0. The clamp turns 5
// of 4 into 1.0, and a total of zero or less returns 0 before any division.
double Poll::fraction(const PollOption& option) const
{
    if (total <= 0)
        return 0;
    return std::clamp(double(option.count) / double(total), 0.0, 1.0);
}

QString Poll::percentText(const PollOption& option) const
{
    // Not clamped, unlike fraction: 5 of 4 gives 125%. 1 of 8 is 12.5 and becomes 13%. Options are
    // rounded separately, so three with a third each show 33% and add up to 99.
    const qint64 percent = total < 1 ? 0 : qint64(std::round(double(option.count) / double(total) * 100));
    return QString::number(percent) + QLatin1Char('%');
}

QString Poll::totalText() const { return votesText(total); }

std::optional<QString> Poll::deadlineText(const QTimeZone& timeZone) const
{
    // Closing wins over the date. A poll whose deadline has passed but which is not marked closed
    // still shows "до" with that date.
    if (closed)
        return PollsText::closed;
    if (!closesAt)
        return std::nullopt;
    return QStringLiteral("до ") + RuDateFormat::format(*closesAt, u"d MMM, HH:mm", timeZone);
}

std::optional<QString> Poll::votersNote() const
{
    // Even when voters were sent, there is no note until the user has voted or the poll is closed.
    // After that a single option with a voter is enough, and votesPublic picks the wording.
    if (!showResults())
        return std::nullopt;
    for (const PollOption& option : options)
        if (option.voters && !option.voters->isEmpty())
            return votesPublic ? PollsText::votesPublicNote : PollsText::votesAdminNote;
    return std::nullopt;
}

PollVoteDetail PollVoteDetail::fromJSON(const JSONValue& json)
{
    PollVoteDetail vote;
    if (!json.object())
        return vote;
    // The fallbacks are the member initialisers, so a vote without a name reads "Участник" and one
    // without an answer "—".
    vote.userName = CommunityJSON::text(json, u"userName").value_or(vote.userName);
    vote.optionText = CommunityJSON::text(json, u"optionText").value_or(vote.optionText);
    vote.createdAt = date(json, u"createdAt", zone());
    return vote;
}

std::optional<QString> PollVoteDetail::dateText(const QTimeZone& timeZone) const
{
    if (!createdAt)
        return std::nullopt;
    return RuDateFormat::format(*createdAt, u"d MMMM yyyy, HH:mm", timeZone);
}

std::optional<PollDetails> PollDetails::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    std::optional<QString> id = CommunityJSON::text(json, u"id");
    if (!id || id->isEmpty())
        return std::nullopt;
    PollDetails details;
    details.id = *id;
    details.question = CommunityJSON::text(json, u"question").value_or(QString());
    details.createdAt = date(json, u"createdAt", zone());
    details.closesAt = date(json, u"closesAt", zone());
    details.total = integer(json, u"total").value_or(0);
    // No vote is dropped: an element that is no object becomes a row of placeholders.
    if (const JSONArray* list = json[u"votes"].array())
        for (const JSONValue& vote : *list)
            details.votes.push_back(PollVoteDetail::fromJSON(vote));
    return details;
}

QString PollDetails::totalText() const { return votesText(total); }

std::optional<QString> PollDetails::createdText(const QTimeZone& timeZone) const
{
    if (!createdAt)
        return std::nullopt;
    return QStringLiteral("создано ") + RuDateFormat::format(*createdAt, u"d MMM yyyy, HH:mm", timeZone);
}

std::optional<QString> PollDetails::deadlineText(const QTimeZone& timeZone) const
{
    if (!closesAt)
        return std::nullopt;
    return QStringLiteral("срок ") + RuDateFormat::format(*closesAt, u"d MMM yyyy, HH:mm", timeZone);
}

} // namespace qelt
