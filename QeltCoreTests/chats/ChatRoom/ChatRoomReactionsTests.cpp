// Reactions, single deletes and listened marks of the open chat, against the test server.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatMessageRows.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>

#include <atomic>
#include <thread>

namespace qelt::test {
namespace {

// Changes single messages of an open chat by reaction, edit, delete and listened mark, and
// compares three places afterwards: the shown window, the stored row and the server. Each test
// starts from loaded(), which brings the seeded messages into both window and store. Many of the
// tests then arrange an order of events, such as an old page or save landing after a newer change,
// and check that the newer state wins. Refused or delayed answers from the test server show what
// happens on failure and after a sign-out.
class RoomReactionsTest : public SignedInRoomTest {
protected:
    test::TestRoom& loaded()
    {
        test::TestRoom& room = makeModel();
        // The sync is forced and then settled, so the page is both shown and stored before a test
        // changes anything.
        runTask(room.window().syncFromServer(true));
        runTask(room.settle());
        return room;
    }
    // Makes the server turn down the given request with this status and message. The message is
    // what a test later finds in the toast.
    void refuse(const QString& path, const QString& method, int status)
    {
        server->control("POST", QStringLiteral("/api/__chats/refuse"),
                        QJsonObject{{"path", path}, {"method", method}, {"status", status},
                                    {"body", QJsonObject{{"message", "нельзя"}}}});
    }
    const ChatMessage* row(const QString& id)
    {
        // Read afresh on every call. The returned pointer leads into this member, so it is good
        // only until the next call of row().
        rows = stored();
        for (const ChatMessage& m : rows)
            if (m.id == id)
                return &m;
        return nullptr;
    }
    // Without a tail this is the path of the message itself, the one a delete goes to.
    QString path(const ChatMessage& m, const QString& tail = {}) const
    {
        return QStringLiteral("/api/chats/c1/messages/") + m.id + tail;
    }
    // Picks the toast texts out of all recorded effects and keeps their order, so a test can
    // compare them as a list.
    static std::vector<QString> toasts(const RoomSignals& seen)
    {
        std::vector<QString> out;
        for (const ChatRoomEffect& e : seen.effects)
            if (const auto* t = e.as<ChatRoomEffect::Toast>())
                out.push_back(t->text);
        return out;
    }
    std::vector<ChatMessage> rows;
    const QString thumbs = QString::fromUtf8("\U0001F44D");
    const QString heart = QString::fromUtf8("\u2764\uFE0F");
};

TEST_F(RoomReactionsTest, TheWindowShowsExactlyTheServersLatestReactionMap)
{
    seed(1, t0);
    test::TestRoom& room = loaded();
    ASSERT_EQ(room.messages().size(), 1u);
    const ChatMessage m = room.messages().front();
    runTask(room.react(m, thumbs));
    EXPECT_EQ(room.messages().front().reactions, (ChatMessage::Reactions{{thumbs, {QStringLiteral("u1")}}}));
    // The answer deliberately leaves out both the heart just sent and the earlier thumb. The
    // window must take the server's map whole, not add its own reaction to it.
    server->force(path(m, QStringLiteral("/react")), answer(200, R"({"reactions": {"x": ["u9"]}})"));
    runTask(room.react(room.messages().front(), heart));
    runTask(room.settle());
    const ChatMessage::Reactions second{{QStringLiteral("x"), {QStringLiteral("u9")}}};
    EXPECT_EQ(room.messages().front().reactions, second);
    ASSERT_TRUE(row(m.id));
    EXPECT_EQ(row(m.id)->reactions, second);
}

// The newest page answered before the reaction and arriving after it is older than the
// reaction: neither the window nor the stored row takes back the old map.
TEST_F(RoomReactionsTest, ANewestPageAnsweredBeforeTheReactionDoesNotBringBackTheOldMap)
{
    seed(1, t0);
    test::TestRoom& room = loaded();
    ASSERT_EQ(room.messages().size(), 1u);
    const ChatMessage m = room.messages().front();
    const QString pagePath = QStringLiteral("/api/chats/c1/messages");
    QJsonObject old;
    old.insert(QStringLiteral("id"), m.id);
    old.insert(QStringLiteral("chatId"), QStringLiteral("c1"));
    old.insert(QStringLiteral("senderId"), QStringLiteral("u2"));
    old.insert(QStringLiteral("text"), m.text.value_or(QString()));
    // The same id and time as the seeded message, so the page is taken as an older copy of that
    // row and not as another message.
    old.insert(QStringLiteral("createdAt"), QDateTime::fromSecsSinceEpoch(t0, Qt::UTC).toString(Qt::ISODateWithMs));
    old.insert(QStringLiteral("attachments"), QJsonArray());
    old.insert(QStringLiteral("reactions"), QJsonObject());
    old.insert(QStringLiteral("type"), QStringLiteral("text"));
    const QJsonArray before{old};
    // The forced page has an empty reaction map and is to arrive late, after the reaction has been
    // answered.
    server->force(pagePath, answer(200, QJsonDocument(before).toJson(QJsonDocument::Compact), 1500));
    const int asked = requestCount(pagePath);
    // Runs the sync beside the test instead of waiting for it, so the reaction can be sent while
    // the page is still on its way.
    room.track([&room]() -> QCoro::Task<void> {
        auto syncing = room.window().syncFromServer(true);
        co_await std::move(syncing);
    });
    // Counted from the number before the sync, because loaded() has already asked for this page
    // once. The reaction is sent only when the server has the page request.
    ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == asked + 1; }));
    runTask(room.react(m, thumbs));
    // Guards the order the test is about. If the sync were already over, the checks below would
    // pass without proving anything.
    ASSERT_GT(room.inFlightCount(), 0) << "the page came before the reaction: nothing was tried";
    runTask(room.settle());
    const ChatMessage::Reactions mine{{thumbs, {QStringLiteral("u1")}}};
    ASSERT_EQ(room.messages().size(), 1u);
    EXPECT_EQ(room.messages().front().reactions, mine);
    ASSERT_TRUE(row(m.id));
    EXPECT_EQ(row(m.id)->reactions, mine);
}

TEST_F(RoomReactionsTest, NothingIsSentForAPendingMessageAnotherChatOrAReadOnlyChat)
{
    seed(1, t0);
    test::TestRoom& room = loaded();
    ChatMessage local = localMessage(QStringLiteral("local_1_1"), 5);
    // Given the open chat's id, so that only its pending state can be the reason why nothing is
    // sent.
    local.chatId = QStringLiteral("c1");
    ChatMessage other = room.messages().front();
    other.chatId = QStringLiteral("c2");
    runTask(room.react(local, thumbs));
    runTask(room.react(other, thumbs));
    runTask(room.deleteMessage(other));
    ChatRoute readOnly = room.config();
    // The same chat in every other way, and the message used below is a valid one, so only this
    // flag can stop the requests.
    readOnly.readOnly = true;
    test::TestRoom& closedToMe = makeModel(readOnly);
    runTask(closedToMe.react(room.messages().front(), thumbs));
    runTask(closedToMe.deleteMessage(room.messages().front()));
    const QJsonArray log = server->requests();
    // The log also holds the page requests of loaded(), so it is searched for reactions and
    // deletes instead of being expected empty.
    for (const QJsonValue& r : log) {
        const QString p = r[QStringLiteral("path")].toString();
        EXPECT_FALSE(p.endsWith(u"/react") || r[QStringLiteral("method")].toString() == u"DELETE") << p.toStdString();
    }
}

// The server made the change; the database only had no row for it.
TEST_F(RoomReactionsTest, AChangeTheServerMadeIsShownAsDoneEvenWithoutAStoredRow)
{
    seed(2, t0, QStringLiteral("u1"));
    test::TestRoom& room = loaded();
    RoomSignals seen(room);
    ASSERT_EQ(room.messages().size(), 2u);
    const ChatMessage first = room.messages()[0];
    const ChatMessage second = room.messages()[1];
    // Removed from the database alone; the window still shows both messages and the server still
    // has them.
    runTask(store->messageRows().deleteMessage(first.id));
    runTask(store->messageRows().deleteMessage(second.id));
    runTask(room.react(first, thumbs));
    runTask(room.deleteMessage(second));
    runTask(room.settle());
    // A missing row must not be reported as a failed change, since the server has accepted both.
    EXPECT_TRUE(toasts(seen).empty());
    ASSERT_EQ(room.messages().size(), 1u);
    EXPECT_EQ(room.messages()[0].reactions, (ChatMessage::Reactions{{thumbs, {QStringLiteral("u1")}}}));
}

// A window save queued before the change (here behind a busy lane) lands before it.
TEST_F(RoomReactionsTest, AConfirmedChangeIsNeverOverwrittenByAnOlderQueuedWindowSave)
{
    enum class Change { react, edit, remove };
    for (const Change change : {Change::react, Change::edit, Change::remove}) {
        SCOPED_TRACE(int(change));
        // Clears the rows of the round before. The new message is seeded 100 later each time, at
        // t0, t0 + 100 and t0 + 200, so it is the last one in the window.
        runTask(store->messageRows().deleteMessages(QStringLiteral("c1")));
        seed(1, t0 + 100 * int(change), QStringLiteral("u1"));
        test::TestRoom& room = loaded();
        const ChatMessage m = room.messages().back();
        std::atomic<bool> release{false};
        // Keeps the database lane busy until released. Work queued meanwhile piles up in order,
        // first the old window copy and then the write of the change.
        persist.run([&release] {
            while (!release)
                std::this_thread::yield();
        });
        room.persistWindow(); // the old copy, queued first
        // Stays empty for an edit: sendText() returns only whether it took the text, and
        // room.settle() waits for the rest.
        std::optional<QCoro::Task<void>> changing;
        if (change == Change::react) {
            changing.emplace(room.react(m, thumbs));
        } else if (change == Change::remove) {
            changing.emplace(room.deleteMessage(m));
        } else {
            room.startEdit(m);
            ASSERT_TRUE(room.sendText(QStringLiteral("правка")));
        }
        // The change reaches the window once the server answered.
        ASSERT_TRUE(waitUntil([&] {
            // Looks only at the window, as the database is still blocked here. The change must
            // therefore show on the server's answer, without waiting for its own write.
            if (change == Change::remove)
                return !room.window().hasMessage(m.id);
            if (change == Change::edit)
                return room.messages().back().text == QStringLiteral("правка");
            return !room.messages().back().reactions.empty();
        }));
        // From here the old copy is written first and the change after it. In the other order the
        // old copy would undo the change, which the stored row below would show.
        release = true;
        if (changing)
            runTask(std::move(*changing));
        runTask(room.settle());
        const ChatMessage* stored = row(m.id);
        if (change == Change::remove) {
            EXPECT_FALSE(stored);
        } else {
            ASSERT_TRUE(stored);
            if (change == Change::edit)
                EXPECT_EQ(stored->text, QStringLiteral("правка"));
            else
                EXPECT_EQ(stored->reactions, (ChatMessage::Reactions{{thumbs, {QStringLiteral("u1")}}}));
        }
        // The room is closed before the next round makes its own, so that two open rooms do not
        // answer to the same chat.
        room.close();
    }
}

// The inbox prefetch claims the chat's window and fetches its newest page; the reaction
// lands before that page is saved, so the page is older than the reaction.
TEST_F(RoomReactionsTest, AReactionOutlivesAnInboxPageFetchedBeforeItAndSavedAfterIt)
{
    enum class Source { answer, liveEvent };
    for (const Source source : {Source::answer, Source::liveEvent}) {
        SCOPED_TRACE(int(source));
        seed(1, t0 + 100 * int(source));
        runTask(store->prepareAccount(QStringLiteral("u1")));
        test::TestRoom& room = loaded();
        room.open();
        const ChatMessage m = room.messages().back();
        // The order of steps is the point here: the claim first, then the fetch, the reaction and
        // only then the save. The ticket ties the late save to this early claim.
        const std::optional<Inbox120Ticket> ticket =
            runTask(store->inbox().beginInboxWindow120(QStringLiteral("c1"), room.storeGeneration(), QStringLiteral("u1")));
        ASSERT_TRUE(ticket);
        const std::vector<ChatMessage> page = runTask(api->messages.messages(QStringLiteral("c1")));
        ASSERT_FALSE(page.empty());
        // Proves that the page is older than the reaction; with the reaction already in it, the
        // save could do no harm.
        ASSERT_TRUE(page.back().reactions.empty());

        if (source == Source::answer) {
            runTask(room.react(m, thumbs));
        } else {
            // The live event carries the same map that the server's answer would give, so both
            // rounds can expect the same result.
            const JSONValue users(JSONArray{JSONValue(QStringLiteral("u1"))});
            socket.deliver(QStringLiteral("message:reaction"),
                           JSONValue(JSONObject{{QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                                {QStringLiteral("id"), JSONValue(m.id)},
                                                {QStringLiteral("reactions"), JSONValue(JSONObject{{thumbs, users}})}}));
        }
        settleLive(room);
        const ChatMessage::Reactions expected{{thumbs, {QStringLiteral("u1")}}};
        ASSERT_EQ(room.messages().back().reactions, expected);

        // The save must succeed: the ticket still holds and the page is accepted. The newer
        // reaction has to survive inside the row, not because the whole page was turned away.
        ASSERT_TRUE(runTask(store->inbox().saveInboxPage120(page, QStringLiteral("c1"), *ticket, false)));
        // What the window's observation does after that save.
        runTask(room.window().reloadFromStore());
        runTask(room.settle());
        EXPECT_EQ(room.messages().back().reactions, expected);
        ASSERT_TRUE(row(m.id));
        EXPECT_EQ(row(m.id)->reactions, expected);
        room.close();
    }
}

TEST_F(RoomReactionsTest, AFailedRequestShowsTheErrorAndChangesNothing)
{
    seed(1, t0, QStringLiteral("u1"));
    test::TestRoom& room = loaded();
    RoomSignals seen(room);
    const ChatMessage m = room.messages().front();
    // Both changes are refused, so the same error text has to appear twice, once for each request.
    refuse(path(m, QStringLiteral("/react")), QStringLiteral("POST"), 403);
    refuse(path(m), QStringLiteral("DELETE"), 403);
    runTask(room.react(m, thumbs));
    runTask(room.deleteMessage(m));
    runTask(room.settle());
    EXPECT_EQ(toasts(seen), (std::vector<QString>{QStringLiteral("Ошибка: нельзя"), QStringLiteral("Ошибка: нельзя")}));
    ASSERT_EQ(room.messages().size(), 1u);
    EXPECT_TRUE(room.messages().front().reactions.empty());
    EXPECT_TRUE(row(m.id));
}

TEST_F(RoomReactionsTest, DeletingAMessageOutsideTheWindowDeletesItOnTheServerAndInTheDatabase)
{
    seed(2, t0, QStringLiteral("u1"));
    test::TestRoom& room = loaded();
    const ChatMessage gone = room.messages().front();
    const ChatMessage kept = room.messages().back();
    // Publishing only the kept message takes the other one out of the window, while its row and
    // the server's copy remain.
    room.publish({kept});
    const quint64 revision = room.revision();
    runTask(room.deleteMessage(gone));
    runTask(room.settle());
    // An equal revision shows that the delete did not touch a window which never held the message.
    EXPECT_EQ(room.revision(), revision);
    EXPECT_FALSE(row(gone.id));
    EXPECT_TRUE(row(kept.id));
    // Asks the server itself, since the missing row alone would not prove that the delete got
    // there.
    const std::vector<ChatMessage> page = runTask(api->messages.messages(QStringLiteral("c1")));
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].id, kept.id);
}

TEST_F(RoomReactionsTest, AVoiceMessageIsReportedListenedOnceAndAgainOnlyAfterAFailure)
{
    seed(1, t0);
    test::TestRoom& room = loaded();
    const ChatMessage voice = room.messages().front();
    ChatMessage mine = voice;
    mine.senderId = QStringLiteral("u1");
    ChatMessage pending = voice;
    pending.id = QStringLiteral("local_1_2");
    ChatMessage elsewhere = voice;
    elsewhere.chatId = QStringLiteral("c9");
    const auto reports = [&] { return int(server->requests(path(voice, QStringLiteral("/listened"))).size()); };
    // Three messages that must not be reported: one's own, one not yet sent and one of another
    // chat.
    for (const ChatMessage& m : {mine, pending, elsewhere})
        room.voicePlayStarted(m);
    runTask(room.settle());
    EXPECT_EQ(reports(), 0);
    // The count above watches only the path of voice. A report for the pending message or the
    // other chat would go to another path, so the empty set covers those.
    EXPECT_TRUE(room.reportedListened().isEmpty());

    refuse(path(voice, QStringLiteral("/listened")), QStringLiteral("POST"), 500);
    room.voicePlayStarted(voice);
    // The id is noted at once, before the answer, so that a second start meanwhile sends nothing.
    // The failure takes it out again, which allows the retry below.
    EXPECT_TRUE(room.reportedListened().contains(voice.id));
    runTask(room.settle());
    EXPECT_EQ(reports(), 1);
    EXPECT_FALSE(room.reportedListened().contains(voice.id));
    room.voicePlayStarted(voice);
    // Comes while the report of the line before is noted, so it adds no request: one failed and
    // one repeated report make 2.
    room.voicePlayStarted(voice);
    runTask(room.settle());
    EXPECT_EQ(reports(), 2);
    EXPECT_TRUE(room.reportedListened().contains(voice.id));
}

TEST_F(RoomReactionsTest, ASignOutWhileAChangeIsOnTheWayDropsItsAnswer)
{
    seed(1, t0, QStringLiteral("u1"));
    test::TestRoom& room = loaded();
    RoomSignals seen(room);
    ASSERT_EQ(room.messages().size(), 1u);
    const ChatMessage m = room.messages().front();
    // The empty tail stands for the delete, which has its own method. All three answers are held
    // back for 1500 ms, long enough for the sign-out to come first.
    for (const QString& tail : {QStringLiteral("/react"), QStringLiteral("/listened"), QString()}) {
        server->control("POST", QStringLiteral("/api/__room/delay"),
                        QJsonObject{{"path", path(m, tail)}, {"method", tail.isEmpty() ? "DELETE" : "POST"}, {"ms", 1500}});
    }
    ChatMessage voice = m;
    // One's own messages are not reported as listened, so the copy gets another sender.
    voice.senderId = QStringLiteral("u2");
    // The tasks start when called and are kept to be awaited later, so both requests are on their
    // way at the sign-out.
    auto reacting = room.react(m, thumbs);
    auto deleting = room.deleteMessage(m);
    room.voicePlayStarted(voice);
    // The sign-out must come after the server has received both changes. Earlier, it might stop
    // them from being sent, and no answer would be left to drop.
    ASSERT_TRUE(waitUntil([&] { return server->requests(path(m)).size() == 1 && server->requests(path(m, QStringLiteral("/react"))).size() == 1; }));
    ASSERT_EQ(room.messages().size(), 1u);
    signOutNow();
    ASSERT_EQ(room.messages().size(), 1u);
    // Taken after the sign-out, so that only the late answers could still move it. It is compared
    // again after each of them.
    const quint64 revision = room.revision();
    runTask(std::move(reacting));
    EXPECT_EQ(room.revision(), revision);
    runTask(std::move(deleting));
    EXPECT_EQ(room.revision(), revision);
    runTask(room.settle());
    EXPECT_EQ(room.revision(), revision);
    EXPECT_TRUE(toasts(seen).empty());
    ASSERT_EQ(room.messages().size(), 1u);
    EXPECT_TRUE(room.messages().front().reactions.empty());
    // The dropped answer leaves the listened mark as it was: the id noted at the start of playback
    // is still there.
    EXPECT_TRUE(room.reportedListened().contains(voice.id));
}

} // namespace
} // namespace qelt::test
