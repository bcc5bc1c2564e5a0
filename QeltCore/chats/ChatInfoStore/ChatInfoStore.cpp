/*
 * Holds the state behind one chat's info column and runs its operations as coroutines.
 * Construction fills the state from what the API remembers and from the chat list, whose signals
 * then keep the row, the favourite mark and the picture current; load() asks the server for the
 * rest. After a wait the weak pointer to the store is tested before the store is touched, and
 * loaded answers are published only while live() holds. Operations that may outlive the store copy
 * what they need into their frame first, and small free coroutines carry the outcome to a signal
 * or a callback.
 */
#include "ChatInfoStore/ChatInfoStore.h"

#include "Account/ProfileAPI.h"
#include "Api/APIClient.h"
#include "ChatsApi/PeerPresence.h"
#include "ChatInfo/ChatInfoRules.h"
#include "ChatInfo/ChatExportFile.h"
#include "ChatInfoStore/AddMembersStore.h"
#include "ChatList/ChatListStore.h"
#include "ChatListActions/ChatListActions.h"
#include "ChatListActions/ChatListStoreActions084.h"
#include "ChatListActions/ChatsAPIListActions084.h"
#include "ChatSearch/DirectChatRequest.h"
#include "ChatSearch/UserSearchAPI.h"
#include "ChatStore/ChatMessageLookups.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatMembershipAPI093.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/GroupAvatarRules.h"

#include "Api/APIError.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"
#include "Support/Error.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

#include <algorithm>

namespace qelt {

namespace {

// The store's requests stay bound to the sign-in it was made in; none: the current one.
TaskContext boundTo(const std::optional<APIRequestSession>& session)
{
    // No copy of the token is kept, so nothing here cancels a request through it; an outdated
    // answer is dropped by the checks after its wait.
    return TaskContext(session, CancelToken());
}

// The handle lives in this frame, not in a temporary gone after the first wait.
QCoro::Task<std::vector<UserSearchResult>> searchPeople(APIClient* client, QString query, APIRequestSession session)
{
    const UserSearchAPI people{*client};
    auto searching = people.search(std::move(query), boundTo(session));
    co_return co_await std::move(searching);
}

// Exports are written and copied here, one at a time, never on the main thread.
SerialQueue& exportWorker()
{
    // Made at first use and shared by all stores, so the exports and copies of several columns
    // wait for one another.
    static SerialQueue worker(QStringLiteral("ru.soluvan.qelt.chat-export"), SerialQueue::Priority::utility);
    return worker;
}

} // namespace

ChatInfoDependencies ChatInfoDependencies::forClient(ChatStore& store, ChatsAPI& api, ChatListStore& chatList,
                                                     QTimeZone timeZone, ProfileAPI* profile,
                                                     std::function<std::optional<User>()> me)
{
    APIClient* client = &api.frame.api();
    // Taken once and captured by value below. After another sign-in the closures still carry this
    // session and isCurrent() turns false, instead of the new session being picked up unnoticed.
    const APIRequestSession session = client->requestSession();
    ChatInfoDependencies deps{&store, [client, session] { return client->isCurrent(session); }, std::move(timeZone),
                              &api, &chatList};
    // The callbacks tell, openChat and left and the clock now are not set here; the code that uses
    // them tests them first.
    deps.profile = profile;
    deps.me = std::move(me);
    deps.searchUsers = [client, session](QString query) { return searchPeople(client, std::move(query), session); };
    deps.creationSession = session;
    return deps;
}

ChatInfoStore::ChatInfoStore(ChatRoute route, ChatInfoDependencies deps, std::optional<PeerPresence> presence,
                             QObject* parent)
    : ChatInfoPort(parent)
    , m_route(std::move(route))
    , m_deps(std::move(deps))
    , m_presence(std::move(presence))
{
    // Shows what is remembered before the first request. A presence handed in by the caller wins
    // over the remembered one.
    if (m_route.peerId && live()) {
        if (m_deps.profile)
            m_card = m_deps.profile->savedPublicProfile(*m_route.peerId);
        if (!m_presence && m_deps.api)
            m_presence = m_deps.api->presence.rememberedPresence(*m_route.peerId, boundTo(m_deps.creationSession));
    }
    if (m_deps.api && live() && hasMembers())
        m_members = m_deps.api->members.rememberedMembers(m_route.chatId, boundTo(m_deps.creationSession));
    // Signals emitted in here reach nobody, as no one can be connected before the constructor
    // ends; a view reads the getters first and follows the signals afterwards.
    followChatList();
}

void ChatInfoStore::followChatList()
{
    // Held weakly: the list may end before a panel that still shows this store.
    m_chatList = m_deps.chatList;
    // The first reading also runs without a list: it leaves the row and the mark empty, yet
    // takeAvatarUpdate() can still find a remembered picture.
    takeSummary();
    takeFavorite();
    takeAvatarUpdate();
    if (!m_chatList)
        return;
    // The store is the context: a store that is gone hears nothing.
    connect(m_chatList, &ChatListStore::chatsChanged, this, &ChatInfoStore::takeSummary);
    connect(m_chatList, &ChatListStore::favoritesChanged, this, &ChatInfoStore::takeFavorite);
    connect(m_chatList, &ChatListStore::avatarUpdatesChanged, this, &ChatInfoStore::takeAvatarUpdate);
}

// Looks this chat's row up again after any change of the list. When the list is gone or not
// loaded, or the chat has left it, the row becomes absent and that is announced too.
void ChatInfoStore::takeSummary()
{
    std::optional<ChatSummary> found;
    if (m_chatList && m_chatList->chats()) {
        for (const ChatSummary& chat : *m_chatList->chats())
            if (chat.id == m_route.chatId) {
                found = chat;
                break;
            }
    }
    // chatsChanged() speaks for the whole list; without this test a change in any other chat would
    // be announced here.
    if (found == m_summary)
        return;
    m_summary = std::move(found);
    Q_EMIT summaryChanged();
}

void ChatInfoStore::takeFavorite()
{
    const bool favorite = m_chatList && m_chatList->favorites().contains(m_route.chatId);
    if (favorite == m_favorite)
        return;
    m_favorite = favorite;
    Q_EMIT favoriteChanged();
}

void ChatInfoStore::takeAvatarUpdate()
{
    std::optional<ChatAvatarUpdate> update;
    if (m_chatList) {
        const auto& updates = m_chatList->avatarUpdates();
        if (auto it = updates.constFind(m_route.chatId); it != updates.constEnd())
            update = *it;
    }
    // The list's own update comes first; the remembered picture is asked for only when the list
    // has none for this chat.
    if (!update && m_deps.api && live())
        update = m_deps.api->members.rememberedAvatar(m_route.chatId, boundTo(m_deps.creationSession));
    if (update == m_avatarUpdate)
        return;
    m_avatarUpdate = std::move(update);
    Q_EMIT avatarChanged();
}

// The first source that exists decides alone, from the newest to the route the column was opened
// with. Its value is returned as it is, even when it names no picture, so an older address does
// not come back.
std::optional<QString> ChatInfoStore::avatarURL() const
{
    if (m_route.peerId == SystemAccount066::peerID)
        return SystemAccount066::avatarPath;
    if (m_avatarUpdate)
        return m_avatarUpdate->avatarURL;
    if (m_summary)
        return m_summary->avatarURL;
    return m_route.avatarURL;
}

ChatInfoStore::~ChatInfoStore() = default;

InfoMenu ChatInfoStore::menu() const
{
    const std::optional<User> user = me();
    // Until the member list is known the role is passed as absent, so the entries can change after
    // membersChanged().
    return InfoMenu::of(m_route, inChatList(), m_members ? m_members->myRole : std::nullopt,
                        user ? std::optional<QString>(user->id) : std::nullopt);
}

std::optional<User> ChatInfoStore::me() const
{
    return m_deps.me ? m_deps.me() : std::nullopt;
}

Date ChatInfoStore::now() const
{
    return m_deps.now ? m_deps.now() : Date::now();
}

std::optional<QString> ChatInfoStore::presenceText() const
{
    // Worked out against the clock at each call, so the line can change without a
    // presenceChanged().
    return ChatPresence::label(m_presence, now(), m_deps.timeZone);
}

QString ChatInfoStore::avatarFirstName() const
{
    if (m_route.peerId && m_card && m_card->firstName && !m_card->firstName->isEmpty())
        return *m_card->firstName;
    return m_route.title;
}

// Three states meet here: not settled gives nothing at all; settled with a server answer passes
// that on; settled without one leaves the rules with only the loaded chats and the ids of the
// chats in which the person has written.
std::optional<std::vector<CommonGroup>> ChatInfoStore::common() const
{
    if (!m_commonKnown)
        return std::nullopt;
    // A named empty list, so that the reference below stays bound to something for the whole call
    // when no chats are loaded.
    const std::vector<ChatSummary> none;
    const std::vector<ChatSummary>& chats = m_chatList && m_chatList->chats() ? *m_chatList->chats() : none;
    return ChatInfoRules::commonGroups(m_serverCommon, chats, m_hisChats);
}

bool ChatInfoStore::canChangeGroupAvatar() const
{
    // Decides on a copy of the route brought up to date from the row. The type is always replaced,
    // while the optional marks are replaced only when the row has them, so a row lacking one does
    // not wipe what the route knew.
    ChatRoute route = m_route;
    if (m_summary) {
        route.type = m_summary->type;
        if (m_summary->peerId)
            route.peerId = m_summary->peerId;
        if (m_summary->systemKey)
            route.systemKey = m_summary->systemKey;
        if (m_summary->familyId)
            route.familyId = m_summary->familyId;
    }
    return GroupAvatarRules::canChange(route, m_members ? m_members->myRole : std::nullopt);
}

// Stricter than live(): it demands an API and a session taken at creation and asks the client
// itself, while live() passes when no sessionHolds function was given. It guards opening a direct
// chat and leaving a group.
bool ChatInfoStore::isCreationCurrent084(const APIRequestSession& session) const
{
    if (m_closed || !m_deps.api || !m_deps.creationSession || session != *m_deps.creationSession)
        return false;
    return m_deps.api->frame.api().isCurrent(session);
}

QCoro::Task<void> ChatInfoStore::load()
{
    // Eager tasks: each runs to its first wait before the next starts, so all four
    // requests are out at once.
    auto presence = loadPresence();
    auto card = loadCard();
    auto common = loadCommon();
    auto members = loadMembers();
    // The waits only gather the ends; each part publishes by itself as soon as its answer is
    // there. Past this point only the tasks in this frame are touched, so the store may go
    // meanwhile.
    co_await std::move(presence);
    co_await std::move(card);
    co_await std::move(common);
    co_await std::move(members);
}

QCoro::Task<void> ChatInfoStore::loadPresence()
{
    // The system account is never asked for its presence.
    if (!m_route.peerId || *m_route.peerId == SystemAccount066::peerID || !m_deps.api || !live())
        co_return;
    QPointer<ChatInfoStore> self(this);
    std::optional<PeerPresence> answer;
    try {
        auto asking = m_deps.api->presence.presence(QString(*m_route.peerId), boundTo(m_deps.creationSession));
        answer = co_await std::move(asking);
    } catch (...) {
        // The presence shown stays.
    }
    // A failed request leaves the answer empty and ends here like an unchanged one, without a
    // signal.
    if (!self || !answer || !live() || answer == m_presence)
        co_return;
    m_presence = std::move(answer);
    Q_EMIT presenceChanged();
}

// Shared by the card and the member list; the field, its loading flag and its signal come as
// member pointers. With a value already shown and the same one answered, nothing is emitted. With
// nothing known, the signal comes at the start and again at the end, also when the request failed,
// because the loading flag has changed both times.
template<typename T, typename Fetch>
QCoro::Task<void> ChatInfoStore::refresh(std::optional<T> ChatInfoStore::*field, bool ChatInfoStore::*loading,
                                         void (ChatInfoStore::*changed)(), Fetch fetch)
{
    QPointer<ChatInfoStore> self(this);
    // Loading only while nothing is shown yet.
    this->*loading = !(this->*field);
    if (this->*loading)
        Q_EMIT(this->*changed)();
    std::optional<T> answer;
    try {
        auto asking = fetch();
        answer = co_await std::move(asking);
    } catch (...) {
        // What is shown stays.
    }
    if (!self)
        co_return;
    // Lowered before the signal, so a slot sees the new value and the ended loading together. It
    // is lowered without asking live(), so a failed or unwanted answer does not leave it raised.
    const bool wasLoading = std::exchange(this->*loading, false);
    // The sign-in may have ended while the request ran: its answer is not this account's.
    const bool publish = answer && live() && answer != this->*field;
    if (publish)
        this->*field = std::move(answer);
    if (publish || wasLoading)
        Q_EMIT(this->*changed)();
}

QCoro::Task<void> ChatInfoStore::loadCard()
{
    if (!m_route.peerId || !m_deps.profile || !live())
        co_return;
    // The closure copies the API pointer, the id and the session and does not hold the store;
    // refresh() keeps it in its own frame.
    auto fetch = [profile = m_deps.profile, id = *m_route.peerId, session = m_deps.creationSession] {
        return profile->publicProfile(id, boundTo(session));
    };
    auto refreshing = refresh(&ChatInfoStore::m_card, &ChatInfoStore::m_cardLoading, &ChatInfoStore::cardChanged,
                              std::move(fetch));
    co_await std::move(refreshing);
}

// Publishes twice: first the remembered groups with the chats found in the database, then the
// server's answer. With nothing remembered and a failed request, common() is absent after the
// first signal and the local estimate after the second.
QCoro::Task<void> ChatInfoStore::loadCommon()
{
    if (!m_route.peerId || !m_deps.api || !live() || !menu().commonGroups)
        co_return;
    QPointer<ChatInfoStore> self(this);
    const QString peerId = *m_route.peerId;
    std::optional<std::vector<CommonGroup>> remembered =
        m_deps.api->members.rememberedCommonGroups(peerId, boundTo(m_deps.creationSession));
    // Reads every stored message: on the database's worker, awaited.
    QSet<QString> hisChats;
    if (m_deps.store) {
        auto scanning = m_deps.store->lookups().chatsWithSender(QString(peerId));
        hisChats = co_await std::move(scanning);
        if (!self || !live())
            co_return;
    }
    // The three fields are set together after the scan, so a slot does not see remembered groups
    // paired with the chats of an earlier scan.
    m_hisChats = std::move(hisChats);
    m_commonKnown = remembered.has_value();
    m_serverCommon = std::move(remembered);
    Q_EMIT commonChanged();
    std::optional<std::vector<CommonGroup>> answer;
    try {
        auto asking = m_deps.api->members.commonGroups(QString(peerId), boundTo(m_deps.creationSession));
        answer = co_await std::move(asking);
    } catch (...) {
        // Settled all the same: the local estimate shows.
    }
    if (!self || !live())
        co_return;
    // A failed request keeps the remembered groups, if there were any.
    if (answer)
        m_serverCommon = std::move(answer);
    m_commonKnown = true;
    Q_EMIT commonChanged();
}

bool ChatInfoStore::hasMembers() const
{
    const InfoKind kind = InfoMenu::kindOf(m_route);
    return kind == InfoKind::group || kind == InfoKind::familyHub;
}

bool ChatInfoStore::live() const
{
    // Without a sessionHolds function only m_closed counts.
    return !m_closed && (!m_deps.sessionHolds || m_deps.sessionHolds());
}

ChatMediaIndex ChatInfoStore::starred() const
{
    return ChatInfoRules::starred(m_index, m_starredIds);
}

QCoro::Task<void> ChatInfoStore::reloadMessages(std::vector<ChatMessage> extra)
{
    if (!live())
        co_return;
    QPointer<ChatInfoStore> self(this);
    // Reads can overlap and end in any order; only the one started last may publish, so an older
    // answer cannot overwrite a newer one.
    const quint64 read = ++m_messagesRead;
    std::vector<ChatMessage> stored;
    if (m_deps.store) {
        auto reading = m_deps.store->messageRows().loadMessages(QString(m_route.chatId), messageLimit);
        stored = co_await std::move(reading);
    }
    if (!self || !live() || read != m_messagesRead)
        co_return;
    // A message present both in the database and among the live ones is kept once, as the stored
    // copy.
    QSet<QString> known;
    for (const ChatMessage& m : stored)
        known.insert(m.id);
    std::vector<ChatMessage> all = std::move(stored);
    for (ChatMessage& m : extra) {
        if (!known.contains(m.id))
            all.push_back(std::move(m));
    }
    // Stable, so messages with the same time keep their order, stored ones ahead of the live ones
    // appended after them.
    std::stable_sort(all.begin(), all.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt < b.createdAt; });
    ChatMediaIndex index = ChatInfoRules::index(all);
    // Both comparisons come before the moves, and both fields are set before the first signal, so
    // a slot on messagesChanged() already finds the index that belongs to those messages.
    const bool messagesMoved = all != m_messages;
    const bool indexMoved = index != m_index;
    m_messages = std::move(all);
    m_index = std::move(index);
    if (messagesMoved)
        Q_EMIT messagesChanged();
    if (indexMoved)
        Q_EMIT indexChanged();
}

QCoro::Task<void> ChatInfoStore::reloadStarred()
{
    if (!live())
        co_return;
    QPointer<ChatInfoStore> self(this);
    // Counted apart from the message reads, so that neither kind of read outdates the other.
    const quint64 read = ++m_starredRead;
    QSet<QString> ids;
    if (m_deps.store) {
        // The read names no chat; starred() brings the ids together with this chat's media index.
        auto reading = m_deps.store->chatRows().loadMediaFavorites();
        ids = co_await std::move(reading);
    }
    if (!self || !live() || read != m_starredRead)
        co_return;
    setStarredIds(std::move(ids));
}

QCoro::Task<bool> ChatInfoStore::toggleStar(QString messageId)
{
    if (!live() || !m_deps.store)
        co_return false;
    QPointer<ChatInfoStore> self(this);
    auto flipping = m_deps.store->chatRows().toggleMediaFavorite(std::move(messageId));
    // co_await binds tighter than ==, so it is the awaited result that is compared.
    const bool starred = co_await std::move(flipping) == MediaFavoriteToggle::added;
    if (!self)
        co_return starred;
    // Reread before returning, so the marks are up to date by the time starFlipped() is told. The
    // returned value comes from the write, not from this reread.
    auto rereading = reloadStarred();
    co_await std::move(rereading);
    co_return starred;
}

namespace {

// The pattern of the tell functions here: the task and the other arguments are taken by value and
// live in this frame, so the caller may drop the handle and the store may go while the work runs.
QCoro::Task<void> tellFlipped(QPointer<ChatInfoStore> store, QCoro::Task<bool> flipping, QString messageId)
{
    const bool starred = co_await std::move(flipping);
    if (store)
        Q_EMIT store->starFlipped(messageId, starred);
}

} // namespace

void ChatInfoStore::flipStar(QString messageId)
{
    tellFlipped(this, toggleStar(messageId), messageId);
}

int ChatInfoStore::membersCount() const
{
    // Once known, the list decides, even where the row counts otherwise; with neither the count is
    // 0.
    if (m_members)
        return int(m_members->members.size());
    return m_summary ? int(m_summary->membersCount) : 0;
}

QCoro::Task<void> ChatInfoStore::loadMembers()
{
    if (!m_deps.api || !live() || !hasMembers())
        co_return;
    auto fetch = [api = m_deps.api, id = m_route.chatId, session = m_deps.creationSession] {
        return api->members.members(id, boundTo(session));
    };
    auto refreshing = refresh(&ChatInfoStore::m_members, &ChatInfoStore::m_membersLoading,
                              &ChatInfoStore::membersChanged, std::move(fetch));
    co_await std::move(refreshing);
}

void ChatInfoStore::refetchMembers()
{
    loadMembers();
}

void ChatInfoStore::fetch()
{
    // The handle is dropped on purpose: a QCoro task starts at the call and runs on without it.
    load();
}

void ChatInfoStore::showMessages(std::vector<ChatMessage> live)
{
    reloadMessages(std::move(live));
}

void ChatInfoStore::rereadStarred()
{
    reloadStarred();
}

void ChatInfoStore::setStarredIds(QSet<QString> ids)
{
    if (ids == m_starredIds)
        return;
    m_starredIds = std::move(ids);
    Q_EMIT starredIdsChanged();
}

// MARK: Operations

void ChatInfoStore::setAvatarProgress(QUuid upload, double fraction)
{
    // A late report of an upload that ended, or of an older one, is dropped.
    if (m_avatarUploadId != upload || m_avatarProgress == fraction)
        return;
    m_avatarProgress = fraction;
    Q_EMIT avatarUploadChanged();
}

void ChatInfoStore::finishUpload()
{
    // Clearing the id also shuts out progress reports still queued for the main thread, since an
    // empty optional equals no upload's id.
    m_avatarUploadId.reset();
    m_avatarProgress.reset();
    Q_EMIT avatarUploadChanged();
}

QCoro::Task<std::optional<QString>> ChatInfoStore::uploadGroupAvatar(QString path)
{
    // Kept to be compared with whoever is signed in after the upload.
    const std::optional<User> user = me();
    if (!user || !m_deps.api || !live() || !canChangeGroupAvatar() || avatarUploading())
        co_return std::nullopt;
    QPointer<ChatInfoStore> self(this);
    const QUuid upload = QUuid::createUuid();
    // Names this upload to its progress reports. A report carrying another id is ignored.
    m_avatarUploadId = upload;
    m_avatarProgress.reset();
    Q_EMIT avatarUploadChanged();

    // Called on the upload's thread; the store is reached only on the main thread.
    auto progress = [self, upload](qint64 sent, qint64 expected) {
        // Without a known total there is no fraction, and zero would be divided by. Otherwise 512
        // of 2048 bytes gives 0.25, and 2100 of 2048 is held at 1.0.
        if (expected < 1)
            return;
        const double fraction = std::clamp(double(sent) / double(expected), 0.0, 1.0);
        // Posted to the application object and not to the store, which may be gone; the weak
        // pointer is tested only when the call runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, upload, fraction] {
                if (self)
                    self->setAvatarProgress(upload, fraction);
            },
            Qt::QueuedConnection);
    };
    // What the photo's installing needs once it is up, held here: the store may have
    // gone by then, the upload still finishes.
    const std::function<bool()> holds = m_deps.sessionHolds;
    const std::function<std::optional<User>()> whoIsIn = m_deps.me;
    QPointer<ChatListStore> list = m_chatList;
    const QString chatId = m_route.chatId;
    std::optional<QString> address;
    std::exception_ptr failure;
    try {
        auto uploading = m_deps.api->members.uploadGroupAvatar(QString(chatId), path, std::move(progress),
                                                               boundTo(m_deps.creationSession));
        address = co_await std::move(uploading);
    } catch (...) {
        // Held for later, because a coroutine may not wait inside a catch block and the refusal
        // branch below has to.
        failure = std::current_exception();
    }
    const auto finish = [self] {
        if (self)
            self->finishUpload();
    };
    // Signed out, or someone else signed in, while the file went up: nothing is installed.
    const std::optional<User> after = whoIsIn ? whoIsIn() : std::nullopt;
    // Asked before the failure is looked at, so an ended sign-in gets no error text either. The
    // user's id alone would not show that the same person has signed in anew, hence the second
    // question.
    if (!after || after->id != user->id || (holds && !holds())) {
        finish();
        co_return std::nullopt;
    }
    if (failure) {
        bool forbidden = false;
        // Rethrown only to learn its type; anything but an APIError counts as not forbidden.
        try {
            std::rethrow_exception(failure);
        } catch (const APIError& error) {
            forbidden = error.status() == 403;
        } catch (...) {
        }
        if (forbidden && self && self->live()) {
            // The role may have changed: ask who may change the photo now.
            auto reloading = self->loadMembers();
            co_await std::move(reloading);
        }
        // Only after the members are reloaded, so the upload stays marked as running until the new
        // role has been asked for.
        finish();
        co_return ChatsErrorText::text(failure);
    }
    if (list) {
        auto installing = list->updateAvatar(chatId, address);
        co_await std::move(installing);
        // Tested again, since the list may have ended during the wait.
        if (list)
            list->refreshSoon();
    }
    finish();
    co_return QString(avatarUpdatedText);
}

namespace {

QCoro::Task<void> tellUploaded(std::function<void(const QString&)> tell, QCoro::Task<std::optional<QString>> uploading)
{
    const std::optional<QString> said = co_await std::move(uploading);
    // An absent text means the upload was turned away or its sign-in ended, and then nothing is
    // said.
    if (said && tell)
        tell(*said);
}

} // namespace

void ChatInfoStore::changeGroupAvatar(QString path)
{
    // Copied first, because uploadGroupAvatar() emits a signal inside the call, before its first
    // wait.
    std::function<void(const QString&)> tell = m_deps.tell;
    auto uploading = uploadGroupAvatar(std::move(path));
    tellUploaded(std::move(tell), std::move(uploading));
}

namespace {

enum class RowAction { mute, pin };

QCoro::Task<std::optional<QString>> runRowAction(ChatsAPI* api, QPointer<ChatListStore> list, ChatSummary chat,
                                                 RowAction action)
{
    // Both adapters stay in this frame through the waits and are declared before the actions, so
    // they are destroyed after them.
    ChatsAPIListActions084 network(*api);
    ChatListStoreActions084 listSide(*list);
    auto making = ChatListActions::make(network, listSide, nullptr);
    std::unique_ptr<ChatListActions> actions = co_await std::move(making);
    // These are toggles, which take no target value. The callers therefore come here only when the
    // row differs from what was asked.
    auto acting = action == RowAction::mute ? actions->toggleMute(std::move(chat)) : actions->togglePin(std::move(chat));
    co_return co_await std::move(acting);
}

} // namespace

namespace {

QCoro::Task<void> tellFailure(QPointer<ChatInfoStore> store, QCoro::Task<std::optional<QString>> writing)
{
    const std::optional<QString> failure = co_await std::move(writing);
    // Success is silent: the changed row arrives through the chat list and summaryChanged().
    if (failure && store)
        Q_EMIT store->switchFailed(*failure);
}

} // namespace

void ChatInfoStore::switchMuted(bool muted)
{
    tellFailure(this, setMuted(muted));
}

void ChatInfoStore::switchPinned(bool pinned)
{
    tellFailure(this, setPinned(pinned));
}

void ChatInfoStore::switchFavorite(bool favorite)
{
    setFavorite(favorite);
}

QCoro::Task<std::optional<QString>> ChatInfoStore::setMuted(bool muted)
{
    // A row already in the asked state ends here. With a muted chat and muted true, going on would
    // toggle it and unmute it.
    if (!m_summary || !m_chatList || !m_deps.api || !live() || m_summary->muted == muted)
        co_return std::nullopt;
    // The actions take the list's sign-in when they are made and check it after every wait.
    auto acting = runRowAction(m_deps.api, m_chatList, *m_summary, RowAction::mute);
    co_return co_await std::move(acting);
}

QCoro::Task<std::optional<QString>> ChatInfoStore::setPinned(bool pinned)
{
    // The same rule as for muting: an already pinned chat asked to be pinned would otherwise be
    // unpinned.
    if (!m_summary || !m_chatList || !m_deps.api || !live() || m_summary->pinned() == pinned)
        co_return std::nullopt;
    auto acting = runRowAction(m_deps.api, m_chatList, *m_summary, RowAction::pin);
    co_return co_await std::move(acting);
}

QCoro::Task<void> ChatInfoStore::setFavorite(bool favorite)
{
    if (!m_chatList || !live())
        co_return;
    // m_favorite is not touched here; the list's favoritesChanged() brings the new mark through
    // takeFavorite().
    auto marking = m_chatList->setFavorite({m_route.chatId}, favorite);
    co_await std::move(marking);
}

QCoro::Task<ChatActionResult> ChatInfoStore::openDirect(ChatMember member,
                                                        std::optional<APIRequestSession> expectedSession)
{
    const std::optional<APIRequestSession> session = expectedSession ? expectedSession : m_deps.creationSession;
    const auto overtaken = [] { return ChatActionResult::failed(ChatsErrorText::network); };
    // Also establishes that the API is there, which the dereference below relies on.
    if (!session || !isCreationCurrent084(*session))
        co_return overtaken();
    // Nothing of the store is read after the request: the column may have closed by its answer.
    ChatsAPI& api = *m_deps.api;
    APIClient* client = &api.frame.api();
    ChatRoute route;
    try {
        const DirectChatRequest request{*client, api};
        auto opening = request.open(member.id, member.name, *session);
        route = co_await std::move(opening);
    } catch (...) {
        co_return ChatActionResult::failed(ChatsErrorText::text(std::current_exception()));
    }
    // An answer that arrives after the sign-in has ended is given up as a network failure, so its
    // route is not opened.
    if (!client->isCurrent(*session))
        co_return overtaken();
    // Taken from the member, which lives in this frame, and not from the store.
    route.avatarURL = member.avatarURL();
    co_return ChatActionResult::opened(std::move(route));
}

namespace {

// The window and the pane outlive the column: the chat opens, or its failure is told, also
// when the store has gone meanwhile; nothing is said once the sign-in that asked has ended.
QCoro::Task<void> tellOpened(QCoro::Task<ChatActionResult> opening, APIClient* client, APIRequestSession session,
                             std::function<void(const ChatRoute&)> open, std::function<void(const QString&)> tell)
{
    const ChatActionResult result = co_await std::move(opening);
    // openDirect() reports an ended sign-in as a network failure; this check comes first and keeps
    // that text from being shown.
    if (!client->isCurrent(session))
        co_return;
    if (const auto* opened = std::get_if<ChatActionResult::Opened>(&result.value)) {
        if (open)
            open(opened->route);
    } else if (const auto* failed = std::get_if<ChatActionResult::Failed>(&result.value); failed && tell) {
        tell(failed->text);
    }
}

} // namespace

void ChatInfoStore::openDirectChat(ChatMember member)
{
    const std::optional<APIRequestSession> session = m_deps.creationSession;
    // Tested here as well as in openDirect(), because the API pointer and the session are
    // dereferenced in this function too. The callbacks go along as copies, so they outlast the
    // store.
    if (!session || !isCreationCurrent084(*session))
        return;
    auto opening = openDirect(std::move(member), session);
    tellOpened(std::move(opening), &m_deps.api->frame.api(), *session, m_deps.openChat, m_deps.tell);
}

namespace {

// One rule for the chats offered and for the final check before sending.
bool refusesContacts(const ChatSummary& chat)
{
    return chat.readOnly || chat.peerId == SystemAccount066::peerID;
}

} // namespace

QCoro::Task<ChatInfoStore::LeaveOutcome> ChatInfoStore::leaveGroup()
{
    const std::optional<APIRequestSession> session = m_deps.creationSession;
    // The outcome with its default values stands both for a leave that did not start and for one
    // whose sign-in ended meanwhile; the caller cannot tell them apart.
    if (!ChatLeaveRules093::eligible(m_route) || !session || !isCreationCurrent084(*session))
        co_return LeaveOutcome{};
    // Nothing of the store is read after the request: it may be gone by its answer.
    APIClient* client = &m_deps.api->frame.api();
    QPointer<ChatListStore> list = m_chatList;
    try {
        const ChatMembershipAPI093 membership{*client};
        auto leaving = membership.leave(QString(m_route.chatId), *session);
        co_await std::move(leaving);
    } catch (...) {
        // Asked before the failure is put into words, so an error met after the sign-in ended is
        // not told as a refusal.
        if (!client->isCurrent(*session))
            co_return LeaveOutcome{};
        co_return LeaveOutcome{LeaveOutcome::failed, ChatLeaveRules093::message(std::current_exception())};
    }
    if (!client->isCurrent(*session))
        co_return LeaveOutcome{};
    if (list)
        list->refreshSoon(*session);
    co_return LeaveOutcome{LeaveOutcome::left, {}};
}

bool ChatInfoStore::canLeave() const
{
    return ChatLeaveRules093::eligible(m_route);
}

void ChatInfoStore::setLeaving(bool leaving)
{
    if (m_leaving == leaving)
        return;
    m_leaving = leaving;
    Q_EMIT leavingChanged();
}

// The outcome reaches the pane and the window also when the store has gone meanwhile.
QCoro::Task<void> ChatInfoStore::tellLeft(QPointer<ChatInfoStore> store, QCoro::Task<LeaveOutcome> leaving,
                                          QString chatId, std::function<void(const QString&)> tell,
                                          std::function<void(const QString&)> left)
{
    const ChatInfoStore::LeaveOutcome outcome = co_await std::move(leaving);
    if (outcome.kind == ChatInfoStore::LeaveOutcome::left) {
        if (left)
            left(chatId);
    } else if (outcome.kind == ChatInfoStore::LeaveOutcome::failed && tell) {
        tell(outcome.text);
    }
    // Last, and for every outcome: the chat is closed or the refusal told while the leave still
    // counts as running, so no second one can start in between.
    if (store)
        store->setLeaving(false);
}

void ChatInfoStore::leave()
{
    // One leave at a time; the route alone decides whether a group may be left.
    if (m_leaving || !ChatLeaveRules093::eligible(m_route))
        return;
    // Raised before the request, so a second call is turned away above; tellLeft() lowers it
    // again.
    setLeaving(true);
    // Taken before the request: the store may be gone by the time it returns.
    QPointer<ChatInfoStore> self(this);
    QString chatId = m_route.chatId;
    std::function<void(const QString&)> tell = m_deps.tell;
    std::function<void(const QString&)> left = m_deps.left;
    auto leaving = leaveGroup();
    tellLeft(self, std::move(leaving), std::move(chatId), std::move(tell), std::move(left));
}

std::vector<ChatSummary> ChatInfoStore::shareTargets() const
{
    std::vector<ChatSummary> targets;
    if (!m_chatList || !m_chatList->chats())
        return targets;
    // Leaves out system chats, this chat itself and those that take no contacts. The order of the
    // list is kept.
    for (const ChatSummary& chat : *m_chatList->chats())
        if (!chat.systemKey && chat.id != m_route.chatId && !refusesContacts(chat))
            targets.push_back(chat);
    return targets;
}

namespace {

QCoro::Task<void> tellShared(QPointer<ChatInfoStore> store, QCoro::Task<QString> sharing)
{
    const QString said = co_await std::move(sharing);
    if (store)
        Q_EMIT store->contactShared(said);
}

} // namespace

void ChatInfoStore::sendContact(ChatSummary target)
{
    tellShared(this, shareContact(std::move(target)));
}

QCoro::Task<QString> ChatInfoStore::shareContact(ChatSummary target)
{
    // A first check on the row as it was given; it needs no wait.
    if (refusesContacts(target))
        co_return QString(noAccessText);
    if (!m_deps.api || !live())
        co_return QString(ChatsErrorText::network);
    QPointer<ChatInfoStore> self(this);
    // The given row may be out of date, so the list's and the database's copies are both gathered.
    // A single one that refuses is enough: a target that looks writable but is stored as read-only
    // is turned down.
    std::vector<ChatSummary> known;
    if (m_chatList && m_chatList->chats())
        known = *m_chatList->chats();
    if (m_deps.store) {
        auto reading = m_deps.store->chatRows().loadChats();
        std::vector<ChatSummary> stored = co_await std::move(reading);
        known.insert(known.end(), stored.begin(), stored.end());
    }
    // When the store went during the read, nothing is sent.
    if (!self)
        co_return QString(ChatsErrorText::network);
    for (const ChatSummary& chat : known)
        if (chat.id == target.id && refusesContacts(chat))
            co_return QString(noAccessText);
    const QString text = ChatInfoRules::contactText(m_card, m_route.title);
    const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The API and the list are taken out of the store here, since it may be gone once the message
    // has been sent.
    ChatsAPI& api = *m_deps.api;
    QPointer<ChatListStore> list = m_chatList;
    try {
        // Bound to the store's sign-in: a contact is never sent on behalf of the next one.
        auto sending = api.messages.send(target.id, text, std::nullopt, std::nullopt, std::nullopt, clientId,
                                         boundTo(m_deps.creationSession));
        co_await std::move(sending);
    } catch (...) {
        co_return ChatsErrorText::text(std::current_exception());
    }
    if (list)
        list->refreshSoon();
    // An absent or empty title gives way to a general word, so the text does not end in a bare
    // prefix.
    const QString title = target.title && !target.title->isEmpty() ? *target.title : QStringLiteral("чат");
    co_return contactSentPrefix + title;
}

void ChatInfoStore::setExporting(bool exporting)
{
    if (m_exporting == exporting)
        return;
    m_exporting = exporting;
    Q_EMIT exportingChanged();
}

QCoro::Task<std::optional<QString>> ChatInfoStore::exportFile(QString directory)
{
    // prepareExport() makes the same test before calling: the absence returned here would
    // otherwise be told as an empty file while the running export goes on.
    if (m_exporting || m_closed)
        co_return std::nullopt;
    setExporting(true);
    QPointer<ChatInfoStore> self(this);
    const std::optional<User> user = me();
    const std::optional<QString> myId = user ? std::optional<QString>(user->id) : std::nullopt;
    const std::optional<QString> myName =
        user ? std::optional<QString>(User::composeFullName(user->lastName, user->firstName, std::nullopt, std::nullopt))
             : std::nullopt;
    // One moment serves both the text and the file name, so the two agree even when a minute or a
    // day turns in between.
    const Date at = now();
    // Composed here, before the wait, from the messages held now. The worker gets finished strings
    // and does not reach into the store.
    QString text = ChatInfoRules::exportText(m_route.title, m_messages, myId, myName, m_deps.timeZone, at);
    QString name = ChatInfoRules::exportFileName(m_route.title, at, m_deps.timeZone);
    auto writing = awaitOnWorker(exportWorker(), [directory, name = std::move(name), text = std::move(text)] {
        return ChatExportFile::write(directory, name, text);
    });
    std::optional<QString> file = co_await std::move(writing);
    if (self)
        self->setExporting(false);
    co_return file;
}

namespace {

QCoro::Task<void> tellPrepared(QPointer<ChatInfoStore> store, QCoro::Task<std::optional<QString>> preparing)
{
    const std::optional<QString> file = co_await std::move(preparing);
    if (store)
        Q_EMIT store->exportPrepared(file.value_or(QString()));
}

QCoro::Task<void> copyExport(QPointer<ChatInfoStore> store, QString source, QString destination)
{
    // Goes through the same serial worker as the writing, so a copy starts only after the writes
    // queued before it.
    auto copying = awaitOnWorker(exportWorker(), [source = std::move(source), destination = std::move(destination)] {
        return ChatExportFile::saveCopy(source, destination);
    });
    const bool saved = co_await std::move(copying);
    if (store)
        Q_EMIT store->exportSaved(saved);
}

} // namespace

void ChatInfoStore::prepareExport()
{
    // One export at a time: the one running says its own outcome.
    if (m_exporting || m_closed)
        return;
    tellPrepared(this, exportFile(ChatExportFile::folder()));
}

void ChatInfoStore::saveExport(QString source, QString destination)
{
    copyExport(this, std::move(source), std::move(destination));
}

namespace {

// A coroutine of its own, not a lambda's: its arguments live in its frame.
QCoro::Task<void> addMembers(ChatsAPI* api, QString chatId, QStringList ids, std::optional<APIRequestSession> session)
{
    // Thrown inside the coroutine, so it surfaces where the task is awaited and is handled there
    // like a failed request.
    if (!api)
        throw CancellationError();
    auto adding = api->members.addMembers(std::move(chatId), std::move(ids), boundTo(session));
    co_await std::move(adding);
}

} // namespace

std::shared_ptr<AddMembersPort> ChatInfoStore::makeAddMembers()
{
    // A snapshot: people who join after the sheet's model is made are not added to it.
    QSet<QString> exclude;
    if (m_members)
        for (const ChatMember& member : m_members->members)
            exclude.insert(member.id);
    // Added separately, because the member list may not be known yet.
    if (const std::optional<User> user = me())
        exclude.insert(user->id);
    // Captures values and not the store, so the sheet's model can go on adding after the column
    // has closed. The API object itself has to outlive the model.
    AddMembersStore::Add add = [api = m_deps.api, session = m_deps.creationSession,
                                chatId = m_route.chatId](QStringList ids) {
        return addMembers(api, chatId, std::move(ids), session);
    };
    return std::make_shared<AddMembersStore>(std::move(exclude), m_deps.searchUsers, std::move(add));
}

} // namespace qelt
