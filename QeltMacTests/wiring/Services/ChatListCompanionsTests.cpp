// The container's chat list with its companions against the fake server: a live
// message of a chat that is not open is written to the database, the inbox prefetch
// runs after sign-in, and nothing of a sign-in runs after it ended.

#include "Services/AppServices.h"
#include "Services/ChatPaneWiring.h"
#include "Services/StoreChatList.h"

#include "Account/AuthSession.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/ChatRoomDependencies.h"
#include "ChatList/ChatListStore.h"
#include "ChatList/StoreRoomChatList.h"
#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatStore.h"
#include "Values/JSONValue.h"
#include "Realtime/NetWatch.h"
#include "Realtime/SocketService.h"
#include "Secrets/InMemorySecureStore.h"
#include "Settings/UserDefaults.h"

#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "Eventually.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkReply>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Swallows the callback it is handed, so this monitor never reports a network kind and no test
// depends on the state of the machine's real connection.
struct QuietPath final : NetPathMonitor {
    void start(std::function<void(NetKind)>) override {}
};

// An answer the test gives when it likes, and gives even when it was told to stop:
// what arrives after a sign-out must be dropped by the app, not by the transport.
class HeldReply final : public QNetworkReply {
public:
    // Stores the operation, request and URL, since callers read them from the reply, and opens the
    // device for reading at once. With Unbuffered, QIODevice keeps no copy of its own, so m_body
    // is the one place where unread bytes wait.
    HeldReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request)
    {
        setOperation(op);
        setRequest(request);
        setUrl(request.url());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Plays a whole response in one call: body, status and headers first, then the finished flag,
    // then the signals. The flag has to be set before the signals because slots may run inside the
    // emit and read to the end there; readData reports the end of data only when isFinished() is
    // true. A second call does nothing, so finished() is emitted at most once.
    void answer(int status, QByteArray body)
    {
        if (isFinished())
            return;
        m_body = std::move(body);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Measured after the move into m_body, so the length is that of the bytes readData will
        // hand out.
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        setFinished(true);
        Q_EMIT metaDataChanged();
        Q_EMIT readyRead();
        Q_EMIT finished();
    }
    // Counts the call and leaves the reply unfinished, so answer() still delivers after the app
    // gave up on the request. A usual reply would finish with an error here.
    void abort() override { aborts += 1; }
    // QIODevice asks this to learn whether a read is worthwhile; the base class's share is added
    // because it may hold bytes of its own.
    qint64 bytesAvailable() const override { return m_body.size() + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }
    int aborts = 0;

protected:
    // Hands out the body piece by piece and removes what it gave. With 10 bytes left and max 4 the
    // calls return 4, 4 and 2, then -1. An empty body before answer() returns 0 instead, which
    // means "nothing yet" and not the end of the stream.
    qint64 readData(char* data, qint64 max) override
    {
        if (m_body.isEmpty())
            return isFinished() ? -1 : 0;
        const QByteArray chunk = m_body.left(max);
        m_body.remove(0, chunk.size());
        memcpy(data, chunk.constData(), size_t(chunk.size()));
        return chunk.size();
    }

private:
    QByteArray m_body;
};

// Holds one fake server and one app container per test. A test may set transport, then calls
// build() and signIn() in that order, and from there on compares what the server was asked with
// what the database and the store contain.
class ChatListCompanionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        // Seeded before any container exists, so the first list fetched after sign-in already has
        // these chats.
        server->control("POST", QStringLiteral("/__test/listpane/seed"), QJsonObject{{"userId", "u1"}, {"peerId", "u2"}});
    }
    // Ends the container while the server, defaults, keychain and network watch it was given are
    // still alive, then turns the event loop 20 times so that events posted during its destruction
    // run inside this test and not in the next one.
    void TearDown() override
    {
        services.reset();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // Starts the container and returns once it has settled as signed out, so a login that follows
    // doesn't compete with the start. It returns void because gtest's ASSERT macros leave a
    // function with a plain return.
    void build()
    {
        AppServices::Options options;
        options.defaults = &defaults;
        options.keychain = &keychain;
        options.apiBaseURL = server->baseURL().toString().chopped(4);
        options.cacheRoot = std::optional<QString>(home.path() + QStringLiteral("/json-cache"));
        options.net = &net;
        // Finishes at once, so retries after the forced 500 answers cost no waiting time.
        options.retryPause = [](int) -> QCoro::Task<void> { co_return; };
        // Copied here: a test that wants to intercept requests has to assign transport before it
        // calls build().
        options.transport = transport;
        services = std::make_unique<AppServices>(std::move(options));
        runTask(services->start());
        ASSERT_TRUE(eventually([&] { return services->auth().status() == AuthSession::Status::unauthenticated; }));
    }

    // Signs in as the first seeded user and keeps that account's list store. The cast is needed
    // because store() is reached through the concrete list type; a null result means the container
    // built another kind of list.
    void signIn()
    {
        ASSERT_TRUE(runTask(services->auth().login(QStringLiteral("alice"), QStringLiteral("alice-password"))));
        auto* list = dynamic_cast<StoreChatList*>(services->chatList());
        ASSERT_NE(list, nullptr);
        store = &list->store();
    }

    static QString messagesPath(const QString& chat) { return QStringLiteral("/api/chats/%1/messages").arg(chat); }

    // Counts the GETs alone, because sending a message is a POST to the same path. The comparison
    // adds 1 or 0 for each recorded request.
    int pageRequests(const QString& chat)
    {
        int n = 0;
        for (const QJsonValue& r : server->requests(messagesPath(chat)))
            n += r[QStringLiteral("method")].toString() == QStringLiteral("GET");
        return n;
    }

    // After the signed-in account's queued writes; straight from the database when
    // nobody is signed in.
    std::vector<ChatMessage> stored(const QString& chat)
    {
        // No scope means no signed-in account and so no lane to queue the read in, which is how
        // the tests look at the database after a sign-out.
        if (AccountScope* account = services->accountScope())
            return runTask(account->lane().load(*services->chatStore(), chat));
        return runTask(services->chatStore()->messageRows().loadMessages(chat, ChatPersistQueue::loadLimit));
    }

    QStringList storedIds(const QString& chat)
    {
        QStringList ids;
        for (const ChatMessage& m : stored(chat))
            ids << m.id;
        return ids;
    }

    // What the chat shows from this computer when it opens, before any page answers.
    QStringList shownOnOpening(const QString& chat, const QString& title)
    {
        const ChatRoute route = ChatRoute::make(chat, title, std::nullopt, QStringLiteral("group"));
        // The lambdas keep this pointer and ask for the user at each call, so they follow a change
        // of account instead of remembering the user of the moment they were made.
        AuthSession* auth = &services->auth();
        StoreRoomChatList roomList(*store, [auth]() -> std::optional<QString> {
            return auth->user() ? std::optional<QString>(auth->user()->id) : std::nullopt;
        });
        // Made by the account's scope, as the chat pane's is.
        auto deps = ChatRoomDependencies::standard(services->chatsAPI(), *services->chatStore(), roomList,
                                                   &services->sectionUnread(), services->socket(),
                                                   [auth] { return auth->user(); }, nullptr);
        AccountHeld<ChatRoomModel> room = services->accountScope()->openRoom(route, std::move(deps));
        // Just prepare() is run, without open() or load(), so the messages listed below are the
        // ones present before the room was told to fetch.
        runTask(room->prepare());
        QStringList shown;
        for (const ChatMessage& m : room->messages())
            shown << m.id;
        return shown;
    }

    // Members are destroyed in reverse order. The container holds pointers to defaults, keychain
    // and net and talks to the server, so services must stay declared below them.
    TempHome home;
    std::unique_ptr<TestServer> server;
    UserDefaults defaults{UserDefaults::inMemory};
    InMemorySecureStore keychain;
    NetWatch net{std::make_unique<QuietPath>()};
    // Sees each request before it goes out. Returning null lets the request go on to the server,
    // and returning a reply answers it in the server's place. Left empty by the tests that need no
    // interception.
    ApiNetworkManager::Intercept transport;
    std::unique_ptr<AppServices> services;
    // The signed-in account's list; gone once its account signed out.
    QPointer<ChatListStore> store;
};

// Follows one message from the server's live event to the database and then into a room opened
// afterwards, with the chat's pages failing in between.
TEST_F(ChatListCompanionsTest, ALiveMessageOfAChatThatIsNotOpenIsStoredAndTheChatReopensWithItOffline)
{
    build();
    signIn();
    // The socket has to be connected before the message is made, or there would be no live event
    // to bring it; the loaded list shows that the sign-in's first fetch is over.
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected() && store->chats(); }));
    // The chat's pages fail from now on: only the live event can bring the message.
    server->force(messagesPath(QStringLiteral("lp-old")), TestServer::Answer(500, "{}", {}, 0, {}, 50));
    const QJsonObject sent = server->control("POST", QStringLiteral("/__test/listpane/message"),
                                             {{"chatId", "lp-old"}, {"senderId", "u2"}, {"text", "Пока чат закрыт"}});
    const QString id = sent[QStringLiteral("id")].toString();
    // An empty id would mean that the server made no message, and the wait below would then run
    // out for a misleading reason.
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(eventually([&] { return storedIds(QStringLiteral("lp-old")).contains(id); }));

    // Opened now, the chat shows it from this computer before any page answers.
    const QStringList shown = shownOnOpening(QStringLiteral("lp-old"), QStringLiteral("Старый чат"));
    EXPECT_TRUE(shown.contains(id)) << shown.join(", ").toStdString();
}

// Fixes the order that the test above leaves open: the prefetch has finished with the chat before
// the live message comes. The room must then show both, the fetched window and the message added
// behind it.
TEST_F(ChatListCompanionsTest, ALiveMessageAfterThePrefetchCompletedTheChatIsShownWhenItOpensOffline)
{
    build();
    signIn();
    const QString chat = QStringLiteral("lp-old");
    // The prefetch marks a chat's window in the inbox table, so a fresh mark is the sign that its
    // page was fetched and recorded. Failing the pages before this point could leave nothing to
    // compare with.
    ASSERT_TRUE(eventually([&] {
        return services->socket().isConnected()
            && runTask(services->chatStore()->inbox().isInboxWindowFresh120(chat, Date::now(), std::nullopt, 3600));
    }));
    const QStringList before = storedIds(chat);
    // Exactly one stored message here makes the final comparison exact: two ids, the old one and
    // then the new one.
    ASSERT_EQ(before.size(), 1);
    server->force(messagesPath(chat), TestServer::Answer(500, "{}", {}, 0, {}, 50));
    const QJsonObject sent = server->control("POST", QStringLiteral("/__test/listpane/message"),
                                             {{"chatId", chat}, {"senderId", "u2"}, {"text", "После прогрева"}});
    const QString id = sent[QStringLiteral("id")].toString();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(eventually([&] { return storedIds(chat).contains(id); }));

    // The fetched window and the live message after it, oldest first.
    const QStringList shown = shownOnOpening(chat, QStringLiteral("Старый чат"));
    EXPECT_EQ(shown, QStringList({before.front(), id})) << shown.join(", ").toStdString();
}

// Checks both that the prefetch stores the chat's two messages without the chat being opened, and
// that its request came after the login and the list.
TEST_F(ChatListCompanionsTest, TheInboxPrefetchFetchesTheNewestChatsWindowAfterSignIn)
{
    build();
    // Zero before sign-in, so the requests counted later belong to the sign-in.
    EXPECT_EQ(pageRequests(QStringLiteral("lp-work")), 0);
    signIn();
    ASSERT_TRUE(eventually([&] { return storedIds(QStringLiteral("lp-work")).size() == 2; }));
    EXPECT_GE(pageRequests(QStringLiteral("lp-work")), 1);
    // After the list that named the chat.
    QStringList order;
    for (const QJsonValue& r : server->requests())
        order << r[QStringLiteral("method")].toString() + QLatin1Char(' ') + r[QStringLiteral("path")].toString();
    // indexOf gives the first match or -1. The check for 0 or more is needed because a missing
    // list request, at -1, would otherwise count as earlier than any page. With the login at 0,
    // the list at 3 and the page at 7, the order holds.
    const auto list = order.indexOf(QStringLiteral("GET /api/chats"));
    const auto page = order.indexOf(QStringLiteral("GET ") + messagesPath(QStringLiteral("lp-work")));
    ASSERT_GE(list, 0) << order.join(", ").toStdString();
    EXPECT_LT(list, page);
    EXPECT_LT(order.indexOf(QStringLiteral("POST /api/auth/login")), list);
}

// A push names the account it was meant for. The store must refuse one for another account and
// take one for its own, and the taken one must lead to a page request for its chat.
TEST_F(ChatListCompanionsTest, ANotificationsChatIsFetchedOnlyForTheSignedInAccount)
{
    build();
    signIn();
    ASSERT_TRUE(eventually([&] { return store->chats().has_value(); }));
    auto payload = [](const char* chat) {
        return JSONValue::object({{QStringLiteral("type"), QStringLiteral("message")},
                                  {QStringLiteral("chatId"), QString::fromLatin1(chat)}});
    };
    struct Case {
        const char* name;
        const char* chat;
        const char* owner;
        bool taken;
    };
    // The two cases use different chats, so the page request awaited after the loop can't have
    // been caused by the refused push.
    for (const Case& c :
         {Case{"another account", "lp-pinned", "u2", false}, Case{"the signed-in one", "lp-arch", "u1", true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store->messagePushReceived(payload(c.chat), QString::fromLatin1(c.owner)), c.taken);
    }
    EXPECT_TRUE(eventually([&] { return pageRequests(QStringLiteral("lp-arch")) > 0; }));
}

// Holds back the prefetch's page request, signs out, and then answers it with valid messages.
// Nothing may reach the database or the store, and the app may not go on to fetch more.
TEST_F(ChatListCompanionsTest, APageAnsweredAfterTheSignOutIsNotStoredAndNothingFollowsIt)
{
    // The app may delete the reply, so the test watches it through a QPointer, which turns null
    // instead of dangling.
    QPointer<HeldReply> held;
    // Every request the app makes, as it makes it (the server may see one later).
    QList<QNetworkRequest> made;
    transport = [&held, &made](QNetworkAccessManager::Operation op, const QNetworkRequest& request,
                               QIODevice*) -> QNetworkReply* {
        made << request;
        // Takes the first matching request while none is held; the rest go to the server as usual,
        // which lets the login and the list succeed.
        if (held || request.url().path() != messagesPath(QStringLiteral("lp-work")))
            return nullptr;
        held = new HeldReply(op, request);
        return held;
    };
    build();
    signIn();
    ASSERT_TRUE(eventually([&] { return bool(held); }));
    // Read before the sign-out, since the check at the end needs the ended session's token.
    const std::optional<QString> token = keychain.read(QStringLiteral("access_token"));
    ASSERT_TRUE(token);
    runTask(services->signOut());
    ASSERT_EQ(services->auth().status(), AuthSession::Status::unauthenticated);
    // Forgets what was made up to here, including requests of the sign-out itself, which may
    // rightly carry the old token.
    made.clear();

    // Two newer messages of the chat, as the server would have answered before.
    QJsonArray page;
    for (const char* mid : {"late1", "late2"})
        page.append(QJsonObject{{"id", mid}, {"chatId", "lp-work"}, {"senderId", "u2"}, {"text", "поздно"},
                                {"type", "text"}, {"createdAt", "2030-01-01T10:00:00.000Z"}});
    // Still alive after the sign-out because abort() neither finishes nor deletes it. If it were
    // gone, the late answer could not be played.
    ASSERT_TRUE(held);
    held->answer(200, QJsonDocument(page).toJson(QJsonDocument::Compact));
    // Something that must not happen can't be waited for, so the app gets 50 turns of at most
    // about 5 ms each, some 250 ms in all, to act on the answer.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    EXPECT_TRUE(storedIds(QStringLiteral("lp-work")).isEmpty());
    // Either outcome is right: the list went away with its account, or it is still there but holds
    // no chats.
    EXPECT_TRUE(!store || !store->chats());
    // No request of the ended sign-in, and no further page of any chat.
    for (const QNetworkRequest& r : made) {
        const QString path = r.url().path();
        EXPECT_FALSE(path.endsWith(QStringLiteral("/messages"))) << path.toStdString();
        // Compares the end of the header, so a scheme word in front of the token doesn't matter.
        EXPECT_FALSE(QString::fromLatin1(r.rawHeader("Authorization")).endsWith(*token)) << path.toStdString();
    }
}

// A text whose answer comes after its account signed out and another signed in: the
// server's copy is written nowhere, and nothing of it shows under the next account.
TEST_F(ChatListCompanionsTest, ASendAnsweredAfterTheAccountChangedLandsNothingUnderTheNextOne)
{
    // Set once the send has been caught. The POST then never reaches the server, so the next
    // account can't receive the text from there, and a copy found at the end must have come from
    // the late answer or from what the first account left behind.
    QPointer<HeldReply> held;
    transport = [&held](QNetworkAccessManager::Operation op, const QNetworkRequest& request,
                        QIODevice*) -> QNetworkReply* {
        // The verb matters: loading the room is a GET on the same path and has to pass, or the
        // hold would catch the page instead of the send.
        if (held || request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() != "POST"
            || request.url().path() != messagesPath(QStringLiteral("lp-peer")))
            return nullptr;
        held = new HeldReply(op, request);
        return held;
    };
    build();
    signIn();
    ASSERT_TRUE(eventually([&] { return services->socket().isConnected() && store && store->chats(); }));
    const ChatRoute route =
        ChatRoute::make(QStringLiteral("lp-peer"), QStringLiteral("Борис"), QStringLiteral("u2"), QStringLiteral("direct"));
    AuthSession* auth = &services->auth();
    StoreRoomChatList roomList(*store, [auth]() -> std::optional<QString> {
        return auth->user() ? std::optional<QString>(auth->user()->id) : std::nullopt;
    });
    // Made by the account's scope, as the chat pane's is.
    auto deps = ChatRoomDependencies::standard(services->chatsAPI(), *services->chatStore(), roomList,
                                               &services->sectionUnread(), services->socket(),
                                               [auth] { return auth->user(); }, nullptr);
    AccountHeld<ChatRoomModel> room = services->accountScope()->openRoom(route, std::move(deps));
    runTask(room->prepare());
    // Unlike shownOnOpening, this test needs a room in full use, opened and loaded, before it
    // sends.
    room->open();
    runTask(room->load());
    ASSERT_TRUE(room->sendText(QStringLiteral("В пути")));
    ASSERT_TRUE(eventually([&] { return bool(held); }));
    // The id the message has while its send is unanswered. The late answer repeats it as clientId,
    // so it looks like the true reply to this very send.
    std::optional<QString> localId;
    for (const ChatMessage& m : room->messages())
        if (m.text == QStringLiteral("В пути"))
            localId = m.id;
    ASSERT_TRUE(localId);

    // The room goes with its account's scope, as the chat pane's does.
    QPointer<ChatRoomModel> shown = room.get();
    runTask(services->signOut());
    ASSERT_TRUE(eventually([&] { return !shown; }));
    ASSERT_TRUE(runTask(services->auth().login(QStringLiteral("boris"), QStringLiteral("boris-password"))));
    auto* next = dynamic_cast<StoreChatList*>(services->chatList());
    ASSERT_NE(next, nullptr);
    // The first account's store is no longer the one to look at; the checks below must read the
    // list of the account now signed in.
    store = &next->store();
    ASSERT_TRUE(eventually([&] { return store && store->chats(); }));

    const QJsonObject copy{{"id", "late-sent"}, {"chatId", "lp-peer"}, {"senderId", "u1"}, {"text", "В пути"},
                           {"type", "text"}, {"clientId", *localId}, {"createdAt", "2030-01-01T10:00:00.000Z"}};
    ASSERT_TRUE(held);
    held->answer(200, QJsonDocument(copy).toJson(QJsonDocument::Compact));
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // Both the id and the text are compared: the id finds the server's copy, and the text also
    // finds a row kept under the local id.
    for (const ChatMessage& m : stored(QStringLiteral("lp-peer"))) {
        EXPECT_NE(m.id, QStringLiteral("late-sent"));
        EXPECT_NE(m.text, QStringLiteral("В пути")) << m.id.toStdString();
    }
    // Covers the list as well, where the text could show as a chat's last message even with no row
    // stored. A list that isn't loaded counts as empty.
    for (const ChatSummary& chat : store->chats().value_or(std::vector<ChatSummary>{}))
        EXPECT_NE(chat.lastText, QStringLiteral("В пути")) << chat.id.toStdString();
}

} // namespace
