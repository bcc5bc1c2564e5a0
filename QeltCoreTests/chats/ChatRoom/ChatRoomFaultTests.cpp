// The open chat's sync, send and older page under every kind of failure the server or
// the connection can give: each ends its spinner, and after the next attempt the window
// holds every message once, in order.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatPendingRows.h"

#include <span>
#include <functional>

namespace qelt::test {
namespace {

// Arms the test server with a fault for the message page of c1, runs one operation into it and
// then repeats the operation without a new fault. The same list serves reading and sending,
// because the HTTP method is given when a fault is injected.
class RoomFaultTest : public SignedInRoomTest {
protected:
    struct Fault {
        const char* name;
        std::function<void(RoomFaultTest&, const QString& method)> inject;
    };
    // Keeps only the code; the fixture is passed in at injection, which lets the list be built by
    // a static method.
    static Fault status(const char* name, int code)
    {
        return {name, [code](RoomFaultTest& t, const QString& method) { t.fault(method, QStringLiteral("status"), code); }};
    }
    // The code travels with each mode, so the drop modes send the default 503 along.
    void fault(const QString& method, const QString& mode, int code = 503)
    {
        server->control("POST", QStringLiteral("/api/__roomlive/fault"),
                        QJsonObject{{"path", pagePath}, {"method", method}, {"mode", mode}, {"status", code}});
    }
    // The expired token does not depend on the method, so its entry ignores it. The last entry is
    // the hard one for sending: the server has kept the message although the client saw a failure.
    static std::vector<Fault> faults()
    {
        return {
            // The access token ran out: the client refreshes it and asks again.
            {"401 with refresh", [](RoomFaultTest& t, const QString&) { t.server->expireTokensOf(QStringLiteral("u1")); }},
            status("408", 408),
            status("429", 429),
            status("500", 500),
            status("502", 502),
            status("503", 503),
            status("504", 504),
            {"dropped", [](RoomFaultTest& t, const QString& method) { t.fault(method, QStringLiteral("drop")); }},
            {"dropped after it was carried out",
             [](RoomFaultTest& t, const QString& method) { t.fault(method, QStringLiteral("drop-after")); }},
        };
    }
    // Every id once, server messages in time order.
    static void expectClean(std::span<const ChatMessage> window)
    {
        QSet<QString> ids;
        for (size_t i = 0; i < window.size(); ++i) {
            EXPECT_FALSE(ids.contains(window[i].id)) << window[i].id.toStdString();
            ids.insert(window[i].id);
            // Pairs with a local copy are left out of the comparison. Equal times pass, since only
            // a step backwards is a failure.
            if (i > 0 && !window[i].isLocal() && !window[i - 1].isLocal()) {
                EXPECT_FALSE(window[i].createdAt < window[i - 1].createdAt);
            }
        }
    }
    // Asks the server itself and not the room, so a message posted twice is seen even if the
    // window shows it once.
    int onServer(const QString& text)
    {
        int n = 0;
        for (const ChatMessage& m : runTask(api->messages.messages(QStringLiteral("c1"), std::nullopt, std::nullopt)))
            n += m.text == text ? 1 : 0;
        return n;
    }
    const QString pagePath = QStringLiteral("/api/chats/c1/messages");
};

TEST_F(RoomFaultTest, ASyncEndsUnderEveryFaultAndTheNextOneBringsEachMessageOnce)
{
    seed(3, t0);
    test::TestRoom& room = makeModel();
    runTask(room.load());
    runTask(room.settle());
    ASSERT_EQ(room.messages().size(), 3u);
    size_t expected = 3;
    // Later than the three seeded messages, and one step further for each fault, so each new
    // message is the newest.
    qint64 at = t0 + 100;
    for (const Fault& f : faults()) {
        SCOPED_TRACE(f.name);
        // The message exists before the fault is armed, so a sync that failed has something to
        // miss and the next one something to bring.
        seed(1, at++);
        ++expected;
        f.inject(*this, QStringLiteral("GET"));
        runTask(room.window().syncFromServer(true));
        runTask(room.settle());
        // The number of messages is not checked yet: some faults, such as the expired token, can
        // be overcome within the first sync. What must hold in either case is that the spinner has
        // ended and the window is in order.
        EXPECT_FALSE(room.loadingLatest());
        expectClean(room.messages());
        runTask(room.window().syncFromServer(true));
        runTask(room.settle());
        // One more per fault: 4 after the first and 12 after the ninth.
        EXPECT_EQ(room.messages().size(), expected);
        expectClean(room.messages());
        // None of the faults counts as a sign-out, not even the 401.
        EXPECT_TRUE(room.isCurrentSession());
    }
}

TEST_F(RoomFaultTest, ASendEndsUnderEveryFaultAndTheRetryPostsItOnce)
{
    test::TestRoom& room = makeModel();
    room.open();
    runTask(room.load());
    runTask(room.settle());
    for (const Fault& f : faults()) {
        SCOPED_TRACE(f.name);
        // The fault's name makes the text unique, so the counts below cannot pick up a message
        // from an earlier round.
        const QString text = QStringLiteral("текст %1").arg(QString::fromLatin1(f.name));
        f.inject(*this, QStringLiteral("POST"));
        ASSERT_TRUE(room.sendText(text));
        runTask(room.settle());
        // The send is over for the whole window, whether it succeeded or left a failed copy.
        for (const ChatMessage& m : room.messages())
            EXPECT_FALSE(room.sending().isSending(m.id));
        // A failure leaves a failed copy without a note, which the next retry sends.
        runTask(room.sending().retryPending(false));
        runTask(room.settle());
        int shown = 0;
        for (const ChatMessage& m : room.messages()) {
            if (m.text == text) {
                ++shown;
                EXPECT_FALSE(m.isLocal());
            }
        }
        // One copy, and not a local one: the server's message has taken the place of the pending
        // copy instead of joining it.
        EXPECT_EQ(shown, 1);
        // After a drop that followed the work, the first POST already stored the message. A retry
        // that created another would give 2 here.
        EXPECT_EQ(onServer(text), 1);
        expectClean(room.messages());
    }
    // No pending row is left behind by any of the rounds.
    EXPECT_TRUE(runTask(store->pendingRows().pendingMessages(QStringLiteral("c1"))).empty());
}

TEST_F(RoomFaultTest, AnOlderPageEndsItsSpinnerUnderEveryFaultAndTheNextTryAddsEachMessageOnce)
{
    for (const Fault& f : faults()) {
        SCOPED_TRACE(f.name);
        // A fresh chat on both sides for each fault.
        runTask(persist.flush());
        // The queued writes are flushed first and the rooms destroyed next, because both work on
        // the store that is about to be replaced.
        models.clear();
        store = runTask(ChatStore::openInMemory(folder.filePath(QStringLiteral("outbox"))));
        // The reset comes before the sign-in, the chat and the messages, which have to exist on
        // the server afterwards.
        server->control("POST", QStringLiteral("/__test/reset"));
        signInAs(QStringLiteral("u1"));
        addChat();
        seed(100, t0);
        test::TestRoom& room = makeModel();
        runTask(room.load());
        runTask(room.settle());
        // The load takes the newest 40 of 100, leaving 60 for older pages.
        ASSERT_EQ(room.messages().size(), 40u);
        f.inject(*this, QStringLiteral("GET"));
        const bool added = runTask(room.window().loadOlder());
        EXPECT_FALSE(room.loadingOlder());
        // True on both paths: a failure must not pass for the end of the history, and after a
        // successful page 20 messages still remain.
        EXPECT_TRUE(room.hasMoreOlder());
        if (!added) {
            // The pause after a failure, then the page.
            clockNow.microsecondsSinceEpoch += 5'000'000;
            EXPECT_TRUE(runTask(room.window().loadOlder()));
        }
        EXPECT_FALSE(room.loadingOlder());
        // 40 + 40: a page added twice or skipped over would not give 80.
        EXPECT_EQ(room.messages().size(), 80u);
        expectClean(room.messages());
    }
}

TEST_F(RoomFaultTest, ASignOutBetweenTheSyncsRequestAndItsAnswerShowsNothingAndEndsTheSync)
{
    seed(3, t0);
    test::TestRoom& room = makeModel();
    // The 300 ms give the test time to sign out while the request is under way.
    server->control("POST", QStringLiteral("/api/__room/delay"),
                    QJsonObject{{"path", pagePath}, {"method", "GET"}, {"ms", 300}});
    auto syncing = room.window().syncFromServer(true);
    // Nothing was loaded before, so the first request for the page is the one of this sync.
    ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == 1; }));
    signOutNow();
    runTask(std::move(syncing));
    runTask(room.settle());
    EXPECT_TRUE(room.messages().empty());
    EXPECT_TRUE(stored().empty());
    // A sync whose answer was dropped must not count as done.
    EXPECT_FALSE(room.window().lastSync());
    // The run is over: nothing more is asked for, whatever is requested now.
    runTask(room.window().syncFromServer(true));
    EXPECT_EQ(requestCount(pagePath), 1);
}

} // namespace
} // namespace qelt::test
