/*
 * Fetches the chat list and makes the REST calls that create chats or change one chat's flags,
 * working through the shared frame for sessions, checks and posts. The list call also refills the
 * frame's table of known chats, provided the cache scope did not change during the wait. Creation
 * calls that name users refuse the system account before anything is sent. Clearing a chat
 * additionally drops its remembered pins.
 */
#include "ChatsApi/ChatListAPI.h"
#include "ChatsApi/ChatListCache.h"
#include "ChatsApi/ChatPinsAPI.h"
#include "ChatsApi/ChatsAPIBodies.h"

#include "Api/APIPath.h"
#include "Chats/SystemAccount066.h"
#include "Support/Error.h"

namespace qelt {

QCoro::Task<std::vector<ChatSummary>> ChatListAPI::myChats(TaskContext ctx)
{
    // Taken before the await, to be compared with the scope found after it.
    const JSONDiskCache::Scope before = m_frame.api().cache().scope();
    const JSONValue answer = co_await ChatListCache(m_frame).fetch(ctx);

    std::vector<ChatSummary> chats;
    // Elements that cannot be read as a chat are skipped, and an answer that is not an array gives
    // an empty list.
    if (const JSONArray* items = answer.array())
        for (const JSONValue& item : *items)
            if (auto chat = ChatSummary::fromJSON(item))
                chats.push_back(std::move(*chat));

    // If the scope changed while waiting, these chats belong to another scope and must not enter
    // the shared table. The caller still gets the list.
    if (m_frame.api().cache().scope() == before) {
        m_frame.m_policyScope = before;
        // The table is replaced, not merged, so chats gone from the answer are forgotten. If an id
        // occurs twice, the later summary wins.
        m_frame.m_knownChats.clear();
        for (const ChatSummary& chat : chats)
            m_frame.m_knownChats.insert(chat.id, chat);
    }
    co_return chats;
}

QCoro::Task<JSONValue> ChatListAPI::createDirect(QString userId, Session expectedSession, TaskContext ctx)
{
    // Resolved once and handed on to the post, so the check here and the request concern the same
    // session.
    const APIRequestSession session = m_frame.resolve(expectedSession, ctx);
    m_frame.guard(session, ctx);
    // Comes after the guard, so a session that fails the guard is reported as such and not as a
    // refusal.
    if (userId == SystemAccount066::peerID)
        throw ChatsFrame::accessDenied();
    co_return co_await m_frame.guardedPost(QStringLiteral("/chats/direct"),
                                   ChatsAPIBodies::one(QStringLiteral("userId"), userId), session, ctx);
}

namespace {

QString chatActionPath(const QString& chatId, QStringView action)
{
    return APIPath::join({u"chats", chatId, action});
}

// Keeps the ids in the given order, duplicates included; an empty list is sent as an empty array.
JSONValue titled(const QString& title, const QStringList& memberIds)
{
    JSONArray ids;
    for (const QString& id : memberIds)
        ids.emplace_back(id);
    return JSONValue::object({{QStringLiteral("title"), title}, {QStringLiteral("memberIds"), JSONValue(std::move(ids))}});
}

} // namespace

QCoro::Task<JSONValue> ChatListAPI::createPrivate(QString title, QStringList memberIds, Session expectedSession,
                                                  TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(expectedSession, ctx);
    m_frame.guard(session, ctx);
    // One occurrence of the system account refuses the whole chat; it is not filtered out of the
    // list.
    if (memberIds.contains(SystemAccount066::peerID))
        throw ChatsFrame::accessDenied();
    co_return co_await m_frame.guardedPost(QStringLiteral("/chats/private"), titled(title, memberIds), session, ctx);
}

QCoro::Task<JSONValue> ChatListAPI::createGroup(QString title, QStringList memberIds, Session expectedSession,
                                                TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(expectedSession, ctx);
    m_frame.guard(session, ctx);
    if (memberIds.contains(SystemAccount066::peerID))
        throw ChatsFrame::accessDenied();
    // Differs from createPrivate in the path alone; the body has the same shape.
    co_return co_await m_frame.guardedPost(QStringLiteral("/chats/group"), titled(title, memberIds), session, ctx);
}

QCoro::Task<JSONValue> ChatListAPI::createSubgroup(QString familyId, QString title, Session expectedSession,
                                                   TaskContext ctx)
{
    const JSONValue body =
        JSONValue::object({{QStringLiteral("familyId"), familyId}, {QStringLiteral("title"), title}});
    // There is no user id to test here, so the session is passed on unresolved.
    co_return co_await m_frame.guardedPost(QStringLiteral("/chats/subgroup"), body, expectedSession, ctx);
}

// MARK: - Chat flags, clear and hide

QCoro::Task<void> ChatListAPI::setPinned(QString chatId, bool pinned, Session expectedSession, TaskContext ctx)
{
    // Sends the wanted state, not a toggle, so repeating the call asks for the same result. The
    // answer is dropped; success is the absence of an exception.
    co_await m_frame.guardedPost(chatActionPath(chatId, u"pin"), ChatsAPIBodies::one(QStringLiteral("pinned"), pinned),
                         expectedSession, ctx);
}

QCoro::Task<void> ChatListAPI::setMuted(QString chatId, bool muted, Session expectedSession, TaskContext ctx)
{
    co_await m_frame.guardedPost(chatActionPath(chatId, u"mute"), ChatsAPIBodies::one(QStringLiteral("muted"), muted),
                         expectedSession, ctx);
}

QCoro::Task<void> ChatListAPI::setArchived(QString chatId, bool archived, Session expectedSession, TaskContext ctx)
{
    // The same call serves both directions: false takes the chat out of the archive.
    co_await m_frame.guardedPost(chatActionPath(chatId, u"archive"),
                         ChatsAPIBodies::one(QStringLiteral("archived"), archived), expectedSession, ctx);
}

QCoro::Task<void> ChatListAPI::setMarkedUnread(QString chatId, bool unread, Session expectedSession, TaskContext ctx)
{
    co_await m_frame.guardedPost(chatActionPath(chatId, u"unread"), ChatsAPIBodies::one(QStringLiteral("unread"), unread),
                         expectedSession, ctx);
}

QCoro::Task<std::optional<Date>> ChatListAPI::clearChat(QString chatId, Session expectedSession, TaskContext ctx)
{
    // Resolved here because the post and the pin removal after it must use the same session.
    const APIRequestSession session = m_frame.resolve(expectedSession, ctx);
    const JSONValue answer = co_await m_frame.guardedPost(chatActionPath(chatId, u"clear"), std::nullopt, session, ctx);
    // Runs once the post has succeeded, so a failed clear leaves the remembered pins alone. It
    // comes before the answer is read, so the pins go even when the server names no time.
    ChatPinsAPI(m_frame).invalidatePinsAfterClear121(chatId, session, ctx);
    const JSONValue* clearedAt = answer.find(u"clearedAt");
    // A missing "clearedAt", one that is not text and an unreadable date all come back as nullopt.
    // That does not mean the clear failed.
    const std::optional<QString> text = clearedAt ? clearedAt->stringValue() : std::nullopt;
    co_return text ? JSONValue::parseISODate(*text) : std::nullopt;
}

QCoro::Task<void> ChatListAPI::hideChat(QString chatId, Session expectedSession, TaskContext ctx)
{
    // Sent without a body, as the path already says what to do.
    co_await m_frame.guardedPost(chatActionPath(chatId, u"hide"), std::nullopt, expectedSession, ctx);
}

} // namespace qelt
