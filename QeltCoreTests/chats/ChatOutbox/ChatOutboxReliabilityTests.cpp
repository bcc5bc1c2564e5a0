// Exactly-once delivery of queued messages: through a server that was down, through
// an app killed at random moments of a drain and started again on its database, and
// across a sign-out or an account switch in the middle of a drain.
//
// QELT_OUTBOX_SOAK=<trials> runs the kill test with that many trials instead of the
// suite's few dozen (QELT_OUTBOX_SEED=<n> picks the random moments).

#include "OutboxFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"

#include <QtCore/QProcess>

#include <map>
#include <random>

using namespace qelt;
using namespace qelt::test;

namespace {

QSet<QString> pendingChats(ChatStore& store)
{
    return runTask(store.pendingRows().pendingChatIds());
}

TEST_F(OutboxTest, AHundredMessagesQueuedWhileTheServerIsDownArriveOnceAndInOrder)
{
    std::vector<QString> chats;
    for (int c = 0; c < 4; ++c)
        chats.push_back(makeGroup(QStringLiteral("Чат %1").arg(c)));
    std::map<QString, QStringList> expected;
    serverDown();
    for (int i = 0; i < 100; ++i) {
        const QString& chat = chats[size_t(i * 7 % 4)];
        const QString id = QStringLiteral("local_%1").arg(i, 3, 10, QLatin1Char('0'));
        queued(chat, id, QStringLiteral("№%1").arg(i));
        expected[chat] << id;
    }
    // The drains while it is down leave every message pending, without a note.
    runTask(outbox->drain(true));
    runTask(outbox->drain(true));
    EXPECT_EQ(pendingChats(*store).size(), 4);
    for (const QString& chat : chats) {
        EXPECT_EQ(pending(chat).size(), size_t(expected[chat].size()));
        for (const ChatMessage& m : pending(chat))
            EXPECT_EQ(m.localFailureNote, std::nullopt);
    }

    serverUp();
    // Some answers get lost on the way back, as on a flaky link after a restart.
    for (int k : {3, 11, 40}) {
        const QString chat = chats[size_t(k * 7 % 4)];
        server->control("POST", QStringLiteral("/api/__pending/lose-answer"),
                        {{QStringLiteral("path"), QStringLiteral("/api/chats/%1/messages").arg(chat)},
                         {QStringLiteral("method"), QStringLiteral("POST")},
                         {QStringLiteral("drop"), k % 2 == 1}});
    }
    Q_EMIT socket.events(SocketEvent{SocketEvent::connected, JSONValue(), std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return drains == 3 && !outbox->isDraining(); }, std::chrono::seconds(60)));
    for (int pass = 0; pass < 10 && !pendingChats(*store).isEmpty(); ++pass)
        runTask(outbox->drain(true), std::chrono::seconds(60));

    for (const QString& chat : chats)
        EXPECT_EQ(arrived(chat), expected[chat]);
    EXPECT_TRUE(pendingChats(*store).isEmpty());
    EXPECT_GE(list.refreshes, 1);
}

// MARK: - Killed while draining

class OutboxKillTest : public OutboxTest {
protected:
    // A database on disk holding alice's queued messages, closed again.
    void seed(const QString& dir, const std::map<QString, QStringList>& messages)
    {
        std::unique_ptr<ChatStore> disk = runTask(ChatStore::open(dir));
        ASSERT_TRUE(runTask(disk->prepareAccount(QStringLiteral("u1"))));
        for (const auto& [chat, ids] : messages) {
            for (const QString& id : ids) {
                ChatMessage m;
                m.id = id;
                m.chatId = chat;
                m.senderId = QStringLiteral("u1");
                m.text = QStringLiteral("текст ") + id;
                clock.microsecondsSinceEpoch += 1000;
                m.createdAt = clock;
                m.status = ChatMessage::Status::failed;
                runTask(disk->messageRows().upsert(m));
            }
        }
    }

    QStringList drainerArguments(const QString& dir, const QString& cache)
    {
        const auto tokens = server->issueTokens(QStringLiteral("u1"));
        return {dir, cache, server->baseURL().toString(), tokens.first, tokens.second, QStringLiteral("u1")};
    }
};

TEST_F(OutboxKillTest, KilledAtRandomMomentsOfTheDrainItStillSendsEveryMessageOnceAndInOrder)
{
    const int trials = qEnvironmentVariableIsSet("QELT_OUTBOX_SOAK") ? qEnvironmentVariableIntValue("QELT_OUTBOX_SOAK")
                                                                     : 24;
    const unsigned seedValue = qEnvironmentVariableIsSet("QELT_OUTBOX_SEED")
        ? unsigned(qEnvironmentVariableIntValue("QELT_OUTBOX_SEED"))
        : 20261219u;
    SCOPED_TRACE(testing::Message() << "QELT_OUTBOX_SEED=" << seedValue);
    std::mt19937 random(seedValue);
    int kills = 0;
    int posted = 0;
    int delivered = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const QString dir = folder.filePath(QStringLiteral("db-%1").arg(trial));
        QDir().mkpath(dir);
        std::map<QString, QStringList> expected;
        for (int c = 0; c < 2; ++c) {
            const QString chat = makeGroup(QStringLiteral("Чат %1-%2").arg(trial).arg(c));
            for (int i = 0; i < 5; ++i)
                expected[chat] << QStringLiteral("local_%1_%2_%3").arg(trial).arg(c).arg(i);
        }
        seed(dir, expected);
        const QStringList arguments = drainerArguments(dir, folder.filePath(QStringLiteral("cache-%1").arg(trial)));

        bool drained = false;
        for (int run = 0; run < 40 && !drained; ++run) {
            QProcess app;
            app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            app.start(QStringLiteral(QELT_OUTBOX_DRAINER), arguments);
            ASSERT_TRUE(app.waitForStarted(10000));
            // From run 8 on it is left alone, so that every trial ends.
            const bool kill = run < 8;
            // Half the kills land during start-up, the rest once the drain has begun.
            if (kill && random() % 2 == 0)
                app.waitForReadyRead(10000);
            const int moment = int(random() % 60);
            if (kill && !app.waitForFinished(moment)) {
                app.kill(); // SIGKILL to our own child, by its pid
                ASSERT_TRUE(app.waitForFinished(10000));
                ++kills;
                continue;
            }
            if (app.state() != QProcess::NotRunning) {
                ASSERT_TRUE(app.waitForFinished(60000));
            }
            ASSERT_EQ(app.exitStatus(), QProcess::NormalExit);
            ASSERT_NE(app.exitCode(), 2);
            drained = app.exitCode() == 0;
        }
        ASSERT_TRUE(drained);
        for (const auto& [chat, ids] : expected) {
            EXPECT_EQ(arrived(chat), ids);
            delivered += int(ids.size());
            for (const QJsonValue& r : server->requests(QStringLiteral("/api/chats/%1/messages").arg(chat)))
                posted += r[QStringLiteral("method")].toString() == QStringLiteral("POST") ? 1 : 0;
        }
        std::unique_ptr<ChatStore> disk = runTask(ChatStore::open(dir));
        EXPECT_TRUE(runTask(disk->pendingRows().pendingChatIds()).isEmpty());
    }
    // The trials did kill the app in the middle of things.
    RecordProperty("kills", kills);
    // Posts the server had already taken when the app died before storing the answer.
    RecordProperty("repeatedPosts", posted - delivered);
    EXPECT_GT(kills, 0);
}

// MARK: - Sign-out and account switch during a drain

class OutboxSwitchTest : public OutboxTest {
protected:
    enum class Change { signOut, switchAccount };
    enum class Moment { submitStarts, beforeThePost, postAnswered };

    QCoro::Task<void> change(Change kind)
    {
        signedIn = kind == Change::switchAccount;
        alice->tokens.clear();
        alice->cache.setUser(std::nullopt);
        auto clearing = alice->client.didClearTokens();
        co_await std::move(clearing);
        if (kind == Change::signOut)
            co_return;
        alice->tokens.save(borisTokens.first, borisTokens.second);
        alice->cache.setUser(QStringLiteral("u2"));
        list.me = QStringLiteral("u2");
        auto saving = alice->client.didSaveTokens(borisTokens.first);
        co_await std::move(saving);
        auto claiming = store->prepareAccount(QStringLiteral("u2"));
        co_await std::move(claiming);
    }

    // Starts the change at the n-th time the moment comes.
    void armAt(Moment moment, int n, Change kind)
    {
        auto count = std::make_shared<int>(0);
        auto fire = [this, count, n, kind] {
            if (++*count == n)
                changes.push_back(change(kind));
        };
        switch (moment) {
        case Moment::submitStarts:
            list.onMyId = fire;
            break;
        case Moment::beforeThePost:
            // Asked per chat by the drain, then by the send right before it posts.
            outbox->isChatOpen = [fire](const QString&) {
                fire();
                return false;
            };
            break;
        case Moment::postAnswered:
            alice->chats.frame.setSentObserver([fire](const ChatMessage&) { fire(); });
            break;
        }
    }

    void disarm()
    {
        list.onMyId = {};
        outbox->isChatOpen = [](const QString&) { return false; };
        alice->chats.frame.setSentObserver({});
    }

    int postsWith(const QString& token)
    {
        int n = 0;
        for (const QJsonValue& r : server->requests())
            if (r[QStringLiteral("method")].toString() == QStringLiteral("POST")
                && r[QStringLiteral("headers")][QStringLiteral("authorization")].toString()
                    == QStringLiteral("Bearer ") + token)
                ++n;
        return n;
    }

    std::pair<QString, QString> borisTokens = server->issueTokens(QStringLiteral("u2"));
    std::vector<QCoro::Task<void>> changes;
};

TEST_F(OutboxSwitchTest, NothingOfTheOldAccountLeavesWithTheNewTokenNorStaysPendingUnderTheNewOwner)
{
    const struct {
        Change kind;
        Moment moment;
        int n;
    } cases[] = {
        {Change::switchAccount, Moment::submitStarts, 1},
        {Change::switchAccount, Moment::submitStarts, 4},
        {Change::switchAccount, Moment::beforeThePost, 2},
        {Change::switchAccount, Moment::beforeThePost, 5},
        {Change::switchAccount, Moment::postAnswered, 1},
        {Change::switchAccount, Moment::postAnswered, 3},
        {Change::signOut, Moment::submitStarts, 3},
        {Change::signOut, Moment::beforeThePost, 3},
        {Change::signOut, Moment::postAnswered, 2},
    };
    int caseNo = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << caseNo);
        // Alice, signed in on a database of her own, with a chat of queued messages.
        signIn(QStringLiteral("u1"));
        list.me = QStringLiteral("u1");
        ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u1"))));
        const QString chat = makeGroup(QStringLiteral("Чат %1").arg(caseNo));
        QStringList expected;
        for (int i = 0; i < 8; ++i) {
            const QString id = QStringLiteral("local_%1_%2").arg(caseNo).arg(i);
            queued(chat, id, QStringLiteral("№%1").arg(i));
            expected << id;
        }
        ++caseNo;
        server->clearRequests();

        armAt(c.moment, c.n, c.kind);
        runTask(outbox->drain(true), std::chrono::seconds(30));
        for (auto& task : changes)
            runTask(std::move(task));
        changes.clear();
        disarm();

        // Whatever left, left once, in order, as alice's.
        const QStringList sent = arrived(chat);
        EXPECT_EQ(sent, expected.mid(0, sent.size()));
        for (const SentPost& p : posts(chat))
            EXPECT_EQ(p.senderId, QStringLiteral("u1"));
        EXPECT_EQ(postsWith(borisTokens.first), 0);

        if (c.kind == Change::switchAccount) {
            // Boris's drains find nothing of alice's.
            runTask(outbox->drain(true));
            EXPECT_TRUE(pendingChats(*store).isEmpty());
            EXPECT_EQ(postsWith(borisTokens.first), 0);
            EXPECT_EQ(arrived(chat), sent);
        } else {
            EXPECT_LE(sent.size(), c.n + 1);
            // Back as alice on the same database: the rest leaves, once each.
            signIn(QStringLiteral("u1"));
            for (int pass = 0; pass < 5 && !pendingChats(*store).isEmpty(); ++pass)
                runTask(outbox->drain(true));
            EXPECT_EQ(arrived(chat), expected);
        }
    }
}

// The local data are wiped while a send is between its last look at the account and
// its write: the write lands after the wipe on the database's worker, and must not
// bring the message back as pending into the emptied database.
TEST_F(OutboxTest, AWipeJustBeforeTheWriteOfASendLeavesNothingPending)
{
    const QString chat = makeGroup();
    const ChatMessage m = queued(chat, QStringLiteral("local_wipe"), QStringLiteral("стёрто"));
    // The calls of submit: its own check, then the two of its session check, the
    // second right after the awaited generation read.
    int calls = 0;
    std::optional<QCoro::Task<bool>> wiping;
    onIsAuthenticated = [&] {
        if (++calls == 3)
            wiping.emplace(store->clear());
    };
    const ChatOutbox::Submission outcome = runTask(outbox->submit(m));
    onIsAuthenticated = {};
    ASSERT_TRUE(wiping);
    EXPECT_TRUE(runTask(std::move(*wiping)));
    EXPECT_EQ(outcome, ChatOutbox::Submission::sessionChanged());
    EXPECT_TRUE(pendingChats(*store).isEmpty());
    EXPECT_TRUE(arrived(chat).isEmpty());
}

} // namespace
