/*
 * Forwards the chat list port to one ChatListStore that it builds and owns, and passes that
 * store's change signal on as the port's own. Push targets run in a loop: the store is given a
 * factory for an InboxPushTargets, which checks the target's account and queues it back on the
 * same store. The adapter therefore has to find the store through a function at call time, not
 * through a pointer taken during construction.
 */
#include "Services/StoreChatList.h"

#include "Api/APIClient.h"
#include "ChatList/ChatListStore.h"
#include "ChatsApi/ChatsAPI.h"

namespace qelt {

namespace {

// A notification's target: the chat's recent window is fetched by the inbox prefetch
// under the sign-in of now. The prefetch itself follows resets and reconnections.
class InboxPushTargets final : public PushTargetSync076 {
public:
    InboxPushTargets(std::function<ChatListStore*()> list, ChatsAPI& api, ChatListOwner owner)
        : m_list(std::move(list)), m_api(api), m_owner(std::move(owner))
    {
    }

    bool receive(const PushTarget076& target, const QString& owner) override
    {
        // A target of another account than the signed-in one is not fetched.
        if (m_owner() != owner)
            return false;
        // Asked for on each call, since the list may not exist; then the target is refused with
        // false, as it is for a wrong owner.
        ChatListStore* list = m_list();
        // The session is read when the target arrives, not when this object was made, so a target
        // that follows a new sign-in goes out under the new session.
        return list && list->enqueueMessage120(target, owner, m_api.frame.api().requestSession());
    }
    // The empty overrides drop nothing: this object keeps no queue or state between calls.
    void reconnect() override {}
    void invalidate(const QString&) override {}
    void messageArrived(const QString&) override {}
    void reset() override {}

private:
    std::function<ChatListStore*()> m_list;
    ChatsAPI& m_api;
    ChatListOwner m_owner;
};

} // namespace

StoreChatList::StoreChatList(ChatsAPI& api, ChatStore& store, SocketEventRouter& events, Companions companions)
{
    ChatListStore::Companions parts;
    parts.readers = std::move(companions.readers);
    // Made on the store's first use of it, after the store exists.
    parts.pushSync = [this, &api](ChatListOwner owner) -> std::unique_ptr<PushTargetSync076> {
        // m_store is still null while this lambda is built, so it captures this and reads the
        // pointer on use. The api is held by reference and must outlive the store.
        return std::make_unique<InboxPushTargets>([this] { return m_store.get(); }, api, std::move(owner));
    };
    m_store = std::make_unique<ChatListStore>(api, store, events, std::nullopt, std::move(parts));
    connect(m_store.get(), &ChatListStore::chatsChanged, this, &ChatListPort::chatsChanged);
}

StoreChatList::~StoreChatList() = default;

std::optional<QString> StoreChatList::myId() const { return m_store->myId(); }

void StoreChatList::refreshSoon() { m_store->refreshSoon(); }

QCoro::Task<bool> StoreChatList::markLocalRead(QString chatId, APIRequestSession expectedSession, QString expectedOwner)
{
    // The store takes both expectations as optional, but this port always fills them, so a caller
    // cannot leave out the session or the owner.
    return m_store->markLocalRead(std::move(chatId), std::optional<APIRequestSession>(std::move(expectedSession)),
                                  std::nullopt, std::optional<QString>(std::move(expectedOwner)));
}

void StoreChatList::setAccountInbox120(ChatInboxSync120* inbox) { m_store->setAccountInbox120(inbox); }
void StoreChatList::followAccount(AccountLifetime account) { m_store->followAccount(std::move(account)); }

QCoro::Task<bool> StoreChatList::isDirectRoom(QString chatId) { return m_store->isDirectRoom(std::move(chatId)); }

QMetaObject::Connection StoreChatList::subscribeInboxAccepted120(QObject* context, InboxAccepted handler)
{
    // The connection ends with the context object, or earlier if the caller disconnects the
    // returned handle.
    return connect(m_store.get(), &ChatListStore::inboxAccepted120, context, std::move(handler));
}

ChatPendingAPI::ConfirmSent StoreChatList::sentConfirmation() { return m_store->sentConfirmation(); }

void StoreChatList::setMyIdSource(std::function<std::optional<QString>()> myId) { m_store->setMyId(std::move(myId)); }

QCoro::Task<void> StoreChatList::start() { return m_store->start(); }

QCoro::Task<void> StoreChatList::warmInbox() { return m_store->warmInbox120(); }

QCoro::Task<void> StoreChatList::refresh() { return m_store->refresh(); }

void StoreChatList::reset() { m_store->reset(); }

const std::vector<ChatSummary>& StoreChatList::chats() const
{
    // The function returns a reference, so the case without a list needs an object that outlives
    // the call. An empty result can thus mean not loaded or loaded with no chats; chatsLoaded()
    // tells them apart.
    static const std::vector<ChatSummary> none;
    return m_store->chats() ? *m_store->chats() : none;
}

const ChatSummary* StoreChatList::chat(const QString& chatId) const { return m_store->publishedRow(chatId); }

bool StoreChatList::chatsLoaded() const { return m_store->chats().has_value(); }

std::optional<qint64> StoreChatList::appBadgeCount() const { return m_store->appBadgeCount(); }

} // namespace qelt
