// The poll records and their texts, the polls' REST calls and the polls list's votes,
// archiving and deletion.

#include "Events/CommunityFixture.h"

#include "Polls/Poll.h"
#include "Polls/PollDraft.h"
#include "Polls/PollsAPI.h"
#include "Polls/PollsStore.h"

namespace qelt::test {
namespace {

TEST(PollRecordsTest, ReadsLenientlyWithItsDefaults)
{
    // The smallest accepted poll is an id alone, and a numeric one becomes text. Everything else
    // falls back to an open poll with no vote and no deadline.
    const auto bare = Poll::fromJSON(json(R"({"id": 7})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->id, "7");
    EXPECT_TRUE(bare->canVote());
    EXPECT_FALSE(bare->voted());
    EXPECT_EQ(bare->totalText(), "0 голосов");
    for (const char* text : {R"({"id": ""})", R"({"question": "?"})", "[]"})
        EXPECT_FALSE(Poll::fromJSON(json(text))) << text;
    // Flags count only as JSON booleans, so "true" and 1 both read as false. myOptionId is judged
    // by its presence, so even an empty one means the user has voted.
    const auto poll = Poll::fromJSON(json(R"({"id": "p", "votesPublic": "true", "allowCustom": 1, "myOptionId": "",
        "options": [{"text": "без id"}, {"id": "o1", "voters": null}, {"id": "o2", "voters": "все"},
                    {"id": "o3", "voters": [{"userName": "Анна"}, 5]}]})"));
    ASSERT_TRUE(poll);
    EXPECT_FALSE(poll->votesPublic);
    EXPECT_FALSE(poll->allowCustom);
    EXPECT_TRUE(poll->voted());
    EXPECT_TRUE(poll->showResults());
    // The option without an id is dropped, which shifts the rest: index 0 is o1. Its null voters
    // stay unset, while the string in o2 reads as an empty list.
    ASSERT_EQ(poll->options.size(), 3);
    EXPECT_FALSE(poll->options[0].voters);
    EXPECT_TRUE(poll->options[1].voters && poll->options[1].voters->isEmpty());
    EXPECT_FALSE(poll->options[1].votersLine());
    // The entry 5 is kept as a voter with an empty name, which is why the line ends in a
    // separator.
    EXPECT_EQ(poll->options[2].votersLine(), std::optional<QString>("Анна, "));
    EXPECT_EQ(poll->votersNote(), std::optional<QString>("Имена видны только администраторам"));
}

TEST(PollRecordsTest, SharesPercentagesAndTotals)
{
    // Halves round up, so 1 of 8, or 12.5%, shows as 13%. With 3 votes of a total of 2 the text
    // says 150% but the fraction stops at 1, and a total of 0 gives 0 instead of a division by
    // zero.
    const struct {
        qint64 total, count;
        const char* percent;
        double fraction;
    } cases[] = {{3, 1, "33%", 1.0 / 3}, {3, 2, "67%", 2.0 / 3}, {8, 1, "13%", 0.125}, {2, 3, "150%", 1},
                 {0, 4, "0%", 0}};
    for (const auto& c : cases) {
        Poll poll;
        poll.total = c.total;
        PollOption option;
        option.count = c.count;
        EXPECT_EQ(poll.percentText(option), c.percent);
        EXPECT_DOUBLE_EQ(poll.fraction(option), c.fraction);
    }
    // Russian picks the form by the last digits: 21 goes with 1 and 22 with 2, but 11 and 112 take
    // the plural of the teens.
    const struct {
        qint64 n;
        const char* text;
    } totals[] = {{1, "1 голос"}, {21, "21 голос"}, {22, "22 голоса"}, {11, "11 голосов"}, {112, "112 голосов"}};
    for (const auto& t : totals) {
        Poll poll;
        poll.total = t.n;
        EXPECT_EQ(poll.totalText(), t.text);
    }
    Poll closed;
    closed.closed = true;
    EXPECT_EQ(closed.deadlineText(QTimeZone::utc()), std::optional<QString>("Закрыто"));
    EXPECT_FALSE(Poll().deadlineText(QTimeZone::utc()));
    // An empty name that was sent is kept as it is. The fallback "Участник" is for an entry that
    // carries no name, such as the 5.
    const auto details = PollDetails::fromJSON(json(R"({"id": "p", "votes": [{"userName": ""}, 5]})"));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->votes[0].userName, "");
    EXPECT_EQ(details->votes[0].optionText, "—");
    EXPECT_EQ(details->votes[1].userName, "Участник");
    EXPECT_FALSE(details->createdText(QTimeZone::utc()));
}

class PollsStoreTest : public CommunityTest {};

TEST_F(PollsStoreTest, VotesGoOutOnceAndNeverForAClosedPoll)
{
    answer("/polls", 200, R"([{"id": "open", "options": [{"id": "o1"}]}, {"id": "shut", "closed": true}])");
    PollsStore store(QStringLiteral("f1"), PollsAPI(*client), context);
    runTask(store.refresh());
    EXPECT_EQ(sent.back().query.value("familyId"), "f1");
    EXPECT_FALSE(store.canVote("shut"));
    // An id missing from the list is not blocked; a poll known to be closed is. Voting in the
    // closed one finishes quietly without a request.
    EXPECT_TRUE(store.canVote("unknown"));
    runTask(store.vote(QStringLiteral("shut"), QStringLiteral("o1")));
    EXPECT_EQ(sentTo("/polls/shut/vote"), 0);

    answer("/polls/open/vote", 204, "");
    // While the vote is in flight the same poll takes no other, so the nested call returns without
    // sending and the count stays at 1.
    during["/polls/open/vote"] = [&] {
        EXPECT_FALSE(store.canVote("open"));
        runTask(store.vote(QStringLiteral("open"), QStringLiteral("o1")));
    };
    runTask(store.vote(QStringLiteral("open"), QStringLiteral("o1")));
    EXPECT_EQ(sentTo("/polls/open/vote"), 1);
    // The vote is the last request so far, so no list reload has been sent after it yet.
    EXPECT_EQ(sent.back().path, "/polls/open/vote");
    EXPECT_TRUE(store.canVote("open"));

    // Text that is blank after trimming is turned down with false before anything is sent.
    // Otherwise the trimmed text goes out as customText.
    EXPECT_FALSE(runTask(store.voteCustom(QStringLiteral("open"), QStringLiteral(" \n "))));
    EXPECT_TRUE(runTask(store.voteCustom(QStringLiteral("open"), QStringLiteral("  Уха "))));
    EXPECT_EQ(sent.back().body, std::optional(json(R"({"customText": "Уха"})")));
}

TEST_F(PollsStoreTest, ArchiveRemovesAtOnceAndAFailureKeepsThePoll)
{
    answer("/polls", 200, R"([{"id": "a"}, {"id": "b"}])");
    PollsStore store(std::nullopt, PollsAPI(*client), context);
    runTask(store.refresh());
    int changes = 0;
    QObject watcher;
    // The comparison binds tighter than +=, so each matching change adds 1 and any other adds 0.
    context->bus().subscribe(&watcher, {}, [&changes](const CommunityChange& c) { changes += c == CommunityChange::polls(); });
    answer("/polls/a", 500, R"({"message": "Нельзя"})");
    EXPECT_EQ(statusOf(failureOf(store.deleteForever(QStringLiteral("a")))), 500);
    EXPECT_EQ(store.items()->size(), 2);
    EXPECT_FALSE(store.isBusy("a"));
    EXPECT_EQ(changes, 0);
    answer("/polls/a/archive", 204, "");
    runTask(store.archive(QStringLiteral("a")));
    // The list path still answers with both polls, so a missing "a" is the store's own removal and
    // not the result of a reload.
    ASSERT_EQ(store.items()->size(), 1);
    EXPECT_EQ(store.items()->at(0).id, "b");
    EXPECT_EQ(changes, 1);
}

// The family comes from the store and not from the draft, so the same draft gives two different
// bodies. The blank middle answer is left out of both.
TEST_F(PollsStoreTest, CreateSendsTheFormsBodyForTheStoresFamily)
{
    PollDraft draft = PollDraft::make(QStringLiteral(" Куда? "));
    draft.options = {QStringLiteral("A"), QStringLiteral(" "), QStringLiteral("B")};
    PollsStore store(QStringLiteral("f1"), PollsAPI(*client), context);
    answer("/polls", 204, "");
    runTask(store.create(draft));
    EXPECT_EQ(sent.back().method, HTTPMethod::Post);
    EXPECT_EQ(sent.back().body, std::optional(json(R"({"question": "Куда?", "options": ["A", "B"], "votesPublic": false,
                                                      "allowCustom": false, "familyId": "f1"})")));
    // The general list's poll names no family.
    PollsStore general(std::nullopt, PollsAPI(*client), context);
    runTask(general.create(draft));
    EXPECT_EQ(sent.back().body, std::optional(json(R"({"question": "Куда?", "options": ["A", "B"], "votesPublic": false,
                                                      "allowCustom": false})")));
}

} // namespace
} // namespace qelt::test
