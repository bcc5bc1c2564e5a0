/*
 * Checks the info store over a chat database alone, with no server or chat list behind it. Star
 * marks are written to the database and read back into the store, while messages are merged from
 * stored rows and the live ones a test passes in. Both kinds of load wait for the database's
 * worker, so tests hold that worker to close the store or end the sign-in between question and
 * answer. The signedIn flag stands in for the session and is read at each check.
 */
#include "ChatInfoStore/ChatInfoStore.h"

#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredMessageRow.h"
#include "Database/Database.h"

#include "ChatInfo/ChatInfoFixtures.h"
#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>
#include <future>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

class ChatInfoStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = runTask(ChatStore::open(dir.path()));
    }

    ChatInfoDependencies deps()
    {
        // The fields left out keep their defaults. The flag is read through this, so a change
        // during a load is seen when the load resumes.
        return {db.get(), [this] { return signedIn; }, QTimeZone::utc()};
    }

    void putStored(const std::vector<ChatMessage>& messages)
    {
        // Copied into the job because it runs on the database's worker. Each row goes under its
        // message's own chat, which lets one call fill several chats.
        runTask(db->queue().write([messages](Database& d) {
            for (const ChatMessage& m : messages)
                StoredMessageRow::writeMessageRow(d, m, m.chatId);
        }));
    }

    qint64 starredRows()
    {
        return runTask(db->queue().read([](Database& d) {
            // A missing value becomes -1, so it cannot pass for an empty table.
            return d.scalarInt64(QStringLiteral("SELECT count(*) FROM mediaFavorite")).value_or(-1);
        }));
    }

    // Declared before the database, so the database is closed before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<ChatStore> db;
    bool signedIn = true;
};

// Holds the database's worker until opened, so that what is asked meanwhile is
// answered only afterwards.
class Gate {
public:
    // The job sits on the worker until the promise is kept; later jobs queue behind it. The future
    // is shared so that the job can be copied.
    explicit Gate(ChatStore& db)
        : m_held(db.queue().access([opened = m_opened.get_future().share()](Database&) { opened.wait(); }))
    {
    }
    // A test that returns early would otherwise leave the worker waiting for good.
    ~Gate() { open(); }
    void open()
    {
        // The test opens the gate and the destructor opens it again. A promise can be kept once
        // and the task is moved away, so the second call must do nothing.
        if (std::exchange(m_open, true))
            return;
        m_opened.set_value();
        runTask(std::move(m_held));
    }

private:
    // Must stay above m_held, whose initialiser takes the future from this promise.
    std::promise<void> m_opened;
    QCoro::Task<void> m_held;
    bool m_open = false;
};

QStringList idsOf(const std::vector<ChatMessage>& messages)
{
    // Written as "id=text", so a comparison shows the order and also which copy of a message was
    // kept.
    QStringList out;
    for (const ChatMessage& m : messages)
        out << m.id + u'=' + m.text.value_or(QString());
    return out;
}

} // namespace

TEST_F(ChatInfoStoreTest, TogglingAStarTwiceAddsThenRemovesTheMarkInTheDatabase)
{
    ChatInfoStore store(ChatRoute::make(u"c1"_qs, u"Чат"_qs, std::nullopt, u"group"_qs), deps());
    QSignalSpy changed(&store, &ChatInfoStore::starredIdsChanged);

    // The answer is the new state of the mark, not whether the call worked: true after adding,
    // false after removing.
    EXPECT_TRUE(runTask(store.toggleStar(u"m1"_qs)));
    EXPECT_EQ(store.starredIds(), QSet<QString>{u"m1"_qs});
    EXPECT_EQ(starredRows(), 1);
    // Another store over the same database sees the mark: it lives there, not in the store.
    ChatInfoStore other(store.route(), deps());
    runTask(other.reloadStarred());
    EXPECT_EQ(other.starredIds(), QSet<QString>{u"m1"_qs});

    EXPECT_FALSE(runTask(store.toggleStar(u"m1"_qs)));
    EXPECT_TRUE(store.starredIds().isEmpty());
    EXPECT_EQ(starredRows(), 0);
    // One signal for each toggle; the other store's reload is not counted here.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ChatInfoStoreTest, AFlipThroughThePortIsToldOnceItsMarksAreReadAgain)
{
    ChatInfoStore store(ChatRoute::make(u"c1"_qs, u"Чат"_qs, std::nullopt, u"group"_qs), deps());
    ChatInfoPort& port = store;
    std::vector<std::pair<QString, bool>> told;
    QObject::connect(&port, &ChatInfoPort::starFlipped, [&](const QString& id, bool starred) {
        // The marks the views read are already the new ones.
        EXPECT_EQ(port.starredIds().contains(id), starred);
        told.emplace_back(id, starred);
    });

    port.flipStar(u"m1"_qs);
    // The flip answers nothing at once. Its result comes through the signal after the database has
    // written and read, so the waits below keep the event loop running.
    EXPECT_TRUE(told.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 1; }, 5000));
    port.flipStar(u"m1"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 5000));
    EXPECT_EQ(told, (std::vector<std::pair<QString, bool>>{{u"m1"_qs, true}, {u"m1"_qs, false}}));
    EXPECT_EQ(starredRows(), 0);
}

TEST_F(ChatInfoStoreTest, AFailedWriteAnswersFalseAndAFailedReadLeavesNoMarks)
{
    ChatInfoStore store(ChatRoute::make(u"c1"_qs, u"Чат"_qs, std::nullopt, u"group"_qs), deps());
    EXPECT_TRUE(runTask(store.toggleStar(u"m1"_qs)));
    // With the table gone both the write and the reading after it fail. The m1 mark set before is
    // dropped as well, instead of being shown from an old read.
    runTask(db->queue().write([](Database& d) { d.execute(QStringLiteral("DROP TABLE mediaFavorite")); }));
    EXPECT_FALSE(runTask(store.toggleStar(u"m2"_qs)));
    EXPECT_TRUE(store.starredIds().isEmpty());
}

TEST_F(ChatInfoStoreTest, MergesStoredAndLiveMessagesByTimeAndIndexesThem)
{
    ChatMessage stored1 = infoMessage(u"s1"_qs, utcAt(2024, 1, 1), {file(u"image"_qs, u"/1.jpg"_qs)}, u"stored"_qs);
    ChatMessage stored2 = infoMessage(u"s2"_qs, utcAt(2024, 1, 3), {}, u"stored https://a.ru"_qs);
    putStored({stored1, stored2});
    ChatMessage liveCopy = stored1;
    // Same id and time as the stored message but another text, which shows that the stored copy
    // wins.
    liveCopy.text = u"live"_qs;
    const ChatMessage between = infoMessage(u"l1"_qs, utcAt(2024, 1, 2), {}, u"live"_qs);
    const ChatMessage sameTime = infoMessage(u"l2"_qs, utcAt(2024, 1, 3), {}, u"live"_qs);
    ChatMessage otherChat = infoMessage(u"x1"_qs, utcAt(2024, 1, 1), {}, u"stored"_qs);
    otherChat.chatId = u"c2"_qs;
    putStored({otherChat});

    ChatInfoStore store(ChatRoute::make(u"c1"_qs, u"Чат"_qs, std::nullopt, u"group"_qs), deps());
    QSignalSpy indexChanged(&store, &ChatInfoStore::indexChanged);
    // Passed out of order on purpose. By date s1 comes first, then l1, then s2 and l2 on the same
    // day, where the stored message goes before the live one.
    runTask(store.reloadMessages({sameTime, liveCopy, between}));

    EXPECT_EQ(idsOf(store.messages()),
              (QStringList{u"s1=stored"_qs, u"l1=live"_qs, u"s2=stored https://a.ru"_qs, u"l2=live"_qs}));
    ASSERT_EQ(store.index().media.size(), 1u);
    ASSERT_EQ(store.index().links.size(), 1u);
    // A link's id joins the message id and the address, so the same address in two messages gives
    // two entries.
    EXPECT_EQ(store.index().links[0].id(), u"s2|https://a.ru"_qs);
    EXPECT_EQ(indexChanged.count(), 1);

    // The same messages again publish nothing new.
    runTask(store.reloadMessages({sameTime, liveCopy, between}));
    EXPECT_EQ(indexChanged.count(), 1);
}

TEST_F(ChatInfoStoreTest, LoadsThatEndAfterTheStoreClosedOrTheSignInEndedPublishNothing)
{
    putStored({infoMessage(u"s1"_qs, utcAt(2024, 1, 1), {file(u"image"_qs, u"/1.jpg"_qs)})});
    runTask(db->chatRows().toggleMediaFavorite(u"s1"_qs));

    {
        ChatInfoStore store(ChatRoute::make(u"c1"_qs, u"Чат"_qs, std::nullopt, u"group"_qs), deps());
        Gate gate(*db);
        // Both loads are asked for while the worker is held, so neither can have its answer when
        // the store closes.
        auto messages = store.reloadMessages({});
        auto starred = store.reloadStarred();
        store.close();
        gate.open();
        runTask(std::move(messages));
        runTask(std::move(starred));
        EXPECT_TRUE(store.messages().empty());
        EXPECT_TRUE(store.starredIds().isEmpty());
        EXPECT_FALSE(runTask(store.toggleStar(u"s1"_qs)));
    }
    {
        ChatInfoStore store(ChatRoute::make(u"c1"_qs, u"Чат"_qs, std::nullopt, u"group"_qs), deps());
        Gate gate(*db);
        auto messages = store.reloadMessages({});
        auto starred = store.reloadStarred();
        signedIn = false; // signed out while the database answered
        gate.open();
        runTask(std::move(messages));
        runTask(std::move(starred));
        EXPECT_TRUE(store.messages().empty());
        EXPECT_TRUE(store.starredIds().isEmpty());
        // Nothing is written for a sign-in that ended.
        EXPECT_FALSE(runTask(store.toggleStar(u"s1"_qs)));
    }
    // The mark set at the start is still there: a single toggle let through would have removed it
    // and left 0.
    EXPECT_EQ(starredRows(), 1);
}

TEST_F(ChatInfoStoreTest, ALaterReloadSupersedesAnEarlierOneStillReading)
{
    putStored({infoMessage(u"s1"_qs, utcAt(2024, 1, 1))});
    ChatInfoStore store(ChatRoute::make(u"c1"_qs, u"Чат"_qs, std::nullopt, u"group"_qs), deps());
    auto first = store.reloadMessages({infoMessage(u"old"_qs, utcAt(2024, 1, 2))});
    auto second = store.reloadMessages({infoMessage(u"new"_qs, utcAt(2024, 1, 2))});
    // The later load is awaited first, so the earlier one may finish last; even then its "old"
    // message must not replace "new".
    runTask(std::move(second));
    runTask(std::move(first));
    ASSERT_EQ(store.messages().size(), 2u);
    EXPECT_EQ(store.messages()[1].id, u"new"_qs);
}

} // namespace qelt
