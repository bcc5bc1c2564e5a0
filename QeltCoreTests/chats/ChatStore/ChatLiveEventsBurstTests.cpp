// A burst of live events leaves the database exactly as the same events projected one
// by one do, and answers each event as the single projection would.

#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatLiveEvents.h"
#include "ChatStore/ChatMessageLookups.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <random>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = ChatMessage::Status;
using Event = SocketProjection1851;

const QString me = QStringLiteral("me");

ChatMessage message(const QString& id, const QString& chatId, double time, const QString& sender = QStringLiteral("peer"),
                    Status status = Status::sent)
{
    return textMessage(id, chatId, time, sender, status);
}

ChatMessage changed(ChatMessage m, const QString& text)
{
    m.text = text;
    return m;
}

ChatMessage replyingTo(ChatMessage m, const QString& id)
{
    m.replyToId = id;
    return m;
}

ChatMessage answering(ChatMessage m, const QString& clientId)
{
    m.clientId = clientId;
    return m;
}

struct Store {
    QTemporaryDir dir;
    std::unique_ptr<ChatStore> db;
    qint64 generation = -1;

    ChatLiveEvents& live() { return db->liveEvents(); }

    Store()
    {
        db = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("outbox"))));
        EXPECT_TRUE(runTask(db->prepareAccount(me)));
        generation = runTask(db->sessionGeneration());
        // a: two stored rows, one of them replying; b: hidden, cleared up to 15;
        // c: a pending message of mine; d: nothing stored, an inbox row already loaded.
        // b and d hold a cached reply source each: a message that shows b drops its own.
        runTask(db->queue().write([](Database& d) {
            StoredMessageRow::writeMessageRow(d, message(QStringLiteral("a1"), QStringLiteral("a"), 10), QStringLiteral("a"));
            StoredMessageRow::writeMessageRow(d, replyingTo(message(QStringLiteral("a2"), QStringLiteral("a"), 20), QStringLiteral("a1")),
                                       QStringLiteral("a"));
            StoredMessageRow::writeMessageRow(d, message(QStringLiteral("b1"), QStringLiteral("b"), 12), QStringLiteral("b"));
            StoredMessageRow::writeMessageRow(d, message(QStringLiteral("local_c1"), QStringLiteral("c"), 30, me, Status::sending),
                                       QStringLiteral("c"));
            d.execute(QStringLiteral("INSERT INTO historyInbox120 (chatId, revision, needsWindow, hidden, cleared) "
                                     "VALUES ('b', 'r0', 0, 1, 15.0), ('d', 'r1', 0, 0, NULL)"));
            d.execute(QStringLiteral("INSERT INTO historyGap VALUES ('a', 5.0, 'g0')"));
            d.execute(QStringLiteral("INSERT INTO replySource122 (chatId, id, revision, scope, owner, generation) "
                                     "VALUES ('b', 'b1', 'r', 's', 'me', 0), ('d', 'x1', 'r', 'sd', 'me', 0)"));
            d.execute(QStringLiteral("INSERT INTO replyScope122 VALUES ('b', 's'), ('d', 'sd')"));
        }));
    }

    // Every table the projection may touch, with random tokens shown as such.
    QStringList dump()
    {
        return runTask(db->queue().read([](Database& d) {
            static const QRegularExpression token(QStringLiteral(
                "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
            QStringList out;
            for (const char* table : {"message", "historyInbox120", "historyGap", "historyVisible076", "replyScope122",
                                      "replySource122", "accepted", "uploads", "chat", "chatSession"}) {
                Statement s = d.statement(QStringLiteral("SELECT * FROM ") + QLatin1String(table) + QStringLiteral(" ORDER BY 1, 2"));
                while (s.step()) {
                    QStringList row{QLatin1String(table)};
                    for (int i = 0; i < s.columnCount(); ++i) {
                        const QString cell = s.optionalText(i).value_or(QStringLiteral("NULL"));
                        row << (token.match(cell).hasMatch() ? QStringLiteral("<token>") : cell);
                    }
                    out << row.join(u'|');
                }
            }
            return out;
        }));
    }
};

std::vector<ChatLiveEvents::LiveEvent1851> mixedEvents()
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"), d = QStringLiteral("d");
    return {
        {Event::incoming(message(QStringLiteral("a3"), a, 30)), a},                  // newest: gap and window
        {Event::incoming(message(QStringLiteral("a4"), a, 25)), a},                  // between stored rows
        {Event::incoming(message(QStringLiteral("a5"), a, 40)), a},                  // newest again, same burst
        {Event::incoming(message(QStringLiteral("a3"), a, 30)), a},                  // stored as it is: no write
        {Event::edit(changed(message(QStringLiteral("a2"), a, 20), QStringLiteral("edited"))), a}, // keeps its reply
        {Event::edit(message(QStringLiteral("zz"), a, 20)), a},                      // edit of nothing stored
        {Event::incoming(message(QStringLiteral("b2"), b, 14)), b},                  // before the clear mark
        {Event::incoming(message(QStringLiteral("b3"), b, 50)), b},                  // shows the hidden chat
        {Event::edit(changed(message(QStringLiteral("b1"), b, 12), QStringLiteral("x"))), b}, // hidden: left alone
        {Event::incoming(answering(message(QStringLiteral("c9"), c, 31, me), QStringLiteral("local_c1"))), c},
        {Event::incoming(message(QStringLiteral("a1"), a, 10, QStringLiteral("someone else"))), a}, // not its sender
        {Event::incoming(message(QStringLiteral("w1"), b, 60)), a},                  // of another chat
        {Event::incoming(message(QStringLiteral("local_9"), a, 60)), a},             // a local id
        {Event::incoming(message(QStringLiteral("f1"), a, 61, QStringLiteral("peer"), Status::failed)), a},
        {Event::deleted(QStringLiteral("a4")), a},
        {Event::deleted(QStringLiteral("b1")), a},                                   // a row of another chat
        {Event::deleted(QStringLiteral("local_c1")), c},                             // a local id
        {Event::incoming(message(QStringLiteral("d1"), d, 70)), d},                  // first row of the chat
        {Event::incoming(message(QStringLiteral("a6"), a, 45)), a},
    };
}

} // namespace

TEST(LiveBurst, ABurstLeavesTheStoreAsTheEventsOneByOneDo)
{
    Store single;
    Store burst;
    ASSERT_EQ(single.dump(), burst.dump());
    const std::vector<ChatLiveEvents::LiveEvent1851> events = mixedEvents();

    std::vector<bool> answers;
    for (const ChatLiveEvents::LiveEvent1851& e : events)
        answers.push_back(runTask(single.live().project1851(e.projection, e.chatId, single.generation, me)));
    const ChatLiveEvents::LiveBurst1851 result = runTask(burst.live().projectBurst1851(events, me));

    EXPECT_EQ(result.generation, burst.generation);
    ASSERT_EQ(result.outcomes.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(result.outcomes[i].applied, answers[i]) << "event " << i;
    // Only the new message that names a pending one of mine answers it.
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ((result.outcomes[i].accepted != nullptr), i == 9) << "event " << i;
    ASSERT_TRUE(result.outcomes[9].accepted);
    EXPECT_EQ(result.outcomes[9].accepted->id, QStringLiteral("local_c1"));

    const QStringList after = burst.dump();
    EXPECT_EQ(single.dump(), after);
    EXPECT_NE(after, Store().dump()); // the fixture did change something
    // d's message dropped its cached reply source and b3, showing b again, b's: both under new scopes.
    const auto rowsOf = [&](const QString& prefix) { return after.filter(QRegularExpression(u'^' + prefix)); };
    EXPECT_EQ(rowsOf(QStringLiteral("replySource122\\|d\\|x1\\|")).size(), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("replySource122\\|b\\|")).size(), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("replyScope122\\|[bd]\\|")),
              QStringList({QStringLiteral("replyScope122|b|<token>"), QStringLiteral("replyScope122|d|<token>")}));
}

TEST(LiveBurst, RepeatedBurstsOfOneChatKeepMatchingTheSingleEvents)
{
    Store single;
    Store burst;
    std::vector<ChatLiveEvents::LiveEvent1851> first, second;
    for (int i = 0; i < 6; ++i) {
        const QString chatId = i % 2 ? QStringLiteral("a") : QStringLiteral("d");
        first.push_back({Event::incoming(message(QStringLiteral("n%1").arg(i), chatId, 100 + i)), chatId});
        second.push_back({Event::incoming(message(QStringLiteral("o%1").arg(i), chatId, 90 - i)), chatId});
    }
    second.push_back({Event::deleted(QStringLiteral("n1")), QStringLiteral("a")});
    for (const auto* events : {&first, &second}) {
        for (const ChatLiveEvents::LiveEvent1851& e : *events)
            runTask(single.live().project1851(e.projection, e.chatId, single.generation, me));
        runTask(burst.live().projectBurst1851(*events, me));
        EXPECT_EQ(single.dump(), burst.dump());
    }
}

// Random bursts, mostly new messages of different chats (written together) among
// repeats, edits, deletions, answers of a pending message and messages a chat refuses,
// leave every table as the same events one by one do, the rows of the messages written
// in the same order, with the list saves and the store's other writes between them.
TEST(LiveBurst, RandomBurstsLeaveTheStoreAsTheEventsOneByOneDo)
{
    const auto windows = [](Database& d) {
        // a: a window up to its newest row, taken up by a newer message; e: one below it.
        StoredMessageRow::writeMessageRow(d, message(QStringLiteral("e1"), QStringLiteral("e"), 8), QStringLiteral("e"));
        d.execute(QStringLiteral("INSERT INTO historyVisible076 VALUES ('a', 'w0', 10.0, 20.0), ('e', 'w1', 1.0, 4.0)"));
        d.execute(QStringLiteral("INSERT INTO replyScope122 VALUES ('e', 's0')"));
        d.execute(QStringLiteral("INSERT INTO replySource122 (chatId, id, revision, scope, owner, generation) "
                                 "VALUES ('e', 'e0', 'r', 's0', 'me', 0)"));
    };
    const QStringList chats{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                            QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h")};
    // The other writes of these tables, each through the store as the app makes it.
    struct Elsewhere {
        const char* name;
        std::function<void(Store&, const std::vector<ChatMessage>&, double)> write;
    };
    const auto account = [](Store& s) { return ChatStore::Expected(s.generation, me); };
    const auto newestOf = [](const std::vector<ChatMessage>& sent, const QString& chat) -> std::optional<ChatMessage> {
        for (auto m = sent.crbegin(); m != sent.crend(); ++m)
            if (m->chatId == chat)
                return *m;
        return std::nullopt;
    };
    const std::vector<Elsewhere> elsewhere = {
        // Each of the three tables the runs read, written alone.
        {"an inbox row hidden and cleared",
         [](Store& s, const std::vector<ChatMessage>&, double) {
             exec(*s.db, QStringLiteral("UPDATE historyInbox120 SET hidden = 1, cleared = 150.0 WHERE chatId = 'a'"));
         }},
        {"a window dropped",
         [](Store& s, const std::vector<ChatMessage>&, double) {
             exec(*s.db, QStringLiteral("DELETE FROM historyVisible076 WHERE chatId = 'e'"));
         }},
        {"a chat's server rows dropped",
         [](Store& s, const std::vector<ChatMessage>&, double) {
             exec(*s.db, QStringLiteral("DELETE FROM message WHERE chatId = 'c' AND +pending = 0"));
         }},
        {"a cleared chat",
         [&](Store& s, const std::vector<ChatMessage>&, double t) {
             EXPECT_TRUE(runTask(s.db->chatRows().clearChat(QStringLiteral("f"), at(t), account(s))).applied);
         }},
        {"a hidden chat",
         [&](Store& s, const std::vector<ChatMessage>&, double) {
             EXPECT_TRUE(runTask(s.db->chatRows().clearChat(QStringLiteral("g"), std::nullopt, account(s))).applied);
         }},
        {"a chat marked read",
         [&](Store& s, const std::vector<ChatMessage>&, double) {
             EXPECT_TRUE(runTask(s.db->chatRows().saveChat(QStringLiteral("c"), std::nullopt, std::nullopt, account(s))));
         }},
        {"a message deleted",
         [&](Store& s, const std::vector<ChatMessage>& sent, double) {
             if (const std::optional<ChatMessage> m = newestOf(sent, QStringLiteral("h")))
                 runTask(s.db->messageRows().deleteMessage(m->id));
         }},
        {"an edit and a deletion projected alone",
         [&](Store& s, const std::vector<ChatMessage>& sent, double) {
             for (const char* chat : {"d", "e"})
                 if (const std::optional<ChatMessage> m = newestOf(sent, QString::fromLatin1(chat))) {
                     ChatMessage named = changed(*m, QStringLiteral("edited alone"));
                     named.senderName = QStringLiteral("Другое имя");
                     runTask(s.live().project1851(Event::edit(named), m->chatId, s.generation, me));
                 }
             if (const std::optional<ChatMessage> m = newestOf(sent, QStringLiteral("f")))
                 runTask(s.live().project1851(Event::deleted(m->id), m->chatId, s.generation, me));
         }},
        {"newer messages stored outside the live path, one of them pending",
         [&](Store& s, const std::vector<ChatMessage>&, double t) {
             ChatMessage m = message(QStringLiteral("up%1").arg(t), QStringLiteral("a"), t + 400);
             m.senderName = QStringLiteral("Пётр");
             runTask(s.db->messageRows().upsert(m));
             runTask(s.db->messageRows().upsert(message(QStringLiteral("local_up%1").arg(t), QStringLiteral("b"), t + 400, me,
                                          Status::sending)));
         }},
        {"a history page replacing a chat's rows",
         [&](Store& s, const std::vector<ChatMessage>&, double t) {
             runTask(s.db->messageRows().saveMessages(QStringLiteral("d"), textPage(3, t, QStringLiteral("page%1_").arg(t),
                                                                      QStringLiteral("d"), QStringLiteral("peer")),
                                        {}, true, s.generation));
         }},
        {"a write rolled back",
         [](Store& s, const std::vector<ChatMessage>&, double) {
             EXPECT_ANY_THROW(runTask(s.db->queue().write([](Database& d) {
                 d.execute(QStringLiteral("DELETE FROM message WHERE chatId IN ('a', 'e')"));
                 d.execute(QStringLiteral("UPDATE historyInbox120 SET hidden = 1"));
                 d.execute(QStringLiteral("DELETE FROM historyVisible076"));
                 d.execute(QStringLiteral("DELETE FROM chat"));
                 throw std::runtime_error("refused");
             })));
         }},
        {"a sign-out and the account again",
         [](Store& s, const std::vector<ChatMessage>&, double) {
             EXPECT_TRUE(runTask(s.db->clear()));
             EXPECT_TRUE(runTask(s.db->prepareAccount(me)));
             s.generation = runTask(s.db->sessionGeneration());
         }},
        {"another account, then this one again",
         [](Store& s, const std::vector<ChatMessage>&, double) {
             EXPECT_TRUE(runTask(s.db->prepareAccount(QStringLiteral("someone else"))));
             EXPECT_TRUE(runTask(s.db->prepareAccount(me)));
             s.generation = runTask(s.db->sessionGeneration());
         }},
    };
    const auto writeTime = [](int round) { return 100.0 + 20 * round; };
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        Store single;
        Store burst;
        runTask(single.db->queue().write(windows));
        runTask(burst.db->queue().write(windows));
        std::vector<ChatMessage> sent; // every new message so far, to repeat, edit or delete
        int serial = 0;
        for (int round = 0; round < 6; ++round) {
            std::vector<ChatLiveEvents::LiveEvent1851> events;
            const int count = 1 + pick(40);
            // Most rounds only new messages, which the runs take together and whose
            // chats' states the burst's store then knows into the next round.
            const bool onlyNew = round % 3 != 0;
            for (int n = 0; n < count; ++n) {
                const int kind = pick(onlyNew ? 12 : 20);
                const QString chat = chats[pick(int(chats.size()))];
                const double time = 1 + pick(300);
                if (kind < 12 || sent.empty()) {
                    ChatMessage m = message(QStringLiteral("r%1").arg(++serial), chat, time);
                    // Some carry their sender's name, which the list's names below read.
                    if (serial % 3 == 0)
                        m.senderName = QStringLiteral("Имя %1").arg(serial % 4);
                    sent.push_back(m);
                    events.push_back({Event::incoming(m), chat});
                } else if (kind < 14) {
                    const ChatMessage& m = sent[size_t(pick(int(sent.size())))];
                    events.push_back({Event::incoming(kind == 12 ? m : changed(m, QStringLiteral("again"))), m.chatId});
                } else if (kind < 16) {
                    const ChatMessage& m = sent[size_t(pick(int(sent.size())))];
                    events.push_back({Event::edit(changed(m, QStringLiteral("edit %1").arg(n))), m.chatId});
                } else if (kind == 16) {
                    const ChatMessage& m = sent[size_t(pick(int(sent.size())))];
                    events.push_back({Event::deleted(m.id), m.chatId});
                } else if (kind == 17) {
                    const QString c = QStringLiteral("c");
                    events.push_back(
                        {Event::incoming(answering(message(QStringLiteral("r%1").arg(++serial), c, time, me),
                                                   QStringLiteral("local_c1"))),
                         c});
                } else if (kind == 18) {
                    const ChatMessage& m = sent[size_t(pick(int(sent.size())))];
                    events.push_back({Event::incoming(message(m.id, m.chatId, time, QStringLiteral("someone else"))), m.chatId});
                } else {
                    events.push_back({Event::incoming(message(QStringLiteral("r%1").arg(++serial), chat, time,
                                                              QStringLiteral("peer"), Status::failed)),
                                      chat});
                }
            }
            std::vector<bool> answers;
            for (const ChatLiveEvents::LiveEvent1851& e : events)
                answers.push_back(runTask(single.live().project1851(e.projection, e.chatId, single.generation, me)));
            const ChatLiveEvents::LiveBurst1851 result = runTask(burst.live().projectBurst1851(events, me));
            ASSERT_EQ(result.outcomes.size(), events.size());
            for (size_t i = 0; i < events.size(); ++i)
                EXPECT_EQ(result.outcomes[i].applied, answers[i]) << "seed " << seed << " round " << round << " event " << i;
            ASSERT_EQ(single.dump(), burst.dump()) << "seed " << seed << " round " << round;
            const auto order = [](Store& store) {
                return runTask(store.db->queue().read([](Database& d) {
                    QStringList ids;
                    Statement s = d.statement(QStringLiteral("SELECT id FROM message ORDER BY rowid"));
                    while (s.step())
                        ids << s.text(0);
                    return ids;
                }));
            };
            ASSERT_EQ(order(single), order(burst)) << "seed " << seed << " round " << round;
            // The burst's store takes its runs' rows into the names it remembers; the other
            // reads them afresh after its single projections.
            std::vector<std::pair<QString, QString>> pairs;
            for (const QString& chat : chats)
                for (const QString& sender : {QStringLiteral("peer"), QStringLiteral("someone else")})
                    pairs.emplace_back(chat, sender);
            for (const int scan : {200, 3, 1})
                ASSERT_EQ(runTask(single.db->lookups().senderNames(pairs, scan)), runTask(burst.db->lookups().senderNames(pairs, scan)))
                    << "seed " << seed << " round " << round << " scan " << scan;
            // The list load that follows a burst: the full rewrite on one store, the save of
            // the changed rows on the other, which compares the list with what its last
            // save left. Each round lists other chats in other places, some changed.
            std::vector<ChatSummary> list;
            for (qsizetype i = 0; i < chats.size(); ++i) {
                if ((i + round) % 3 == 0)
                    continue;
                ChatSummary c;
                c.id = chats[(i + round) % chats.size()];
                c.unread = (i * round) % 2;
                list.push_back(c);
            }
            EXPECT_TRUE(runTask(single.db->chatRows().saveChats(list, account(single))));
            EXPECT_TRUE(runTask(burst.db->chatRows().saveChangedChats(list, account(burst))));
            ASSERT_EQ(single.dump(), burst.dump()) << "seed " << seed << " round " << round;
            // A write of another path between the bursts, the same on both stores, after
            // which what the burst's store remembers of the tables no longer holds. Each
            // seed and round takes the next of them, so that each follows bursts of new
            // messages and mixed ones; half the time the names are read again before the
            // next burst, so that it also meets remembered names the write made stale.
            const size_t w = (size_t(seed) * 6 + size_t(round)) % (elsewhere.size() + 1);
            if (w == elsewhere.size())
                continue;
            SCOPED_TRACE(elsewhere[w].name);
            for (Store* store : {&single, &burst})
                elsewhere[w].write(*store, sent, writeTime(round));
            ASSERT_EQ(single.dump(), burst.dump()) << "seed " << seed << " round " << round;
            if (round % 2) {
                for (const int scan : {200, 1})
                    ASSERT_EQ(runTask(single.db->lookups().senderNames(pairs, scan)), runTask(burst.db->lookups().senderNames(pairs, scan)))
                        << "seed " << seed << " round " << round << " scan " << scan;
            }
        }
    }
}

// The account row is read once per burst; a burst of another account, or of a store
// that no longer has one, writes nothing and applies no event.
TEST(LiveBurst, ABurstOfNoCurrentAccountWritesNothing)
{
    struct Case {
        const char* name;
        QString expectedOwner;
        bool dropOwner;
    };
    for (const Case& c : {Case{"another account", QStringLiteral("someone else"), false},
                          Case{"no stored owner", me, true}}) {
        Store store;
        if (c.dropOwner)
            runTask(store.db->queue().write([](Database& d) { d.execute(QStringLiteral("UPDATE chatSession SET owner = NULL")); }));
        const QStringList before = store.dump();
        const std::vector<ChatLiveEvents::LiveEvent1851> events = mixedEvents();
        const ChatLiveEvents::LiveBurst1851 result = runTask(store.live().projectBurst1851(events, c.expectedOwner));
        ASSERT_EQ(result.outcomes.size(), events.size()) << c.name;
        for (const ChatLiveEvents::LiveOutcome1851& outcome : result.outcomes) {
            EXPECT_FALSE(outcome.applied) << c.name;
            EXPECT_FALSE(outcome.accepted) << c.name;
        }
        EXPECT_EQ(store.dump(), before) << c.name;
    }
}

// An event whose write fails is left out alone: the events before and after it in the
// same burst are stored as they would be one by one.
TEST(LiveBurst, AFailingEventRollsBackAloneInsideItsBurst)
{
    const auto refuseOne = [](Database& d) {
        d.execute(QStringLiteral("CREATE TEMP TRIGGER refuseBoom BEFORE INSERT ON message WHEN NEW.id = 'boom' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    };
    Store single;
    Store burst;
    runTask(single.db->queue().write(refuseOne));
    runTask(burst.db->queue().write(refuseOne));
    std::vector<ChatLiveEvents::LiveEvent1851> events = mixedEvents();
    const QString a = QStringLiteral("a");
    events.insert(events.begin() + 3, {Event::incoming(message(QStringLiteral("boom"), a, 42)), a});

    std::vector<bool> answers;
    for (const ChatLiveEvents::LiveEvent1851& e : events) {
        try {
            answers.push_back(runTask(single.live().project1851(e.projection, e.chatId, single.generation, me)));
        } catch (const std::exception&) {
            answers.push_back(false);
        }
    }
    const ChatLiveEvents::LiveBurst1851 result = runTask(burst.live().projectBurst1851(events, me));
    ASSERT_EQ(result.outcomes.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(result.outcomes[i].applied, answers[i]) << "event " << i;
    EXPECT_FALSE(result.outcomes[3].applied);
    EXPECT_TRUE(result.outcomes[10].accepted); // the answer of my pending message, after the failure
    EXPECT_EQ(single.dump(), burst.dump());
    EXPECT_FALSE(burst.dump().join(u'\n').contains(QStringLiteral("boom")));
}

// The list's sender names after each kind of write are those the stored rows give: a
// burst's new rows are taken in where they stand (a newer one first, an older one among
// the rest), and any other write is read afresh.
TEST(LiveBurst, SenderNamesFollowTheBurstsAndEveryOtherWrite)
{
    Store store;
    const QString n = QStringLiteral("n"), peer = QStringLiteral("peer"), ann = QStringLiteral("ann");
    const auto named = [](const char* id, const QString& chat, double time, const QString& sender, const char* name) {
        ChatMessage m = message(QString::fromLatin1(id), chat, time, sender);
        m.senderName = QString::fromUtf8(name);
        return m;
    };
    const auto burst = [&](std::vector<ChatMessage> messages) {
        std::vector<ChatLiveEvents::LiveEvent1851> events;
        for (ChatMessage& m : messages) {
            const QString chat = m.chatId;
            events.push_back({Event::incoming(std::move(m)), chat});
        }
        runTask(store.live().projectBurst1851(std::move(events), me));
    };
    const std::vector<std::pair<QString, QString>> pairs = {
        {n, peer}, {n, ann}, {QStringLiteral("a"), peer}, {QStringLiteral("none"), peer}};
    const auto refuseBoom = [](Database& d) {
        d.execute(QStringLiteral("CREATE TEMP TRIGGER refuseBoom BEFORE INSERT ON message WHEN NEW.id = 'boom' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    };
    struct Step {
        const char* name;
        std::function<void()> write;
        // n's names at a scan of every row and of the newest one alone
        std::optional<QString> peerName, annName, peerNewest;
    };
    const Step steps[] = {
        {"nothing stored", [] {}, std::nullopt, std::nullopt, std::nullopt},
        {"a named live message", [&] { burst({named("n1", n, 100, peer, "Пётр")}); }, QStringLiteral("Пётр"),
         std::nullopt, QStringLiteral("Пётр")},
        {"a later nameless one", [&] { burst({named("n2", n, 110, peer, "")}); }, QStringLiteral("Пётр"),
         std::nullopt, std::nullopt},
        {"a newer name", [&] { burst({named("n3", n, 120, peer, "Пётр Первый")}); }, QStringLiteral("Пётр Первый"),
         std::nullopt, QStringLiteral("Пётр Первый")},
        {"an older row among the stored ones", [&] { burst({named("n4", n, 105, ann, "Аня")}); },
         QStringLiteral("Пётр Первый"), QStringLiteral("Аня"), QStringLiteral("Пётр Первый")},
        {"two bursts, then a deletion", [&] {
             burst({named("n5", n, 130, ann, "Аня")});
             runTask(store.live().projectBurst1851({{Event::deleted(QStringLiteral("n3")), n}}, me));
         },
         QStringLiteral("Пётр"), QStringLiteral("Аня"), std::nullopt},
        {"a row written outside the live path",
         [&] {
             runTask(store.db->queue().write([&](Database& d) {
                 StoredMessageRow::writeMessageRow(d, named("n6", n, 140, peer, "Пит"), n);
             }));
         },
         QStringLiteral("Пит"), QStringLiteral("Аня"), QStringLiteral("Пит")},
        {"a burst whose run fails and is replayed one by one",
         [&] {
             runTask(store.db->queue().write(refuseBoom));
             burst({named("n7", n, 150, peer, "Пётр Новый"), named("boom", QStringLiteral("a"), 150, peer, "Бум")});
         },
         QStringLiteral("Пётр Новый"), QStringLiteral("Аня"), QStringLiteral("Пётр Новый")},
        {"a cleared chat", [&] { runTask(store.db->messageRows().deleteMessages(n, *StoredTime::from1970(1000))); }, std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        for (const int scan : {200, 1}) {
            const QHash<QString, QString> names = runTask(store.db->lookups().senderNames(pairs, scan));
            QHash<QString, QString> alone;
            for (const auto& [chat, sender] : pairs)
                if (const std::optional<QString> name = senderNameInRows(*store.db, sender, chat, scan))
                    alone.insert(chat + u'|' + sender, *name);
            EXPECT_EQ(names, alone) << "scan " << scan;
            const auto nameOf = [&](const QString& sender) -> std::optional<QString> {
                const QString key = n + u'|' + sender;
                return names.contains(key) ? std::optional<QString>(names.value(key)) : std::nullopt;
            };
            EXPECT_EQ(nameOf(peer), scan == 1 ? step.peerNewest : step.peerName) << "scan " << scan;
            if (scan == 200) {
                EXPECT_EQ(nameOf(ann), step.annName);
            }
        }
    }
}

// What a burst wrote is what the next one reads: each burst with a message of a chat renews
// its reply scope and one without leaves it, and a window made below a message is not
// raised by a newer one above its ceiling.
TEST(LiveBurst, TheNextBurstSeesWhatTheLastWrote)
{
    Store single;
    Store burst;
    const QString b = QStringLiteral("b"), a = QStringLiteral("a");
    const auto scopeOf = [&](Store& store) {
        return runTask(store.db->queue().read([b](Database& d) {
            return d.scalarText(QStringLiteral("SELECT revision FROM replyScope122 WHERE chatId = ?"), b);
        }));
    };
    const std::vector<std::vector<ChatLiveEvents::LiveEvent1851>> bursts = {
        {{Event::incoming(message(QStringLiteral("b7"), b, 70)), b}, {Event::incoming(message(QStringLiteral("a7"), a, 70)), a}},
        {{Event::incoming(message(QStringLiteral("b8"), b, 80)), b}, {Event::incoming(message(QStringLiteral("a8"), a, 80)), a}},
        {{Event::incoming(message(QStringLiteral("a9"), a, 90)), a}},
    };
    std::vector<std::optional<QString>> scopes;
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        SCOPED_TRACE(i);
        for (const ChatLiveEvents::LiveEvent1851& e : bursts[i])
            runTask(single.live().project1851(e.projection, e.chatId, single.generation, me));
        runTask(burst.live().projectBurst1851(bursts[i], me));
        EXPECT_EQ(single.dump(), burst.dump());
        scopes.push_back(scopeOf(burst));
    }
    EXPECT_NE(scopes[0], std::optional<QString>(QStringLiteral("s")));
    EXPECT_NE(scopes[1], scopes[0]);
    EXPECT_EQ(scopes[2], scopes[1]);
}

// What the runs of a burst read of its chats is read again after any other write of the
// tables it comes from: each of the inbox, window and message tables written alone
// between two bursts of the same chats changes what the second one writes.
TEST(LiveBurst, AnotherWriteBetweenBurstsIsReadByTheNext)
{
    struct Case {
        const char* name;
        std::function<void(Database&)> write;
    };
    const Case cases[] = {
        {"a chat cleared past its next message",
         [](Database& d) { d.execute(QStringLiteral("UPDATE historyInbox120 SET cleared = 45.0 WHERE chatId = 'a'")); }},
        {"a chat hidden, which its next message shows",
         [](Database& d) { d.execute(QStringLiteral("UPDATE historyInbox120 SET hidden = 1 WHERE chatId = 'd'")); }},
        {"a window dropped",
         [](Database& d) { d.execute(QStringLiteral("DELETE FROM historyVisible076 WHERE chatId = 'a'")); }},
        {"a chat's server rows dropped",
         [](Database& d) { d.execute(QStringLiteral("DELETE FROM message WHERE chatId = 'e' AND +pending = 0")); }},
        {"a row newer than the next message",
         [](Database& d) {
             StoredMessageRow::writeMessageRow(d, message(QStringLiteral("d9"), QStringLiteral("d"), 50), QStringLiteral("d"));
         }},
    };
    const auto burstAt = [](double time) {
        std::vector<ChatLiveEvents::LiveEvent1851> events;
        for (const char* chat : {"a", "d", "e"}) {
            const QString id = QString::fromLatin1(chat);
            events.push_back({Event::incoming(message(id + QString::number(time), id, time)), id});
        }
        return events;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store single;
        Store burst;
        for (Store* store : {&single, &burst})
            runTask(store->db->queue().write([](Database& d) {
                d.execute(QStringLiteral("INSERT INTO historyVisible076 VALUES ('a', 'w0', 10.0, 20.0)"));
            }));
        for (const double time : {30.0, 40.0}) {
            const std::vector<ChatLiveEvents::LiveEvent1851> events = burstAt(time);
            for (const ChatLiveEvents::LiveEvent1851& e : events)
                runTask(single.live().project1851(e.projection, e.chatId, single.generation, me));
            runTask(burst.live().projectBurst1851(events, me));
            ASSERT_EQ(single.dump(), burst.dump()) << "burst at " << time;
            if (time == 30.0) {
                runTask(single.db->queue().write(c.write));
                runTask(burst.db->queue().write(c.write));
            }
        }
    }
}

// Several new messages of one chat in a burst, among other chats' (written together),
// each find what the ones before them left: a window raised by each newer message in
// turn, a window made below a later message with its floor at the burst's own older
// row, a hidden chat shown once, and in the next burst the chats as this one left them.
TEST(LiveBurst, MessagesOfOneChatInABurstEachFindWhatTheEarlierOnesLeft)
{
    Store single;
    Store burst;
    const auto fixture = [](Database& d) {
        // a: a window up to its newest row; g: two server rows and no window.
        d.execute(QStringLiteral("INSERT INTO historyVisible076 VALUES ('a', 'w0', 10.0, 20.0)"));
        StoredMessageRow::writeMessageRow(d, message(QStringLiteral("g1"), QStringLiteral("g"), 50), QStringLiteral("g"));
        StoredMessageRow::writeMessageRow(d, message(QStringLiteral("g2"), QStringLiteral("g"), 60), QStringLiteral("g"));
    };
    runTask(single.db->queue().write(fixture));
    runTask(burst.db->queue().write(fixture));
    const auto incoming = [](const char* id, const char* chat, double time) {
        const QString chatId = QString::fromLatin1(chat);
        return ChatLiveEvents::LiveEvent1851{Event::incoming(message(QString::fromLatin1(id), chatId, time)), chatId};
    };
    const std::vector<std::vector<ChatLiveEvents::LiveEvent1851>> bursts = {
        {
            incoming("a3", "a", 30), incoming("g3", "g", 40), incoming("d1", "d", 70), incoming("a4", "a", 35),
            incoming("b2", "b", 14), // before b's clear mark
            incoming("b3", "b", 16), incoming("g4", "g", 70), incoming("a5", "a", 33), incoming("d2", "d", 60),
            incoming("b4", "b", 18), incoming("a6", "a", 40), incoming("d3", "d", 80), incoming("f1", "f", 5),
            incoming("f2", "f", 7), incoming("g5", "g", 65),
        },
        {incoming("a7", "a", 41), incoming("g6", "g", 90), incoming("a8", "a", 45), incoming("d4", "d", 85),
         incoming("f3", "f", 6), incoming("f4", "f", 9), incoming("b5", "b", 19)},
    };
    for (size_t n = 0; n < bursts.size(); ++n) {
        SCOPED_TRACE(n);
        std::vector<bool> answers;
        for (const ChatLiveEvents::LiveEvent1851& e : bursts[n])
            answers.push_back(runTask(single.live().project1851(e.projection, e.chatId, single.generation, me)));
        const ChatLiveEvents::LiveBurst1851 result = runTask(burst.live().projectBurst1851(bursts[n], me));
        ASSERT_EQ(result.outcomes.size(), answers.size());
        for (size_t i = 0; i < answers.size(); ++i)
            EXPECT_EQ(result.outcomes[i].applied, answers[i]) << "event " << i;
        ASSERT_EQ(single.dump(), burst.dump());
    }
    const QStringList after = burst.dump();
    const auto rowsOf = [&](const QString& prefix) { return after.filter(QRegularExpression(u'^' + prefix)); };
    // a's window went up with each newer message; g's was made down to the burst's own 40,
    // older than its stored rows.
    EXPECT_EQ(rowsOf(QStringLiteral("historyVisible076\\|[ag]\\|")),
              QStringList({QStringLiteral("historyVisible076|a|w0|10.0|45.0"),
                           QStringLiteral("historyVisible076|g|<token>|40.0|60.0")}));
    EXPECT_EQ(rowsOf(QStringLiteral("replyScope122\\|b\\|")), QStringList({QStringLiteral("replyScope122|b|<token>")}));
    EXPECT_FALSE(after.contains(QStringLiteral("message|b2|b")));
}

// An open chat's window takes each row a burst wrote as it is stored: a message the
// stored form cannot hold as it is and a named one as a new read of the chat shows them,
// and a message that the same burst writes and then edits as edited; and a burst whose
// run is written again after its insert found an id stored (a replay among new ones).
TEST(LiveBurst, AnOpenWindowShowsTheBurstsRowsAsStored)
{
    Store store;
    const QString a = QStringLiteral("a");
    std::vector<WindowChange120> seen;
    Observation observation =
        store.db->inbox().observeWindowChanges120(a, [&](const WindowChange120& c) { seen.push_back(c); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    const auto shows = [&](const char* id) {
        return waitUntil([&] {
            const std::vector<ChatMessage> shown = seen.back().window().messages;
            return std::any_of(shown.cbegin(), shown.cend(), [id](const ChatMessage& m) { return m.id == QLatin1String(id); });
        });
    };
    const auto textOf = [&](const char* id) {
        for (const ChatMessage& m : seen.back().window().messages)
            if (m.id == QLatin1String(id))
                return m.text.value_or(QString());
        return QStringLiteral("(none)");
    };
    const auto asRead = [&] {
        const std::optional<CachedWindow120> read = runTask(store.db->inbox().cachedWindow120(a, ChatStore::keepPerChat));
        return read && seen.back().window().messages == read->messages;
    };

    ChatMessage named = message(QStringLiteral("a9"), a, 90);
    named.senderName = QStringLiteral("Аня");
    runTask(store.live().projectBurst1851(
        {{Event::incoming(changed(message(QStringLiteral("a7"), a, 70), QStringLiteral("первая"))), a},
         {Event::incoming(changed(message(QStringLiteral("a8"), a, 80), QStringLiteral("x") + QChar(0xDC00))), a},
         {Event::incoming(named), a}},
        me));
    ASSERT_TRUE(shows("a9"));
    EXPECT_TRUE(asRead());
    EXPECT_EQ(textOf("a8"), u"x?");

    runTask(store.live().projectBurst1851(
        {{Event::incoming(changed(message(QStringLiteral("b9"), a, 95), QStringLiteral("первая"))), a},
         {Event::edit(changed(message(QStringLiteral("b9"), a, 95), QStringLiteral("вторая"))), a}},
        me));
    ASSERT_TRUE(shows("b9"));
    EXPECT_TRUE(asRead());
    EXPECT_EQ(textOf("b9"), u"вторая");

    // a is known from the bursts before: only the insert tells that a1 is stored.
    const std::vector<ChatLiveEvents::LiveEvent1851> replay = {
        {Event::incoming(message(QStringLiteral("c1"), a, 100)), a},
        {Event::incoming(changed(message(QStringLiteral("a1"), a, 10), QStringLiteral("again"))), a},
        {Event::incoming(message(QStringLiteral("c2"), a, 110)), a},
        {Event::incoming(message(QStringLiteral("d1"), QStringLiteral("d"), 120)), QStringLiteral("d")},
    };
    Store single;
    for (const ChatLiveEvents::LiveEvent1851& e : std::vector<ChatLiveEvents::LiveEvent1851>{
             {Event::incoming(changed(message(QStringLiteral("a7"), a, 70), QStringLiteral("первая"))), a},
             {Event::incoming(changed(message(QStringLiteral("a8"), a, 80), QStringLiteral("x") + QChar(0xDC00))), a},
             {Event::incoming(named), a},
             {Event::incoming(changed(message(QStringLiteral("b9"), a, 95), QStringLiteral("первая"))), a},
             {Event::edit(changed(message(QStringLiteral("b9"), a, 95), QStringLiteral("вторая"))), a}})
        runTask(single.live().project1851(e.projection, e.chatId, single.generation, me));
    std::vector<bool> answers;
    for (const ChatLiveEvents::LiveEvent1851& e : replay)
        answers.push_back(runTask(single.live().project1851(e.projection, e.chatId, single.generation, me)));
    const ChatLiveEvents::LiveBurst1851 result = runTask(store.live().projectBurst1851(replay, me));
    ASSERT_EQ(result.outcomes.size(), answers.size());
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(result.outcomes[i].applied, answers[i]) << "event " << i;
    ASSERT_TRUE(shows("c2"));
    EXPECT_TRUE(asRead());
    EXPECT_EQ(textOf("a1"), u"again");
    EXPECT_EQ(single.dump(), store.dump());
}

// A burst whose writer tells the open chats what it committed changes nothing an open
// window's observation hands on, as its journal tells the whole write (a deletion and a
// pending copy answered too); the next change of the window names the burst's rows with
// its own, and shows the window as a read of it does (a full window a deletion left short
// read again, with the row that came up).
TEST(LiveBurst, ABurstItsWriterTellsIsHandedOnWithTheWindowsNextChange)
{
    const QString a = QStringLiteral("a"), c = QStringLiteral("c");
    const ChatMessage touchA = changed(message(QStringLiteral("a1"), a, 10), QStringLiteral("снова"));
    const ChatMessage touchC = message(QStringLiteral("c5"), c, 5);
    const struct {
        const char* name;
        QString chat;
        std::vector<ChatLiveEvents::LiveEvent1851> burst;
        bool tells;
        bool handedAtOnce;
        QStringList inserted, changed, removed; // of the next change handed on
        ChatMessage next;                       // the write of that change
        int older = 0;                          // rows stored below the chat's two first
    } cases[] = {
        {"new messages told", a,
         {{Event::incoming(message(QStringLiteral("a7"), a, 70)), a}, {Event::incoming(message(QStringLiteral("a8"), a, 80)), a}},
         true, false, {"a7", "a8"}, {"a1"}, {}, touchA},
        {"an edit told", a, {{Event::edit(changed(message(QStringLiteral("a2"), a, 20), QStringLiteral("правка"))), a}},
         true, false, {}, {"a2", "a1"}, {}, touchA},
        {"new messages not told", a, {{Event::incoming(message(QStringLiteral("a7"), a, 70)), a}}, false, true,
         {}, {"a1"}, {}, touchA},
        {"a deletion told", a, {{Event::deleted(QStringLiteral("a2")), a}}, true, false, {}, {"a1"}, {"a2"}, touchA},
        {"a deletion not told", a, {{Event::deleted(QStringLiteral("a2")), a}}, false, true, {}, {"a1"}, {}, touchA},
        {"a message told, then its deletion", a,
         {{Event::incoming(message(QStringLiteral("a7"), a, 70)), a}, {Event::deleted(QStringLiteral("a7")), a}}, true,
         false, {}, {"a1"}, {}, touchA},
        {"a pending copy answered told", c,
         {{Event::incoming(answering(message(QStringLiteral("c9"), c, 31, me), QStringLiteral("local_c1"))), c}}, true,
         false, {"c9", "c5"}, {}, {"local_c1"}, touchC},
        {"a deletion told from a full window", a, {{Event::deleted(QStringLiteral("a2")), a}}, true, false, {"o1"},
         {"a1"}, {"a2"}, touchA, ChatStore::keepPerChat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store store;
        if (c.older > 0) {
            runTask(store.db->queue().write([&](Database& d) {
                for (int i = 0; i < c.older; ++i)
                    StoredMessageRow::writeMessageRow(d, message(QStringLiteral("o") + QString::number(i), c.chat, 1 + i * 0.001),
                                                      c.chat);
            }));
        }
        std::vector<WindowChange120> seen;
        Observation observation = store.db->inbox().observeWindowChanges120(
            c.chat, [&](const WindowChange120& change) { seen.push_back(change); });
        ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
        runTask(store.live().projectBurst1851(c.burst, me, std::nullopt, c.tells));
        // Whatever the write's observation posts comes before this access's answer.
        runTask(store.db->queue().read([](Database&) { return 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(seen.size(), c.handedAtOnce ? 2u : 1u);
        const size_t before = seen.size();
        runTask(store.db->queue().write([&](Database& d) { StoredMessageRow::writeMessageRow(d, c.next, c.chat); }));
        ASSERT_TRUE(waitUntil([&] { return seen.size() == before + 1; }));
        const WindowChange120& next = seen.back();
        EXPECT_EQ(next.inserted, c.inserted);
        EXPECT_EQ(next.changed, c.changed);
        EXPECT_EQ(next.removed, c.removed);
        const std::optional<CachedWindow120> read =
            runTask(store.db->inbox().cachedWindow120(c.chat, ChatStore::keepPerChat));
        ASSERT_TRUE(read);
        EXPECT_EQ(next.window(), *read);
    }
}

// A burst that brings back messages already stored (a replay after a reconnect), alone or
// among new ones, reads each event about once: the rows its statements return grow with
// the burst, not with its square, and it leaves the store as the events one by one do.
TEST(LiveBurst, ABurstOfMessagesAlreadyStoredReadsEachOnce)
{
    struct Case {
        const char* name;
        int newEvery; // 0: every message of the replay is stored already
    };
    const Case cases[] = {{"all stored", 0}, {"every third new", 3}};
    const auto replay = [](int count, int newEvery) {
        std::vector<ChatLiveEvents::LiveEvent1851> first, again;
        for (int i = 0; i < count; ++i) {
            const QString chatId = QStringLiteral("r%1").arg(i % 7);
            const bool fresh = newEvery && i % newEvery == 0;
            const ChatMessage m = message(QStringLiteral("m%1").arg(i), chatId, 100 + i);
            if (!fresh)
                first.push_back({Event::incoming(m), chatId});
            again.push_back({Event::incoming(m), chatId});
        }
        return std::pair(first, again);
    };
    // The rows every statement of the replay returned.
    const auto rowsRead = [](Store& store, const std::vector<ChatLiveEvents::LiveEvent1851>& events) {
        static qint64 rows = 0;
        const auto count = [](unsigned, void*, void*, void*) {
            ++rows;
            return 0;
        };
        rows = 0;
        runTask(store.db->queue().access([&](Database& d) { sqlite3_trace_v2(d.handle(), SQLITE_TRACE_ROW, count, nullptr); }));
        runTask(store.live().projectBurst1851(events, me));
        runTask(store.db->queue().access([](Database& d) { sqlite3_trace_v2(d.handle(), 0, nullptr, nullptr); }));
        return rows;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<qint64, 2> read{};
        for (const int count : {60, 240}) {
            Store single;
            Store burst;
            const auto [first, again] = replay(count, c.newEvery);
            runTask(burst.live().projectBurst1851(first, me));
            for (const ChatLiveEvents::LiveEvent1851& e : first)
                runTask(single.live().project1851(e.projection, e.chatId, single.generation, me));
            read[count == 240] = rowsRead(burst, again);
            for (const ChatLiveEvents::LiveEvent1851& e : again)
                runTask(single.live().project1851(e.projection, e.chatId, single.generation, me));
            EXPECT_EQ(single.dump(), burst.dump()) << count << " events";
        }
        // Four times the events: about four times the rows (sixteen when each stored one
        // read the rest of the burst again).
        EXPECT_LT(double(read[1]), 6.0 * double(read[0])) << read[0] << " rows for 60, " << read[1] << " for 240";
    }
}

// A burst whose first run meets a message already stored undoes what that run wrote
// before the insert found it, and writes the run again as the events one by one do.
TEST(LiveBurst, AStoredMessageInTheBurstsFirstRunIsUndoneAndWrittenAsAlone)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), d = QStringLiteral("d");
    const struct {
        const char* name;
        std::vector<ChatLiveEvents::LiveEvent1851> events;
    } cases[] = {
        {"alone", {{Event::incoming(message(QStringLiteral("a2"), a, 20)), a}}},
        {"first of the run", {{Event::incoming(message(QStringLiteral("a1"), a, 10)), a},
                              {Event::incoming(message(QStringLiteral("d1"), d, 80)), d}}},
        {"after new ones of its run", {{Event::incoming(message(QStringLiteral("d1"), d, 80)), d},
                                       {Event::incoming(message(QStringLiteral("b2"), b, 70)), b},
                                       {Event::incoming(message(QStringLiteral("a1"), a, 10)), a},
                                       {Event::incoming(message(QStringLiteral("a7"), a, 90)), a}}},
        {"followed by another event", {{Event::incoming(message(QStringLiteral("a2"), a, 20)), a},
                                       {Event::deleted(QStringLiteral("a1")), a},
                                       {Event::incoming(message(QStringLiteral("d1"), d, 80)), d}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store single;
        Store burst;
        std::vector<bool> answers;
        for (const ChatLiveEvents::LiveEvent1851& e : c.events)
            answers.push_back(runTask(single.live().project1851(e.projection, e.chatId, single.generation, me)));
        const ChatLiveEvents::LiveBurst1851 result = runTask(burst.live().projectBurst1851(c.events, me));
        ASSERT_EQ(result.outcomes.size(), c.events.size());
        for (size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(result.outcomes[i].applied, answers[i]) << "event " << i;
        EXPECT_EQ(single.dump(), burst.dump());
        // The next burst still writes under a savepoint of its own.
        const std::vector<ChatLiveEvents::LiveEvent1851> next{{Event::incoming(message(QStringLiteral("n1"), b, 95)), b}};
        runTask(single.live().project1851(next[0].projection, next[0].chatId, single.generation, me));
        EXPECT_TRUE(runTask(burst.live().projectBurst1851(next, me)).outcomes[0].applied);
        EXPECT_EQ(single.dump(), burst.dump());
    }
}
