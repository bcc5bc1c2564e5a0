// The create-poll draft (answer fields, validation, the deadline, the body), the poll
// archive (restore and delete confirmed by the server, one at a time) and one poll's details
// (read on request, kept over a failed reload).

#include "Events/CommunityFixture.h"

#include "Dates/HumanDate.h"
#include "Polls/PollArchiveStore.h"
#include "Polls/PollDetailsStore.h"
#include "Polls/PollDraft.h"
#include "Polls/PollsText.h"

namespace qelt::test {
namespace {

// Dereferences the parsed date unchecked, so it takes only text that parses. UTC is passed as the
// zone for the parser.
Date iso(const char* text) { return *HumanDate::parseServerDate(QString::fromLatin1(text), QTimeZone::utc()); }

TEST(PollDraftTest, ValidatesTheQuestionAndTwoFilledAnswers)
{
    struct Case {
        const char* question;
        QList<QString> options;
        bool valid;
        QList<QString> filled;
    };
    // Trimming must cover the no-break space and the byte order mark besides ordinary blanks. In
    // the fourth row nbsp + "Лес\t" becomes "Лес", and a field made of those two characters counts
    // as empty.
    const QString nbsp = QString(QChar(0x00A0)), bom = QString(QChar(0xFEFF));
    const Case cases[] = {
        {"", {"", ""}, false, {}},
        {" \n\t", {"Да", "Нет"}, false, {"Да", "Нет"}},
        {"Куда?", {"Лес", "", "  "}, false, {"Лес"}},
        {"Куда?", {nbsp + "Лес\t", bom + "Море\n", nbsp + bom}, true, {"Лес", "Море"}},
        {"Куда?", {"Лес", "Лес"}, true, {"Лес", "Лес"}},
    };
    // Equal answers are not merged, so "Лес" twice is a valid pair. The second row shows that a
    // blank question fails even with two good answers, and one message serves both faults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        PollDraft draft = PollDraft::make(QString::fromUtf8(c.question));
        draft.options = c.options;
        EXPECT_EQ(draft.filledOptions(), c.filled);
        EXPECT_EQ(draft.error(), c.valid ? std::nullopt : std::optional(PollsText::needQuestionAndOptions));
    }
    const PollDraft fresh = PollDraft::make(std::nullopt);
    EXPECT_EQ(fresh.options.size(), 2);
    EXPECT_FALSE(fresh.canRemoveOption());
    // The index is counted from zero and the hint from one, so 2 gives "Вариант 3".
    EXPECT_EQ(PollDraft::optionHint(2), "Вариант 3");
}

TEST(PollDraftTest, KeepsAtLeastTwoAnswerFields)
{
    PollDraft draft = PollDraft::make(QStringLiteral("?"));
    draft.addOption();
    draft.options = {"a", "b", "c"};
    // With three fields the valid indexes are 0 to 2. Anything outside is refused without touching
    // the list, and at two fields even the valid index 0 is refused.
    EXPECT_FALSE(draft.removeOption(3));
    EXPECT_FALSE(draft.removeOption(-1));
    EXPECT_EQ(draft.options.size(), 3);
    EXPECT_TRUE(draft.removeOption(1));
    EXPECT_EQ(draft.options, (QList<QString>{"a", "c"}));
    EXPECT_FALSE(draft.canRemoveOption());
    EXPECT_FALSE(draft.removeOption(0));
    EXPECT_EQ(draft.options.size(), 2);
}

TEST(PollDraftTest, TheDeadlineIsTwentyLocalOnItsDayAndGoesOutInUTC)
{
    const QTimeZone plusThree(3 * 3600);
    const Date day = iso("2026-03-05T22:10:00Z"); // 6 March, 01:10 local
    // The day is read in the given zone, not in UTC. 22:10Z on 5 March is already 6 March at +3,
    // so the default 20:00 falls on the 6th and becomes 17:00Z.
    EXPECT_EQ(PollDraft::deadline(day, std::nullopt, std::nullopt, plusThree), iso("2026-03-06T17:00:00Z"));
    EXPECT_EQ(PollDraft::deadline(day, 9, 30, plusThree), iso("2026-03-06T06:30:00Z"));
    // Too large values roll over and are not clamped: 24 hours and 90 minutes after the start of 6
    // March is 01:30 on the 7th, or 22:30Z on the 6th.
    EXPECT_EQ(PollDraft::deadline(day, 24, 90, plusThree), iso("2026-03-06T22:30:00Z"));

    const Date now = iso("2026-03-01T12:00:00Z");
    PollDraft draft = PollDraft::make(QStringLiteral("  Куда?  "));
    draft.options = {" Лес ", "Море", ""};
    EXPECT_EQ(draft.deadlineText(plusThree), "Без срока");
    // 259,200,000,000 microseconds are three days. The range below ends 365 days after now.
    EXPECT_EQ(draft.initialDeadlineDay(now).microsecondsSinceEpoch - now.microsecondsSinceEpoch, 259'200'000'000);
    EXPECT_EQ(PollDraft::deadlineRange(now).second.microsecondsSinceEpoch - now.microsecondsSinceEpoch,
              365 * 86'400'000'000LL);
    // The body holds trimmed texts and drops the blank third answer. An unset deadline and family
    // leave their keys out instead of sending null.
    EXPECT_EQ(draft.makeBody(std::nullopt),
              json(R"({"question": "Куда?", "options": ["Лес", "Море"], "votesPublic": false, "allowCustom": false})"));

    // Three days after now is 4 March, 15:00 local, so the deadline is that day at 20:00, or
    // 17:00Z. Once set, it is also the day the draft proposes.
    draft.closesAt = PollDraft::deadline(draft.initialDeadlineDay(now), std::nullopt, std::nullopt, plusThree);
    draft.allowCustom = true;
    EXPECT_EQ(draft.initialDeadlineDay(now), *draft.closesAt);
    EXPECT_EQ(draft.deadlineText(plusThree), "4 марта, 20:00");
    EXPECT_EQ(draft.makeBody(QStringLiteral("f1")),
              json(R"({"question": "Куда?", "options": ["Лес", "Море"], "votesPublic": false, "allowCustom": true,
                       "closesAt": "2026-03-04T17:00:00.000Z", "familyId": "f1"})"));
    EXPECT_EQ(PollsText::emptyHint(true), "Создайте первое — кнопка внизу");
    EXPECT_EQ(PollsText::emptyHint(false), "Предложите вопрос — кнопка внизу");
}

class PollArchiveTest : public CommunityTest {};

TEST_F(PollArchiveTest, RestoreAndDeleteChangeTheListOnlyOnceConfirmed)
{
    answer("/polls/archived", 200, R"([{"id": "p1"}, {"id": "p2"}])");
    PollArchiveStore store(PollsAPI(*client), context);
    runTask(store.refresh());
    int changes = 0;
    QObject watcher;
    context->bus().subscribe(&watcher, {}, [&changes](const CommunityChange& change) {
        changes += change.is<CommunityChange::Polls>() ? 1 : 0;
    });

    answer(HTTPMethod::Delete, "/polls/p1", 500, R"({"message": "Нет прав"})");
    // Starts a second deletion while the first is in flight. The single request counted below
    // shows that it sent nothing.
    during["/polls/p1"] = [&] { auto again = store.deleteForever("p1"); Q_UNUSED(again); };
    EXPECT_EQ(statusOf(failureOf(store.deleteForever("p1"))), 500);
    EXPECT_EQ(sentTo("/polls/p1"), 1);
    // The server refused, so p1 must still be listed, free for another try, and unannounced on the
    // bus.
    EXPECT_EQ(store.items()->size(), 2);
    EXPECT_FALSE(store.isBusy("p1"));
    EXPECT_EQ(changes, 0);

    answer("/polls/p1/unarchive", 204, "");
    runTask(store.unarchive("p1"));
    // The change reloads this store too.
    answer("/polls/archived", 200, R"([{"id": "p2"}])");
    ASSERT_TRUE(store.items());
    EXPECT_EQ(store.items()->size(), 1);
    EXPECT_EQ(changes, 1);
    // Lets the reload caused by the change go out. With the first refresh that makes at least two
    // reads.
    spin(10);
    EXPECT_GE(sentTo("/polls/archived"), 2);
}

TEST_F(PollArchiveTest, DetailsReadOnRequestAndKeepTheirLastAnswer)
{
    PollDetailsStore store(PollsAPI(*client), QStringLiteral("p1"), context);
    answer("/polls/p1/details", 200, R"({"id": "p1", "question": "Куда?", "votes": [{"userName": "Анна"}]})");
    store.load();
    store.load();
    runTask(store.refresh());
    ASSERT_TRUE(store.details());
    EXPECT_EQ(store.details()->votes.size(), 1);
    // Counted once the details are there, so the next load() must add nothing, while refresh()
    // below must add exactly one.
    const int reads = sentTo("/polls/p1/details");
    store.load();
    spin(10);
    EXPECT_EQ(sentTo("/polls/p1/details"), reads);

    // Status 200 alone is not success: without an id the answer is no valid details record. The
    // store then keeps the earlier question and sets loadError().
    answer("/polls/p1/details", 200, R"({"question": "no id"})");
    runTask(store.refresh());
    EXPECT_EQ(sentTo("/polls/p1/details"), reads + 1);
    EXPECT_EQ(store.details()->question, "Куда?");
    EXPECT_TRUE(store.loadError());
    EXPECT_FALSE(store.isLoading());
}

} // namespace
} // namespace qelt::test
