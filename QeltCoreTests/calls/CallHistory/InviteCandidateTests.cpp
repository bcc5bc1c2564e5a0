/*
 * Checks the values and plain functions behind the invite list and the incoming call screen,
 * without an event loop. Candidates come from JSON or from the call history; InviteSections::make
 * then filters them by a query and splits them into recent people and the rest, and inviteRowState
 * decides how a row is shown. Expected lists are compared by id, in order, so a wrong sort fails
 * as surely as a wrong filter.
 */
#include "CallHistory/InviteCandidate.h"

#include "Values/JSONValue.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::CallUI;

namespace {

// The values go in by position, so a change in the order of InviteCandidate's fields has to be
// followed here.
InviteCandidate person(const QString& id, std::optional<QString> first, QString login = {})
{
    return InviteCandidate{id, std::move(first), std::nullopt, std::nullopt, std::nullopt, std::move(login), std::nullopt};
}

std::vector<QString> ids(const std::vector<InviteCandidate>& list)
{
    std::vector<QString> out;
    for (const auto& c : list)
        out.push_back(c.id);
    return out;
}

// The type follows whether peerId is present, not whether it holds text: an empty string still
// makes a "direct" entry. Chat and caller get different pictures, so a test can see which side a
// candidate was built from.
CallLogEntry entry(std::optional<QString> peerId, std::optional<QString> callerId, const QString& title)
{
    return CallLogEntry::make("e", "c", peerId ? "direct" : "group", title, QStringLiteral("/chat.png"), peerId,
                              std::nullopt, false, QStringLiteral("Звонящий"), callerId, QStringLiteral("/caller.png"),
                              false, 0, false, Date());
}

} // namespace

TEST(CallIncoming, TextsAndCancellationMatching)
{
    EXPECT_EQ(Incoming::kindText(true), "Входящий видеозвонок");
    EXPECT_EQ(Incoming::kindText(false), "Входящий звонок");

    const auto cancel = [](const char* json) {
        return CallServerEvent::parse(u"call:cancelled", JSONValue::fromData(json));
    };
    // The room may come as roomId or chatId. An event that names no room matches any call, as does
    // an empty push id, while another kind of event does not match even with a room given.
    EXPECT_TRUE(Incoming::cancelMatches(cancel(R"({"roomId":"r1"})"), "r1"));
    EXPECT_TRUE(Incoming::cancelMatches(cancel(R"({"chatId":"r1"})"), "r1"));
    EXPECT_FALSE(Incoming::cancelMatches(cancel(R"({"roomId":"r2"})"), "r1"));
    EXPECT_TRUE(Incoming::cancelMatches(cancel(R"({})"), "any"));
    EXPECT_FALSE(Incoming::cancelMatches(CallServerEvent::parse(u"call:declined", JSONValue::fromData(R"({"room":"r1"})")), "r1"));
    EXPECT_TRUE(Incoming::pushCancelMatches("", "r1"));
    EXPECT_TRUE(Incoming::pushCancelMatches("r1", "r1"));
    EXPECT_FALSE(Incoming::pushCancelMatches("r2", "r1"));
}

TEST(InviteCandidate, ReadsJSONAndNamesAndMatches)
{
    // A numeric id is accepted and kept as text, 42 as "42"; a missing login becomes an empty
    // string.
    const auto numeric = InviteCandidate::fromJSON(JSONValue::fromData(R"({"id":42,"firstName":"Оля"})"));
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->id, "42");
    EXPECT_EQ(numeric->login, "");
    // Refused in turn for an empty id, for not being an object, and for having no id.
    for (const char* bad : {R"({"id":""})", R"(["id"])", R"({"login":"x"})"})
        EXPECT_FALSE(InviteCandidate::fromJSON(JSONValue::fromData(bad))) << bad;

    // A name made of spaces counts as no name, so both cases fall back to the same word.
    EXPECT_EQ(person("1", QStringLiteral("   ")).displayName(), "Участник");
    EXPECT_EQ(person("1", std::nullopt).displayName(), "Участник");
    const InviteCandidate olga = person("7", QStringLiteral("Ольга"), "olga.k");
    // The candidate's side is lowercased but the query is not, so whoever calls matches() must
    // lowercase it first. InviteSections::make does so, as the " АНЯ " query further down shows.
    EXPECT_TRUE(olga.matches("olga"));
    EXPECT_TRUE(olga.matches("ольга"));
    EXPECT_FALSE(olga.matches("Ольга")); // the query is taken as passed
    const InvitedPeer invited = olga.invitedPeer();
    EXPECT_EQ(invited.id, "7");
    EXPECT_EQ(invited.name, "Ольга");
    // Someone just invited has not joined yet, so the peer starts out waiting.
    EXPECT_TRUE(invited.isWaiting());
    EXPECT_EQ(InviteTexts::noSlots(), "В звонке всего 6 мест");
}

TEST(InviteCandidate, RecentCandidatesFromTheHistory)
{
    // Taken in order: u2 is added, its second entry is dropped as a duplicate, the empty peer
    // falls back to the caller u3, the group called by "me" is the user, and the last entry has no
    // id to use.
    const auto recent = recentCandidates({entry(QStringLiteral("u2"), QStringLiteral("u1"), "Борис"),
                                          entry(QStringLiteral("u2"), QStringLiteral("u2"), "Борис снова"),
                                          entry(QStringLiteral(""), QStringLiteral("u3"), "Дача"),
                                          entry(std::nullopt, QStringLiteral("me"), "Моя группа"),
                                          entry(std::nullopt, std::nullopt, "Никто")},
                                         QStringLiteral("me"));
    EXPECT_EQ(ids(recent), (std::vector<QString>{"u2", "u3"}));
    // The first entry for an id wins, so the later title is not used.
    EXPECT_EQ(recent[0].firstName, QStringLiteral("Борис"));
    EXPECT_EQ(recent[0].avatarUrl, QStringLiteral("/chat.png"));
    // Present but empty: a missing last name would compare unequal here.
    EXPECT_EQ(recent[0].lastName, QString(""));
    EXPECT_EQ(recent[1].firstName, QStringLiteral("Звонящий")); // from the caller, not the group title
    EXPECT_EQ(recent[1].avatarUrl, QStringLiteral("/caller.png"));
}

TEST(InviteCandidate, SectionsFilterDeduplicateAndOrder)
{
    // The display name is passed in, and the rest is sorted by what it returns. Candidate x has no
    // first name and so sorts as "Участник", after the names in "а" and before "яна".
    const auto name = [](const InviteCandidate& c) { return c.displayName(); };
    const std::vector<InviteCandidate> recent{person("b", QStringLiteral("Борис"))};
    const std::vector<InviteCandidate> all{person("z", QStringLiteral("яна")), person("b", QStringLiteral("Борис")),
                                           person("a2", QStringLiteral("Аня")), person("a1", QStringLiteral("Ан")),
                                           person("x", std::nullopt, "anya.x"), person("a3", QStringLiteral("аня"))};

    // A blank query keeps everyone. Борис is in both inputs but stays under recent alone, so the
    // rest has five people, not six.
    const auto everyone = InviteSections::make(recent, all, "   ", name);
    EXPECT_EQ(ids(everyone.recent), (std::vector<QString>{"b"}));
    // A prefix first; equal keys keep their order; "Участник" sorts under its name.
    EXPECT_EQ(ids(everyone.rest), (std::vector<QString>{"a1", "a2", "a3", "x", "z"}));
    // A byte order mark is white space too: the query is blank.
    EXPECT_EQ(ids(InviteSections::make(recent, all, QStringLiteral("\uFEFF "), name).rest), ids(everyone.rest));

    // Trimmed and lowercased to "аня", which finds a2 and a3; "Ан" is too short to contain it. The
    // filter applies to recent too, and Борис drops out.
    const auto found = InviteSections::make(recent, all, " АНЯ ", name);
    EXPECT_TRUE(found.recent.empty());
    EXPECT_EQ(ids(found.rest), (std::vector<QString>{"a2", "a3"}));
    EXPECT_EQ(ids(InviteSections::make(recent, all, "ANYA", name).rest), (std::vector<QString>{"x"})); // by login
    EXPECT_TRUE(InviteSections::make(recent, all, "никого", name).isEmpty());
}

TEST(InviteCandidate, TheRestIsInRussianAlphabeticalOrder)
{
    const auto name = [](const InviteCandidate& c) { return c.displayName(); };
    const std::vector<InviteCandidate> all{person("ya", QStringLiteral("Яков")),   person("yo", QStringLiteral("Ёлка")),
                                           person("zh", QStringLiteral("Жанна")),  person("ye", QStringLiteral("Елена")),
                                           person("a", QStringLiteral("Алла")),    person("yo2", QStringLiteral("ёж"))};
    // By UTF-16 units "ё" came after "я" and "Ё" before "А"; a dictionary reads "ё" as "е".
    EXPECT_EQ(ids(InviteSections::make({}, all, "", name).rest),
              (std::vector<QString>{"a", "yo2", "ye", "yo", "zh", "ya"}));
}

TEST(InviteCandidate, RowStates)
{
    // "p" is in two sets on purpose: being in the call has to win over having just been invited.
    const QSet<QString> peers{"p"}, invited{"i"}, just{"j", "p"};
    EXPECT_EQ(inviteRowState("p", peers, invited, just), InviteRowState::inCall);
    EXPECT_EQ(inviteRowState("j", peers, invited, just), InviteRowState::waiting);
    EXPECT_EQ(inviteRowState("i", peers, invited, just), InviteRowState::waiting);
    EXPECT_EQ(inviteRowState("n", peers, invited, just), InviteRowState::available);
    EXPECT_EQ(subtitle(InviteRowState::inCall), QStringLiteral("Уже в разговоре"));
    EXPECT_FALSE(isEnabled(InviteRowState::inCall));
    EXPECT_EQ(subtitle(InviteRowState::waiting), QStringLiteral("Позван, ждём ответа"));
    // A waiting row stays enabled, so the person can be invited again; being in the call is what
    // disables a row.
    EXPECT_TRUE(isEnabled(InviteRowState::waiting));
    // No subtitle at all, rather than an empty one.
    EXPECT_EQ(subtitle(InviteRowState::available), std::nullopt);
}
