#include "ChatListFixture.h"

namespace qelt::test {

namespace {
QString outboxOf(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("outbox"));
    QDir().mkpath(path);
    return path;
}
} // namespace

ListDevice::ListDevice(TestServer& server, const QString& folder)
    : cache(std::make_unique<JSONDiskCache>(QDir(folder).filePath(QStringLiteral("cache"))))
{
    client = std::make_unique<APIClient>(server.baseURL(), tokens, nullptr, *cache);
    overNetwork = true;
    chats = std::make_unique<ChatsAPI>(*client, progress);
    db = runTask(ChatStore::openInMemory(outboxOf(folder)));
}

ListDevice::ListDevice(std::shared_ptr<const HTTPExchangePort> exchange, const QString& folder)
    : cache(std::make_unique<JSONDiskCache>(QDir(folder).filePath(QStringLiteral("cache"))))
{
    client = std::make_unique<APIClient>(std::move(exchange), tokens, *cache);
    chats = std::make_unique<ChatsAPI>(*client, progress);
    db = runTask(ChatStore::openInMemory(outboxOf(folder)));
}

ListDevice::~ListDevice()
{
    endStore();
}

void ListDevice::endStore()
{
    // A refresh a test left running over the network is answered later: it ends here,
    // while the client it resumes into still lives.
    if (store && overNetwork)
        waitUntil([this] { return !store->isRefreshing(); });
    store.reset();
}

void ListDevice::signIn(const QString& user, const std::pair<QString, QString>& pair)
{
    tokens.save(pair.first, pair.second);
    cache->setUser(user);
    me = user;
    account = std::make_unique<AccountLifetime::Owner>();
    if (store)
        store->followAccount(account->lifetime());
    EXPECT_TRUE(runTask(client->didSaveTokens(pair.first)));
}

void ListDevice::signOut()
{
    if (account)
        account->end();
    tokens.clear();
    cache->setUser(std::nullopt);
    me.reset();
}

void ListDevice::makeStore(SocketEventSource* events, SocketEventRouter* router)
{
    ChatListStore::Companions companions;
    companions.inbox = [this](ChatListOwner) {
        auto made = std::make_unique<FakeInbox>();
        inbox = made.get();
        return made;
    };
    companions.pushSync = [this](ChatListOwner) {
        auto made = std::make_unique<FakePushSync>();
        push = made.get();
        return made;
    };
    companions.readers = std::make_shared<StrictReader>();
    companions.timers = timers.factory();
    if (router)
        store = std::make_unique<ChatListStore>(*chats, *db, *router, std::nullopt, std::move(companions));
    else
        store = std::make_unique<ChatListStore>(*chats, *db, events ? *events : socket, std::nullopt,
                                                std::move(companions));
    store->setMyId([this] { return me; });
    if (account)
        store->followAccount(account->lifetime());
    store->pushSync076(); // made on first use; the tests look at it from the start
}

JSONValue chatJSON(const QString& id, int unread, const QString& type)
{
    return JSONValue::object({{QStringLiteral("id"), id},
                              {QStringLiteral("type"), type},
                              {QStringLiteral("title"), QStringLiteral("Чат ") + id},
                              {QStringLiteral("unread"), unread}});
}

QByteArray encodedList(const std::vector<JSONValue>& chats)
{
    JSONArray array;
    for (const JSONValue& chat : chats)
        array.push_back(chat);
    return JSONValue(std::move(array)).encoded();
}

JSONValue messageJSON(const QString& id, const QString& chatId, const QString& senderId, const QString& createdAt,
                      std::optional<QString> clientId)
{
    std::vector<JSONObject::Member> members = {
        {QStringLiteral("id"), id},
        {QStringLiteral("chatId"), chatId},
        {QStringLiteral("senderId"), senderId},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("text"), QStringLiteral("привет")},
        {QStringLiteral("attachments"), JSONValue(JSONArray())},
    };
    if (clientId)
        members.emplace_back(QStringLiteral("clientId"), *clientId);
    return JSONValue(JSONObject(std::move(members)));
}

ChatSummary summary(const QString& id, int unread)
{
    ChatSummary chat;
    chat.id = id;
    chat.title = QStringLiteral("Чат ") + id;
    chat.unread = unread;
    return chat;
}

ChatMessage storedMessage(const QString& id, const QString& chatId, const QString& senderId, Date createdAt)
{
    ChatMessage m;
    m.id = id;
    m.chatId = chatId;
    m.senderId = senderId;
    m.text = QStringLiteral("текст");
    m.createdAt = createdAt;
    if (m.isLocal()) {
        m.status = ChatMessage::Status::sending;
        m.clientId = id;
    }
    return m;
}

} // namespace qelt::test
