/*
 * Checks the two times kept for each chat in the readState table, through loading, plain saving
 * and guarded advancing. Saving replaces the whole row, while advancing keeps the later value of
 * each time and returns the outcome. An advance states the session generation, and if wanted the
 * owner, that it expects, and gives nothing when the session no longer matches. Some tests write
 * or drop the table with plain SQL to reach states that saving would not produce.
 */
#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatReadStateRows.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class ReadStateTest : public StoreFixture {
protected:
    std::optional<ChatReadState> load(const QString& chatId) { return runTask(store->readStates().loadReadState(chatId)); }
    // Without an owner just the generation is compared, so tests that prepare no account can use
    // the defaults.
    std::optional<ChatReadState> advance(const QString& chatId, ChatReadState by, qint64 generation = 0,
                                         std::optional<QString> owner = std::nullopt)
    {
        return runTask(store->readStates().advanceReadStateTransaction(chatId, by, ChatStore::Expected{generation, owner, std::nullopt, {}, {}}));
    }
};

// 2026-12-19 at the given hour and minute, UTC.
Date clock(int hour, int minute)
{
    // The result is in microseconds and needs 64 bits. For example, clock(9, 30) adds 34,200
    // seconds to the start of the day before multiplying.
    return Date{(qint64(1'797'638'400) + hour * 3600 + minute * 60) * 1'000'000};
}

// The zero point of the stored columns, which hold seconds as real numbers.
const Date reference{978'307'200'000'000}; // 2001-01-01T00:00:00Z

} // namespace

TEST_F(ReadStateTest, ReadingTellsAMissingRowFromOneWithoutTimes)
{
    exec(*store, QStringLiteral("INSERT INTO readState VALUES ('empty', NULL, NULL), ('zero', 0.0, 0.0), "
                                "('half', 1.5, NULL), ('before', -86400.25, NULL)"));
    struct Case {
        const char* chat;
        std::optional<ChatReadState> expected;
    };
    // A stored 0.0 is a time, the reference itself, while NULL is no time. The value 1.5 becomes
    // the reference plus 1,500,000 microseconds, and -86400.25 lies 86,400,250,000 before it.
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", ChatReadState{}},
        {"zero", ChatReadState{reference, reference}},
        {"half", ChatReadState{Date{reference.microsecondsSinceEpoch + 1'500'000}, std::nullopt}},
        {"before", ChatReadState{Date{reference.microsecondsSinceEpoch - 86'400'250'000}, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chat);
        EXPECT_EQ(load(QString::fromLatin1(c.chat)), c.expected);
    }
}

TEST_F(ReadStateTest, ARoundTripKeepsMicroseconds)
{
    // The second time lies before 1970. The first is stored as 819331200.123456 seconds; doubles
    // of that size are about 0.0000001 apart, so rounding finds the exact microsecond again.
    const ChatReadState state{Date{1'797'638'400'123'456}, Date{-1'234'567}};
    runTask(store->readStates().saveReadState(QStringLiteral("c"), state));
    EXPECT_EQ(load(QStringLiteral("c")), state);
    // Stored as seconds since 2001.
    EXPECT_DOUBLE_EQ(runTask(store->queue().read([](Database& db) {
                         Statement s = db.statement(QStringLiteral("SELECT deliveredAt FROM readState WHERE chatId = 'c'"));
                         s.step();
                         return s.real(0);
                     })),
                     StoredTime::seconds2001(state.deliveredAt.value()));
}

TEST_F(ReadStateTest, SavingOverwritesEvenWithOlderTimes)
{
    runTask(store->readStates().saveReadState(QStringLiteral("c"), ChatReadState{clock(10, 0), clock(10, 0)}));
    // The absent second time also replaces the stored one: nothing is merged with the old row.
    runTask(store->readStates().saveReadState(QStringLiteral("c"), ChatReadState{clock(9, 0), std::nullopt}));
    EXPECT_EQ(load(QStringLiteral("c")), (ChatReadState{clock(9, 0), std::nullopt}));
}

TEST_F(ReadStateTest, AdvancingMovesEachTimeOnlyForward)
{
    struct Case {
        const char* name;
        std::optional<ChatReadState> stored;
        ChatReadState by;
        ChatReadState expected;
    };
    // The two times move independently. In the first case 10:00 stays against 9:30, while 9:00
    // gives way to 9:45.
    const Case cases[] = {
        {"each the later", ChatReadState{clock(10, 0), clock(9, 0)}, ChatReadState{clock(9, 30), clock(9, 45)},
         ChatReadState{clock(10, 0), clock(9, 45)}},
        {"an absent change keeps the row", ChatReadState{clock(10, 0), std::nullopt}, ChatReadState{},
         ChatReadState{clock(10, 0), std::nullopt}},
        {"an absent time becomes present", ChatReadState{std::nullopt, clock(8, 0)}, ChatReadState{clock(7, 0), std::nullopt},
         ChatReadState{clock(7, 0), clock(8, 0)}},
        {"no row, no times", std::nullopt, ChatReadState{}, ChatReadState{}},
        {"no row", std::nullopt, ChatReadState{clock(7, 0), clock(6, 0)}, ChatReadState{clock(7, 0), clock(6, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without a stored state must find no row, so the one left by the case before is
        // removed.
        exec(*store, QStringLiteral("DELETE FROM readState"));
        if (c.stored)
            runTask(store->readStates().saveReadState(QStringLiteral("c"), *c.stored));
        EXPECT_EQ(advance(QStringLiteral("c"), c.by), c.expected);
        EXPECT_EQ(load(QStringLiteral("c")), c.expected); // a row even when nothing moved
    }
}

TEST_F(ReadStateTest, AnAdvanceCapturedBeforeAWipeWritesNothing)
{
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u"))));
    const qint64 captured = runTask(store->sessionGeneration());
    // The wipe raises the generation by one, which is why captured + 1 is the current value
    // further down.
    ASSERT_TRUE(runTask(store->clear()));
    EXPECT_EQ(advance(QStringLiteral("c"), ChatReadState{clock(7, 0), std::nullopt}, captured, QStringLiteral("u")),
              std::nullopt);
    EXPECT_EQ(load(QStringLiteral("c")), std::nullopt);
    // Another owner than the stored one is refused too; the current account passes.
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("v"))));
    // The generation is right this time, so the refusal comes from the owner alone.
    EXPECT_EQ(advance(QStringLiteral("c"), ChatReadState{clock(7, 0), std::nullopt}, captured + 1, QStringLiteral("u")),
              std::nullopt);
    EXPECT_EQ(advance(QStringLiteral("c"), ChatReadState{clock(7, 0), std::nullopt}, captured + 1, QStringLiteral("v")),
              (ChatReadState{clock(7, 0), std::nullopt}));
}

TEST_F(ReadStateTest, ReadErrorsGiveNothingAndGuardedErrorsAreThrown)
{
    // Makes every later statement on the table fail.
    exec(*store, QStringLiteral("DROP TABLE readState"));
    EXPECT_EQ(load(QStringLiteral("c")), std::nullopt);
    runTask(store->readStates().saveReadState(QStringLiteral("c"), ChatReadState{})); // dropped quietly
    // An advance must not hide the failure, because an empty result already means that it was
    // refused.
    EXPECT_THROW(advance(QStringLiteral("c"), ChatReadState{}), DatabaseError);
}

// Callers write the expectations in place inside their co_await; GCC 12 destroyed such
// a braced aggregate twice, so its owner text and hooks must come through intact.
TEST_F(ReadStateTest, ExpectationsWrittenInsideACoAwaitComeThroughIntact)
{
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u1"))));
    auto token = std::make_shared<int>(1);
    // Put together at run time so that the text has counted storage of its own. A literal's static
    // data would not show a wrong number of releases.
    const QString owner = QStringLiteral("u") + QString::number(1);
    // The captured token makes copies of the hook countable: one reference here and one in the
    // test's own variable.
    const std::function<void(Database&)> prelude = [token](Database&) {};
    auto body = [&]() -> QCoro::Task<std::optional<ChatReadState>> {
        // The braces stay inside the co_await expression on purpose, as this form is what the test
        // is about. Moving them into a named variable would test something else.
        co_return co_await store->readStates().advanceReadStateTransaction(QStringLiteral("c"), ChatReadState{clock(7, 0), std::nullopt},
                                                              {0, owner, std::nullopt, prelude});
    };
    EXPECT_EQ(runTask(body()), (ChatReadState{clock(7, 0), std::nullopt}));
    // Checked after the call, when the temporary that shared this text has been destroyed.
    EXPECT_EQ(owner, QStringLiteral("u1"));
    // Ours and the prelude's copy above, once the worker has let go of the job.
    EXPECT_TRUE(waitUntil([&] { return token.use_count() == 2; })) << token.use_count();
}
