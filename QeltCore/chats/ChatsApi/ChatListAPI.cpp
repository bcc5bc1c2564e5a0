#include "ChatsApi/ChatListAPI.h"
#include "ChatsApi/ChatListCache.h"
#include "ChatsApi/ChatPinsAPI.h"
#include "ChatsApi/ChatsAPIBodies.h"

#include "Api/APIPath.h"
#include "Chats/SystemAccount066.h"
#include "Support/AwaitOnWorker.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

#include <memory>
#include <utility>

namespace qelt {

namespace {

// The records of the last list this worker decoded for a frame and cache scope, in the
// answer's order, each with what it decoded to (records that decode to no chat are not kept).
struct LastListDecode {
    struct Chat {
        JSONValue json;
        ChatSummary chat;
    };
    const ChatsFrame* frame = nullptr;
    JSONDiskCache::Scope scope;
    std::vector<Chat> chats;
    // By id; made only when a chat is not where it stood in the last answer.
    QHash<QString, std::size_t> places;
    bool placesMade = false;
    // Where the records, of one shape, hold their id: the last place it was found at.
    std::size_t oldIdAt = 0;
    std::size_t newIdAt = 0;
    bool releaseAsked = false;

    // The record of the chat of the item's id that stood at `at` or anywhere else. A record
    // equal to a later one decodes as it does: which of a repeated id is found is all one.
    // The ids are compared as the records hold them, so that a chat in its place costs no
    // text of its id.
    Chat* find(const JSONValue& item, std::size_t at)
    {
        if (chats.empty())
            return nullptr;
        if (at < chats.size()) {
            const JSONValue* was = chats[at].json.find(u"id", oldIdAt);
            const JSONValue* is = item.find(u"id", newIdAt);
            if (was && is && *was == *is)
                return &chats[at];
        }
        const std::optional<QString> id = item[u"id"].stringValue();
        if (!id)
            return nullptr;
        if (!placesMade) {
            placesMade = true;
            places.reserve(qsizetype(chats.size()));
            for (std::size_t i = 0; i < chats.size(); ++i)
                places.insert(chats[i].chat.id, i);
        }
        const auto found = places.constFind(*id);
        return found == places.cend() ? nullptr : &chats[*found];
    }
};

} // namespace

QCoro::Task<std::vector<ChatSummary>> ChatListAPI::myChats(TaskContext ctx)
{
    const JSONDiskCache::Scope before = m_frame.api().cache().scope();
    const APIRequestSession session = m_frame.resolve(ctx);
    const JSONValue answer = co_await ChatListCache(m_frame).fetch(ctx.binding(session));

    struct Decoded {
        std::vector<ChatSummary> chats;
        quint64 reused = 0;
    };
    // The chats are decoded on the list's worker; the main thread only waits for them.
    const auto decode = [answer, frame = &m_frame, before]() -> std::optional<Decoded> {
        const JSONArray* items = answer.array();
        if (!items)
            return std::nullopt;
        // A chat's record decodes as it did in the last answer when it is the same, and
        // only its count and last message are read again when only they changed: between
        // two loads most chats do not change, and most of the rest only in those.
        thread_local LastListDecode last;
        if (last.frame != frame || !(last.scope == before)) {
            last.chats.clear();
            last.frame = frame;
            last.scope = before;
        }
        std::vector<LastListDecode::Chat> seen;
        seen.reserve(items->size());
        Decoded decoded;
        decoded.chats.reserve(items->size());
        for (const JSONValue& item : *items) {
            // A record taken from the last answer moves into this one's; a repeat of its
            // id then finds it taken (its record null, unlike any chat's) and decodes.
            LastListDecode::Chat* known = item.object() ? last.find(item, seen.size()) : nullptr;
            std::optional<ChatSummary> chat;
            if (known && ChatSummary::readChangedMembers(known->chat, known->json, item)) {
                chat = std::move(known->chat);
                known->json = JSONValue();
                ++decoded.reused;
            } else {
                chat = ChatSummary::fromJSON(item);
            }
            if (!chat)
                continue;
            decoded.chats.push_back(*chat);
            seen.emplace_back(item, std::move(*chat));
        }
        std::vector<LastListDecode::Chat> earlier = std::exchange(last.chats, std::move(seen));
        last.places.clear();
        last.placesMade = false;
        // A whole list's records and summaries, kept for a refresh that may not come soon:
        // a worker that idles lets them go, and the next answer decodes in full.
        if (!std::exchange(last.releaseAsked, true))
            SerialQueue::releaseWhenIdle([] { last = LastListDecode(); });
        // The last answer's records are let go by the next job of this worker, while the
        // list goes on to be stored, instead of before the list is handed back.
        ChatListCache::decoder().submit(
            [earlier = std::make_shared<decltype(earlier)>(std::move(earlier))]() mutable { earlier.reset(); });
        return decoded;
    };
    auto decoding = awaitOnWorker(ChatListCache::decoder(), decode);
    std::optional<Decoded> decoded = co_await std::move(decoding);
    // Cancelled while it decoded: its owner, and with it the frame, may be gone.
    if (ctx.isCancelled())
        throw CancellationError();
    // A list decoded after its sign-in ended is dropped.
    m_frame.checkpoint(session, ctx);
    std::vector<ChatSummary> chats;
    if (decoded) {
        ++m_frame.m_listDecodes;
        m_frame.m_listRecordsReused += decoded->reused;
        chats = std::move(decoded->chats);
    }

    if (m_frame.api().cache().scope() == before) {
        m_frame.m_policyScope = before;
        m_frame.m_refusingChats.clear();
        for (const ChatSummary& chat : chats)
            m_frame.rememberPolicy(chat);
    }
    co_return chats;
}

QCoro::Task<JSONValue> ChatListAPI::createDirect(QString userId, TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    if (userId == SystemAccount066::peerID)
        throw ChatsFrame::accessDenied();
    co_return co_await m_frame.guardedPost(QStringLiteral("/chats/direct"),
                                   ChatsAPIBodies::one(QStringLiteral("userId"), userId), ctx.binding(session));
}

QCoro::Task<DirectChatTarget> ChatListAPI::openDirect(QString userId, QString title, TaskContext ctx)
{
    // The frame, not this handle, which may be a temporary gone after the await.
    ChatsFrame& frame = m_frame;
    const APIRequestSession session = frame.resolve(ctx);
    frame.api().checkpoint(session, ctx);
    const TaskContext bound = ctx.binding(session);
    auto request = createDirect(userId, bound);
    const JSONValue answer = co_await std::move(request);
    frame.api().checkpoint(session, bound);
    // A number or a flag reads as its text, as the value model's string read gives it.
    const std::optional<QString> id = answer[u"id"].nonEmptyString();
    if (!id)
        throw APIError::http(500, answer);
    co_return DirectChatTarget{*id, std::move(title), std::move(userId)};
}

namespace {

QString chatActionPath(const QString& chatId, QStringView action)
{
    return APIPath::join({u"chats", chatId, action});
}

JSONValue titled(const QString& title, const QStringList& memberIds)
{
    JSONArray ids;
    for (const QString& id : memberIds)
        ids.emplace_back(id);
    return JSONValue::object({{QStringLiteral("title"), title}, {QStringLiteral("memberIds"), JSONValue(std::move(ids))}});
}

} // namespace

QCoro::Task<JSONValue> ChatListAPI::createPrivate(QString title, QStringList memberIds, TaskContext ctx)
{
    return createWithMembers(QStringLiteral("/chats/private"), std::move(title), std::move(memberIds), std::move(ctx));
}

QCoro::Task<JSONValue> ChatListAPI::createGroup(QString title, QStringList memberIds, TaskContext ctx)
{
    return createWithMembers(QStringLiteral("/chats/group"), std::move(title), std::move(memberIds), std::move(ctx));
}

QCoro::Task<JSONValue> ChatListAPI::createWithMembers(QString path, QString title, QStringList memberIds,
                                                      TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    if (memberIds.contains(SystemAccount066::peerID))
        throw ChatsFrame::accessDenied();
    co_return co_await m_frame.guardedPost(path, titled(title, memberIds), ctx.binding(session));
}

QCoro::Task<JSONValue> ChatListAPI::createSubgroup(QString familyId, QString title, TaskContext ctx)
{
    const JSONValue body =
        JSONValue::object({{QStringLiteral("familyId"), familyId}, {QStringLiteral("title"), title}});
    co_return co_await m_frame.guardedPost(QStringLiteral("/chats/subgroup"), body, ctx);
}

// MARK: - Chat flags, clear and hide

QCoro::Task<void> ChatListAPI::setPinned(QString chatId, bool pinned, TaskContext ctx)
{
    co_await m_frame.guardedPost(chatActionPath(chatId, u"pin"), ChatsAPIBodies::one(QStringLiteral("pinned"), pinned),
                         ctx);
}

QCoro::Task<void> ChatListAPI::setMuted(QString chatId, bool muted, TaskContext ctx)
{
    co_await m_frame.guardedPost(chatActionPath(chatId, u"mute"), ChatsAPIBodies::one(QStringLiteral("muted"), muted),
                         ctx);
}

QCoro::Task<void> ChatListAPI::setArchived(QString chatId, bool archived, TaskContext ctx)
{
    co_await m_frame.guardedPost(chatActionPath(chatId, u"archive"),
                         ChatsAPIBodies::one(QStringLiteral("archived"), archived), ctx);
}

QCoro::Task<void> ChatListAPI::setMarkedUnread(QString chatId, bool unread, TaskContext ctx)
{
    co_await m_frame.guardedPost(chatActionPath(chatId, u"unread"), ChatsAPIBodies::one(QStringLiteral("unread"), unread),
                         ctx);
}

QCoro::Task<std::optional<Date>> ChatListAPI::clearChat(QString chatId, TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    const JSONValue answer = co_await m_frame.guardedPost(chatActionPath(chatId, u"clear"), std::nullopt,
                                                          ctx.binding(session));
    ChatPinsAPI(m_frame).invalidatePinsAfterClear121(chatId, session, ctx);
    const JSONValue* clearedAt = answer.find(u"clearedAt");
    const std::optional<QString> text = clearedAt ? clearedAt->stringValue() : std::nullopt;
    co_return text ? JSONValue::parseISODate(*text) : std::nullopt;
}

QCoro::Task<void> ChatListAPI::hideChat(QString chatId, TaskContext ctx)
{
    co_await m_frame.guardedPost(chatActionPath(chatId, u"hide"), std::nullopt, ctx);
}

} // namespace qelt
