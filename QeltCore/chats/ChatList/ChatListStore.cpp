#include "ChatList/ChatListStore.h"
#include "ChatStore/ChatReadStateRows.h"

#include "Api/APIClient.h"
#include "Chats/ChatKind.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/ChatListCache.h"
#include "ChatsApi/ChatsAPI.h"
#include "Support/SerialQueue.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <cmath>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcChatList, "ru.soluvan.qelt.chat-list")

namespace qelt {

namespace {

// Stand-ins while no companion is given: they take nothing.
class InertPushSync final : public PushTargetSync076 {
public:
    bool receive(const PushTarget076&, const QString&) override { return false; }
    void reconnect() override {}
    void invalidate(const QString&) override {}
    void messageArrived(const QString&) override {}
    void reset() override {}
};

class InertInbox final : public ChatInboxSync120 {
public:
    void warm(const std::vector<ChatSummary>&, std::optional<APIRequestSession>) override {}
    bool enqueue(const PushTarget076&, const QString&, const APIRequestSession&, std::optional<QString>, bool) override
    {
        return false;
    }
    void reset() override {}
    bool isRunning(const QString&) const override { return false; }
    bool isQueued(const QString&) const override { return false; }
};

class QtListTimer final : public ChatListTimer {
public:
    // The action runs in a later turn of the event loop, so it may destroy this timer;
    // once the timer is destroyed a pending action is dropped.
    QtListTimer(std::chrono::milliseconds delay, std::function<void()> fire)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this, fire = std::move(fire)] {
            QMetaObject::invokeMethod(&m_context, fire, Qt::QueuedConnection);
        });
        m_timer.start(delay);
    }

private:
    QObject m_context;
    QTimer m_timer;
};

} // namespace

struct ChatListStore::RowsKeeper {
    std::vector<ChatSummary> rows;
    // A long list is let go on the list's worker, as publishChats lets go of one.
    ~RowsKeeper()
    {
        if (rows.size() >= 500)
            ChatListCache::decoder().submit(
                [held = std::make_shared<std::vector<ChatSummary>>(std::move(rows))]() mutable { held.reset(); });
    }
};

ChatListStore::ChatListStore(ChatsAPI& api, ChatStore& store, SocketEventRouter& events,
                             std::optional<PushTargetReadiness076> targetReadiness076, Companions companions,
                             QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_store(store)
    , m_targetReadiness076(std::move(targetReadiness076))
    , m_companions(std::move(companions))
{
    m_chatsKeeper = std::make_shared<RowsKeeper>();
    if (!m_companions.timers) {
        m_companions.timers = [](std::chrono::milliseconds delay, std::function<void()> fire) {
            return std::make_unique<QtListTimer>(delay, std::move(fire));
        };
    }
    subscribe(events);
    inbox120();
    m_readStatesObservation = std::make_unique<Observation>(m_store.readStates().observeReadStates(
        [this](const QHash<QString, ChatReadState>& states) { followStoredReadStates(states); }));
}

ChatListStore::ChatListStore(ChatsAPI& api, ChatStore& store, SocketEventSource& socket,
                             std::optional<PushTargetReadiness076> targetReadiness076, Companions companions,
                             QObject* parent)
    : ChatListStore(api, store, std::make_unique<SocketEventRouter>(socket), std::move(targetReadiness076),
                    std::move(companions), parent)
{
}

ChatListStore::ChatListStore(ChatsAPI& api, ChatStore& store, std::unique_ptr<SocketEventRouter> own,
                             std::optional<PushTargetReadiness076> targetReadiness076, Companions companions,
                             QObject* parent)
    : ChatListStore(api, store, *own, std::move(targetReadiness076), std::move(companions), parent)
{
    m_ownRouter = std::move(own);
}

ChatListStore::~ChatListStore()
{
    m_lifetime.cancel();
    for (const QMetaObject::Connection& c : m_bag)
        QObject::disconnect(c);
    // A view may outlive the store with its rows.
    if (m_chats && m_chatsKeeper.use_count() > 1)
        m_chatsKeeper->rows = std::move(*m_chats);
}

APIClient& ChatListStore::client() const { return m_api.frame.api(); }

APIRequestSession ChatListStore::currentSession() const
{
    return m_binding ? *m_binding : client().requestSession();
}

std::optional<QString> ChatListStore::ownerFor(const APIRequestSession& session) const
{
    if (std::optional<QString> id = myId())
        return id;
    return session.scope.user;
}

void ChatListStore::setTypingClear(double seconds)
{
    if (std::isfinite(seconds) && seconds >= 0)
        m_typingClear = seconds;
}

const ChatSummary* ChatListStore::publishedRow(const QString& chatId) const
{
    if (!m_chats || m_chats->empty())
        return nullptr;
    const std::vector<ChatSummary>& rows = *m_chats;
    const auto hashOf = [](const QString& id) { return quint32(qHash(id, QHashSeed::globalSeed())); };
    // The slot of an id: its own, or the empty one where it would go.
    const auto slotOf = [&](const QString& id, quint32 hash) -> RowSlot& {
        const size_t mask = m_rowAt.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            RowSlot& slot = m_rowAt[i];
            if (!slot.place || (slot.hash == hash && rows[slot.place - 1].id == id))
                return slot;
        }
    };
    if (m_rowAt.empty()) {
        // At most half full, so that a miss ends soon.
        size_t slots = 16;
        while (slots < 2 * rows.size())
            slots *= 2;
        m_rowAt.assign(slots, RowSlot{});
        // In order, an id's first row taking its slot.
        for (size_t at = 0; at < rows.size(); ++at) {
            const quint32 hash = hashOf(rows[at].id);
            RowSlot& slot = slotOf(rows[at].id, hash);
            if (!slot.place)
                slot = RowSlot{hash, quint32(at + 1)};
        }
    }
    const RowSlot& slot = slotOf(chatId, hashOf(chatId));
    return slot.place ? &rows[slot.place - 1] : nullptr;
}

ChatSummary* ChatListStore::publishedRowMutable(const QString& chatId)
{
    const ChatSummary* row = publishedRow(chatId);
    if (row && m_chatsKeeper.use_count() > 1)
        Q_EMIT chatRowChanging(*row);
    return const_cast<ChatSummary*>(row);
}

void ChatListStore::followReadStates(std::vector<ChatSummary>& rows) const
{
    if (m_readStates.isEmpty())
        return;
    const std::optional<QString> me = myId();
    for (ChatSummary& row : rows)
        if (const auto state = m_readStates.constFind(row.id); state != m_readStates.cend())
            row.followReadState(*state, me);
}

void ChatListStore::followStoredReadStates(QHash<QString, ChatReadState> states)
{
    m_readStates = std::move(states);
    if (!m_chats)
        return;
    const std::optional<QString> me = myId();
    std::optional<std::vector<ChatSummary>> rows;
    for (size_t i = 0; i < m_chats->size(); ++i) {
        const auto state = m_readStates.constFind((*m_chats)[i].id);
        if (state == m_readStates.cend())
            continue;
        ChatSummary row = (*m_chats)[i];
        if (!row.followReadState(*state, me))
            continue;
        if (!rows)
            rows = *m_chats;
        (*rows)[i] = std::move(row);
    }
    if (rows)
        publishChats(std::move(rows), m_chatsIdsUnique);
}

quint64 ChatListStore::publishChats(std::optional<std::vector<ChatSummary>> chats, bool namesEachChatOnce)
{
    if (chats)
        followReadStates(*chats);
    m_chatsChange = ChatListChange::between(m_chats, chats);
    // A list that names no chat the one before it did not is as free of repeats as that one.
    m_chatsIdsUnique = namesEachChatOnce
        || (m_chatsIdsUnique && !m_chatsChange.whole && m_chatsChange.inserted.empty());
    std::optional<std::vector<ChatSummary>> earlier = std::exchange(m_chats, std::move(chats));
    m_rowAt.clear();
    // A view holds rows of the list before: they stay where they are (a vector's move
    // keeps its elements in place) until it lets go of them.
    if (earlier && m_chatsKeeper.use_count() > 1) {
        m_chatsKeeper->rows = std::move(*earlier);
        earlier.reset();
        m_chatsKeeper = std::make_shared<RowsKeeper>();
    }
    const quint64 revision = ++m_chatsRevision;
    Q_EMIT chatsChanged();
    // A long list before it is let go on the list's worker: freeing thousands of rows,
    // cold in memory by now, held the GUI thread about as long as comparing them.
    if (earlier && earlier->size() >= 500) {
        ChatListCache::decoder().submit(
            [rows = std::make_shared<std::vector<ChatSummary>>(std::move(*earlier))]() mutable { rows.reset(); });
    }
    return revision;
}

void ChatListStore::announceChangedRow(const ChatSummary& row)
{
    ChatListChange change;
    change.whole = false;
    change.updated.push_back(qsizetype(&row - m_chats->data()));
    m_chatsChange = std::move(change);
    ++m_chatsRevision;
    Q_EMIT chatsChanged();
}

quint64 ChatListStore::publishAvatarUpdates(QHash<QString, ChatAvatarUpdate> updates)
{
    m_avatarUpdates = std::move(updates);
    const quint64 revision = ++m_avatarUpdatesRevision;
    Q_EMIT avatarUpdatesChanged();
    return revision;
}

void ChatListStore::publishFavorites(QSet<QString> favorites)
{
    m_favorites = std::move(favorites);
    Q_EMIT favoritesChanged();
}

void ChatListStore::publishTyping(QHash<QString, ListTyping> typing)
{
    m_typing = std::move(typing);
    Q_EMIT typingChanged();
}

PushTargetSync076& ChatListStore::pushSync076()
{
    if (!m_pushSync076) {
        QPointer<ChatListStore> self(this);
        ChatListOwner owner = [self]() -> std::optional<QString> { return self ? self->myId() : std::nullopt; };
        if (m_companions.pushSync)
            m_pushSync076 = m_companions.pushSync(std::move(owner));
        if (!m_pushSync076)
            m_pushSync076 = std::make_unique<InertPushSync>();
    }
    return *m_pushSync076;
}

ChatInboxSync120& ChatListStore::inbox120()
{
    if (m_accountInbox120)
        return *m_accountInbox120;
    if (!m_inbox120) {
        QPointer<ChatListStore> self(this);
        ChatListOwner owner = [self]() -> std::optional<QString> { return self ? self->myId() : std::nullopt; };
        if (m_companions.inbox)
            m_inbox120 = m_companions.inbox(std::move(owner));
        if (!m_inbox120)
            m_inbox120 = std::make_unique<InertInbox>();
    }
    return *m_inbox120;
}

QCoro::Task<bool> ChatListStore::warmInboxOverList(std::optional<APIRequestSession> session)
{
    // The warm copies only the chats it keeps: a copy of the list first was one of every row.
    if (m_chats) {
        if (session && !client().isCurrent(*session))
            co_return false;
        inbox120().warm(*m_chats, std::nullopt);
        co_return true;
    }
    QPointer<ChatListStore> self(this);
    const quint64 epoch = m_sessionRevision;
    auto reading = m_store.chatRows().loadChats();
    const std::vector<ChatSummary> stored = co_await std::move(reading);
    if (!self || self->m_sessionRevision != epoch || (session && !self->client().isCurrent(*session)))
        co_return false;
    inbox120().warm(stored, std::nullopt);
    co_return true;
}

// MARK: Start and reset

struct ChatListStartRead {
    QString owner;
    // The claims and wipes of the database made before the read.
    quint64 accountTurns = 0;
    QCoro::Task<std::optional<ChatRows::StoredList>> reading;
};

std::shared_ptr<ChatListStartRead> ChatListStore::readAhead(ChatStore& store, QString owner)
{
    const quint64 turns = store.accountTurns();
    auto reading = store.chatRows().loadListOf(owner);
    return std::make_shared<ChatListStartRead>(ChatListStartRead{std::move(owner), turns, std::move(reading)});
}

QCoro::Task<void> ChatListStore::start()
{
    QPointer<ChatListStore> self(this);
    const quint64 run = ++m_startSerial;
    m_runningStart = run;
    std::exception_ptr failure;
    try {
        auto starting = runStart();
        co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (m_runningStart == run)
            m_runningStart.reset();
        Q_EMIT startEnded();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ChatListStore::runStart()
{
    QPointer<ChatListStore> self(this);
    const quint64 epoch = m_sessionRevision;
    const AccountLifetime account = m_account;
    const APIRequestSession session = client().requestSession();
    const std::optional<QString> owner = session.scope.user ? session.scope.user : myId();
    // A sign-out while the database answers leaves nothing of this sign-in behind.
    auto stillOurs = [&] { return self && self->m_sessionRevision == epoch && account.alive(); };

    // A read made ahead for this owner, with no claim or wipe since: the claim below
    // finds this owner's rows and changes nothing, so the read stands for one made after
    // it, and its rows are shown without waiting for the claim (whatever the list writes
    // later goes to the worker after it).
    const std::shared_ptr<ChatListStartRead> ahead = std::exchange(m_startRead, nullptr);
    const bool readAhead = ahead && owner && ahead->owner == *owner && ahead->accountTurns == m_store.accountTurns();
    std::optional<ChatRows::StoredList> stored;
    auto claiming = m_store.prepareAccount(owner);
    if (readAhead) {
        stored = co_await std::move(ahead->reading);
        if (!stillOurs())
            co_return;
    }
    // None read ahead, or it found another owner's rows, which the claim wipes.
    if (!stored) {
        // To the database's worker at once, after the claim, back to back in this order;
        // the reads see the claimed (or wiped) tables.
        auto favoritesRead = m_store.chatRows().loadFavorites();
        auto chatsRead = m_store.chatRows().loadChats();
        co_await std::move(claiming);
        if (!stillOurs())
            co_return;
        stored.emplace();
        stored->favorites = co_await std::move(favoritesRead);
        if (!stillOurs())
            co_return;
        stored->chats = co_await std::move(chatsRead);
        if (!stillOurs())
            co_return;
    }
    publishFavorites(std::move(stored->favorites));
    // The stored rows move into the published list, which is the one warmed.
    if (!stored->chats.empty())
        publishChats(std::move(stored->chats));
    inbox120().warm(m_chats ? *m_chats : stored->chats, std::nullopt);
    refreshSoon();
}

void ChatListStore::reset()
{
    ++m_sessionRevision;
    ++m_visibilityRevision120;
    inbox120().reset();
    m_actionRevisions084.clear();
    pushSync076().reset();
    if (m_refreshTask)
        m_refreshTask->cancel.cancel();
    m_refreshTask.reset();
    m_pendingRefresh = false;
    m_refreshAfterEvents.reset();
    m_avatarRevisions.clear();
    publishAvatarUpdates({});
    publishChats(std::nullopt);
    m_readStates.clear();
    m_confirmedReads121.clear();
    m_manualUnread122.clear();
    m_readIntents121.clear();
    ++m_readRevision121;
    ++m_manualUnreadRevision122;
    publishFavorites({});
    m_typingTasks.clear();
    publishTyping({});
}

std::optional<qint64> ChatListStore::appBadgeCount() const
{
    if (!m_chats)
        return std::nullopt;
    qint64 sum = 0;
    for (const ChatSummary& row : *m_chats)
        if (!ChatKind::isSection(row))
            sum += row.unread;
    return sum;
}

QCoro::Task<bool> ChatListStore::isDirectRoom(QString chatId)
{
    if (const ChatSummary* row = publishedRow(chatId))
        co_return row->peerId.has_value();
    auto reading = m_store.chatRows().loadChats();
    const std::vector<ChatSummary> stored = co_await std::move(reading);
    for (const ChatSummary& row : stored)
        if (row.id == chatId)
            co_return row.peerId.has_value();
    co_return false;
}

} // namespace qelt
