#pragma once
// One device for the chat list store: keychain, disk cache, API client (against the
// fake server, or an exchange whose answers the test gives when it likes), chats API,
// a chat database in memory, and fakes of the socket, the two companions, the strict
// message reader and the typing timers.

#include "Api/APIErrorCases.h"
#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "ChatList/ChatListStore.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/UploadProgress.h"
#include "Push/PushIdentifier.h"
#include "Realtime/RealtimePorts.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Support/Error.h"

#include <QtCore/QDir>
#include <QtCore/QObject>
#include <QtCore/QTemporaryDir>
#include "ChatList/NextSignal.h"

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qelt::test {

// The socket's event stream, driven by the test.
class FakeSocket final : public QObject, public SocketEventSource {
    Q_OBJECT
public:
    QMetaObject::Connection subscribeEvents(QObject* context, std::function<void(const SocketEvent&)> handler) override
    {
        return QObject::connect(this, &FakeSocket::delivered, context, std::move(handler));
    }
    void send(const QString& name, const JSONValue& data, std::optional<APIRequestSession> session)
    {
        Q_EMIT delivered(SocketEvent{name, data, std::move(session)});
    }

Q_SIGNALS:
    void delivered(const qelt::SocketEvent& event);
};

// Answers held until the test releases them, in any order.
class HeldExchange final : public QObject, public HTTPExchangePort {
    Q_OBJECT
public:
    struct Call {
        APIRequest request;
        std::optional<QString> bearer;
        std::optional<APIResponse> answer;
        bool failed = false;
    };

    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString> bearer,
                                      CancelToken cancel) const override
    {
        auto* self = const_cast<HeldExchange*>(this);
        auto call = std::make_shared<Call>(Call{std::move(request), std::move(bearer), std::nullopt, false});
        self->calls.push_back(call);
        Q_EMIT self->arrived();
        return wait(self, call, std::move(cancel));
    }

    // The calls of a path, oldest first.
    std::vector<std::shared_ptr<Call>> of(const QString& path) const
    {
        std::vector<std::shared_ptr<Call>> out;
        for (const auto& c : calls)
            if (c->request.path == path)
                out.push_back(c);
        return out;
    }
    void answer(const std::shared_ptr<Call>& call, int status, const QByteArray& body)
    {
        call->answer.emplace(status, body);
        Q_EMIT changed();
    }
    void fail(const std::shared_ptr<Call>& call)
    {
        call->failed = true;
        Q_EMIT changed();
    }

    std::vector<std::shared_ptr<Call>> calls;

Q_SIGNALS:
    void arrived();
    void changed();

private:
    static QCoro::Task<APIResponse> wait(HeldExchange* self, std::shared_ptr<Call> call, CancelToken cancel)
    {
        // The exchange may go with its test while a call still waits: a destroyed sender
        // wakes the waiter too, and nothing of it may be touched then.
        QPointer<HeldExchange> alive(self);
        while (!call->answer && !call->failed) {
            if (cancel.isCancelled())
                throw CancellationError();
            NextSignal changing(self, &HeldExchange::changed);
            co_await std::move(changing);
            if (!alive)
                throw CancellationError();
        }
        if (call->failed)
            throw APIError::transport(-1, QStringLiteral("held call failed"));
        co_return *call->answer;
    }
};

// The inbox prefetch as the store sees it: records what it is given, and lets the test
// say when a chat's work ends.
class FakeInbox final : public ChatInboxSync120 {
public:
    struct Enqueued {
        PushTarget076 target;
        QString owner;
        APIRequestSession session;
        bool priority = false;
    };
    void warm(const std::vector<ChatSummary>& chats, std::optional<APIRequestSession> session) override
    {
        warmed.push_back({chats, std::move(session)});
    }
    bool enqueue(const PushTarget076& target, const QString& owner, const APIRequestSession& session,
                 std::optional<QString>, bool priority) override
    {
        enqueued.push_back({target, owner, session, priority});
        if (!accept)
            return false;
        queued.insert(target.chatId);
        return true;
    }
    void reset() override
    {
        ++resets;
        const QSet<QString> dropped = queued + running;
        queued.clear();
        running.clear();
        for (const QString& id : dropped)
            Q_EMIT chatSettled(id);
    }
    bool isRunning(const QString& chatId) const override
    {
        ++polls;
        return running.contains(chatId);
    }
    bool isQueued(const QString& chatId) const override
    {
        ++polls;
        return queued.contains(chatId);
    }
    // The queued request of the chat starts running.
    void take(const QString& chatId)
    {
        queued.remove(chatId);
        running.insert(chatId);
        Q_EMIT chatSettled(chatId);
    }
    void finish(const QString& chatId)
    {
        running.remove(chatId);
        Q_EMIT chatSettled(chatId);
    }

    bool accept = true;
    QSet<QString> queued;
    QSet<QString> running;
    mutable int polls = 0;
    int resets = 0;
    std::vector<std::pair<std::vector<ChatSummary>, std::optional<APIRequestSession>>> warmed;
    std::vector<Enqueued> enqueued;
};

class FakePushSync final : public PushTargetSync076 {
public:
    bool receive(const PushTarget076& target, const QString& owner) override
    {
        received.push_back({target, owner});
        return true;
    }
    void reconnect() override
    {
        ++reconnects;
        heard << QStringLiteral("reconnect");
    }
    void invalidate(const QString& chatId) override { invalidated.push_back(chatId); }
    void messageArrived(const QString& chatId) override
    {
        arrived.push_back(chatId);
        heard << chatId;
    }
    void reset() override { ++resets; }

    std::vector<std::pair<PushTarget076, QString>> received;
    int reconnects = 0;
    int resets = 0;
    QStringList invalidated;
    QStringList arrived;
    // Reconnects and arrivals, in the order they came.
    QStringList heard;
};

// Just enough of the strict reader: a sent server message of the expected chat.
class StrictReader final : public PushMessageReaders076 {
public:
    std::optional<ChatMessage> decodedCore(const JSONValue& json, const QString& chatId) const override
    {
        if (!fits(json, chatId))
            return std::nullopt;
        auto message = ChatMessage::fromJSON(json, Date::now());
        return message ? admittedCore(json, *message, chatId) : std::nullopt;
    }
    std::optional<ChatMessage> admittedCore(const JSONValue& json, ChatMessage decoded,
                                            const QString& chatId) const override
    {
        if (!fits(json, chatId) || decoded.status != ChatMessage::Status::sent)
            return std::nullopt;
        return decoded;
    }
    std::optional<ChatMessage> decoded(const JSONValue& json, const QString& chatId, const QString&) const override
    {
        return decodedCore(json, chatId);
    }

private:
    static bool fits(const JSONValue& json, const QString& chatId)
    {
        const auto id = json[u"id"].stringValue();
        const auto sender = json[u"senderId"].stringValue();
        if (!json.object() || !id || !isPushIdentifier(*id) || id->startsWith(ChatMessage::localIdPrefix)
            || json[u"chatId"].stringValue() != chatId || !sender || !isPushIdentifier(*sender))
            return false;
        return json[u"createdAt"].stringValue() && JSONValue::parseISODate(*json[u"createdAt"].stringValue());
    }
};

// Typing timers that fire only when the test says so.
class FakeTimers {
public:
    struct Entry {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
        bool alive = true;
    };
    class Timer final : public ChatListTimer {
    public:
        explicit Timer(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        ~Timer() override { m_entry->alive = false; }

    private:
        std::shared_ptr<Entry> m_entry;
    };
    ChatListTimerFactory factory()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            auto entry = std::make_shared<Entry>(Entry{delay, std::move(fire), true});
            entries.push_back(entry);
            return std::make_unique<Timer>(entry);
        };
    }
    int alive() const
    {
        int n = 0;
        for (const auto& e : entries)
            n += e->alive ? 1 : 0;
        return n;
    }
    // Fires every timer still alive, as their time would have come.
    void fireAlive()
    {
        const auto now = entries;
        for (const auto& e : now)
            if (e->alive)
                e->fire();
    }
    std::vector<std::shared_ptr<Entry>> entries;
};

// Counts the announcements of one signal.
struct SignalCount {
    template<typename Sender, typename Signal>
    SignalCount(Sender* sender, Signal signal)
    {
        connection = QObject::connect(sender, signal, [this] { ++count; });
    }
    ~SignalCount() { QObject::disconnect(connection); }
    int count = 0;
    QMetaObject::Connection connection;
};

class ListDevice {
public:
    // Against the fake server.
    ListDevice(TestServer& server, const QString& folder);
    // Against an exchange the test drives.
    ListDevice(std::shared_ptr<const HTTPExchangePort> exchange, const QString& folder);
    ~ListDevice();

    void signIn(const QString& user, const std::pair<QString, QString>& pair);
    // Ends the account's scope and moves the token revision at once, as a sign-out does.
    void signOut();
    APIRequestSession session() const { return client->requestSession(); }
    qint64 generation() { return runTask(db->sessionGeneration()); }
    // Listens to the fake socket unless another event source or a router is given.
    void makeStore(SocketEventSource* events = nullptr, SocketEventRouter* router = nullptr);
    // The store goes, once a refresh it runs over the network has ended.
    void endStore();

    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    UploadProgress progress;
    std::unique_ptr<ChatsAPI> chats;
    std::unique_ptr<ChatStore> db;
    FakeSocket socket;
    FakeInbox* inbox = nullptr;
    FakePushSync* push = nullptr;
    FakeTimers timers;
    std::unique_ptr<ChatListStore> store;
    // Plays the account's scope: made at each sign-in, ended at the sign-out.
    std::unique_ptr<AccountLifetime::Owner> account;
    std::optional<QString> me;
    bool overNetwork = false;
};

// Builders of server JSON.
JSONValue chatJSON(const QString& id, int unread = 0, const QString& type = QStringLiteral("group"));
QByteArray encodedList(const std::vector<JSONValue>& chats);
JSONValue messageJSON(const QString& id, const QString& chatId, const QString& senderId, const QString& createdAt,
                      std::optional<QString> clientId = std::nullopt);
ChatSummary summary(const QString& id, int unread = 0);
ChatMessage storedMessage(const QString& id, const QString& chatId, const QString& senderId, Date createdAt);

// A device against an exchange whose /chats answers the test holds.
class HeldListTest : public ::testing::Test {
protected:
    HeldListTest()
    {
        exchange = std::make_shared<HeldExchange>();
        alice = std::make_unique<ListDevice>(exchange, folder.path());
        alice->signIn(QStringLiteral("u1"), {QStringLiteral("access-1"), QStringLiteral("refresh-1")});
        alice->makeStore();
    }
    // The n-th GET /chats (0 the first), once it has been asked.
    std::shared_ptr<HeldExchange::Call> listCall(size_t n)
    {
        EXPECT_TRUE(waitUntil([&] { return exchange->of(QStringLiteral("/chats")).size() > n; }));
        const auto calls = exchange->of(QStringLiteral("/chats"));
        return calls.size() > n ? calls[n] : nullptr;
    }
    void answerList(size_t n, const std::vector<JSONValue>& chats)
    {
        exchange->answer(listCall(n), 200, encodedList(chats));
    }
    // The end of the load running, once the answer given lets it end. Not refresh(): a load
    // that has asked answers with the list from before the call, so refresh() asks once
    // more, and nothing would answer that. Only that run's end counts: a load dropped by a
    // reset ends too, whenever its answer comes.
    void runningLoadEnds()
    {
        const std::optional<quint64> running = alice->store->refreshingRun();
        if (!running)
            return;
        bool ended = false;
        QObject listening;
        QObject::connect(alice->store.get(), &ChatListStore::refreshRunEnded, &listening,
                         [&](quint64 run) { ended = ended || run == *running; });
        EXPECT_TRUE(waitUntil([&] { return ended; }));
    }
    // Starts the store and answers its first load with the list.
    void startWith(const std::vector<JSONValue>& chats)
    {
        runTask(alice->store->start());
        answerList(0, chats);
        runningLoadEnds();
    }
    size_t listCalls() const { return exchange->of(QStringLiteral("/chats")).size(); }

    TempHome home;
    QTemporaryDir folder;
    std::shared_ptr<HeldExchange> exchange;
    std::unique_ptr<ListDevice> alice;
};

} // namespace qelt::test
