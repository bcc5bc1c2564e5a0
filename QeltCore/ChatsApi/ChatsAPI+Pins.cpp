/*
 * Sends read marks, pins and unpins messages, sets the flags of a chat and clears or hides it. The
 * list of pins has one cache entry, named by its path: loading, pinning and unpinning refresh it,
 * and clearing the chat removes it. Calls that touch both server and cache settle their session
 * first and use it for both steps. Flag calls are single posts whose answer is dropped.
 */
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/ChatsAPIBodies.h"

#include "Api/APIPath.h"
#include "Chats/SystemAccount066.h"
#include "Support/Error.h"

namespace qelt {

namespace {

// Serves both as the request path and as the name of the cache entry. The readers and writers of
// remembered pins must build it here, or they would miss each other's entry.
QString pinsPath(const QString& chatId)
{
    return APIPath::join({u"chats", chatId, u"pins"});
}

QString chatActionPath(const QString& chatId, QStringView action)
{
    return APIPath::join({u"chats", chatId, action});
}

} // namespace

// MARK: - Read mark

QCoro::Task<void> ChatsAPI::markRead(QString chatId, Session expectedSession, TaskContext ctx)
{
    // Settles the session and leaves the sending to postRead, which callers that already hold a
    // session can use directly.
    const APIRequestSession session = resolve(expectedSession, ctx);
    co_await postRead(std::move(chatId), session, std::move(ctx));
}

QCoro::Task<void> ChatsAPI::postRead(QString chatId, APIRequestSession session, TaskContext ctx)
{
    co_await guardedPost(chatActionPath(chatId, u"read"), std::nullopt, session, ctx);
}

// MARK: - Pinned messages

QCoro::Task<JSONValue> ChatsAPI::pinnedMessages(QString chatId, Session expectedSession, TaskContext ctx)
{
    const APIRequestSession session = resolve(expectedSession, ctx);
    // No remember key is given, so the answer is remembered as a whole and not by its "pins"
    // member.
    co_return co_await sendRemembering(APIRequest(HTTPMethod::Get, pinsPath(chatId)), session, std::nullopt, ctx);
}

std::optional<JSONValue> ChatsAPI::rememberedPins(const QString& chatId, Session expectedSession,
                                                  const TaskContext& ctx)
{
    // Reads the entry that pinnedMessages fills, without a request.
    return remembered(pinsPath(chatId), expectedSession, ctx);
}

void ChatsAPI::rememberPins(const QString& chatId, const JSONValue& pins, Session expectedSession,
                            const TaskContext& ctx)
{
    // Anything but an array is ignored, so a null or an error object cannot replace a good list.
    // An empty array is stored and means no pins.
    if (pins.array())
        rewriteRemembered(pinsPath(chatId), expectedSession, pins, ctx);
}

void ChatsAPI::invalidatePinsAfterClear121(const QString& chatId, const APIRequestSession& session,
                                           const TaskContext& ctx)
{
    // Looks unused but must stay: it is held until the function returns, so the removal happens
    // under it. If it cannot be had, the exception leaves the entry in place.
    const auto lease = leaseFor(session, ctx);
    // Uses the scope of the given session, not the current one, so the entry removed belongs to
    // the account that cleared the chat.
    m_api.cache().removeEntry(APIClient::cacheKey(pinsPath(chatId), {}), session.scope);
}

QCoro::Task<std::optional<JSONValue>> ChatsAPI::pinMessage(QString chatId, QString messageId, qint64 hours,
                                                           Session expectedSession, TaskContext ctx)
{
    const APIRequestSession session = resolve(expectedSession, ctx);
    guard(session, ctx);
    // Without a store the check rests on the remembered chat list and the known policies. It
    // throws before the request is built, so a refused pin sends nothing.
    checkChatPolicy(chatId, nullptr, ctx.binding(session));
    APIRequest request(HTTPMethod::Post, APIPath::join({u"chats", chatId, u"messages", messageId, u"pin"}), {},
                       APIRequest::Body::json(ChatsAPIBodies::one(QStringLiteral("hours"), hours)));
    // Naming the pins entry makes the "pins" list of this answer replace the remembered one, so
    // rememberedPins shows the new state without another GET.
    const JSONValue answer = co_await sendRemembering(std::move(request), session, pinsPath(chatId), ctx);
    const JSONValue* pins = answer.find(u"pins");
    // Nullopt means the answer had no "pins" key, while an empty array means no pins are left.
    // Callers should keep the two apart.
    co_return pins ? std::optional<JSONValue>(*pins) : std::nullopt;
}

QCoro::Task<std::optional<JSONValue>> ChatsAPI::unpinMessage(QString chatId, QString messageId,
                                                             Session expectedSession, TaskContext ctx)
{
    const APIRequestSession session = resolve(expectedSession, ctx);
    guard(session, ctx);
    checkChatPolicy(chatId, nullptr, ctx.binding(session));
    // Same path as pinning; the method alone makes it an unpin, and no body is sent.
    APIRequest request(HTTPMethod::Delete, APIPath::join({u"chats", chatId, u"messages", messageId, u"pin"}));
    // Remembers the shortened list under the same entry that pinning writes.
    const JSONValue answer = co_await sendRemembering(std::move(request), session, pinsPath(chatId), ctx);
    const JSONValue* pins = answer.find(u"pins");
    co_return pins ? std::optional<JSONValue>(*pins) : std::nullopt;
}

// MARK: - Chat flags, clear and hide

QCoro::Task<void> ChatsAPI::setPinned(QString chatId, bool pinned, Session expectedSession, TaskContext ctx)
{
    // Pins the chat itself, unlike pinMessage. The body holds the wanted state, so false undoes it
    // and a repeat changes nothing further in the request.
    co_await guardedPost(chatActionPath(chatId, u"pin"), ChatsAPIBodies::one(QStringLiteral("pinned"), pinned),
                         expectedSession, ctx);
}

QCoro::Task<void> ChatsAPI::setMuted(QString chatId, bool muted, Session expectedSession, TaskContext ctx)
{
    co_await guardedPost(chatActionPath(chatId, u"mute"), ChatsAPIBodies::one(QStringLiteral("muted"), muted),
                         expectedSession, ctx);
}

QCoro::Task<void> ChatsAPI::setArchived(QString chatId, bool archived, Session expectedSession, TaskContext ctx)
{
    co_await guardedPost(chatActionPath(chatId, u"archive"),
                         ChatsAPIBodies::one(QStringLiteral("archived"), archived), expectedSession, ctx);
}

QCoro::Task<void> ChatsAPI::setMarkedUnread(QString chatId, bool unread, Session expectedSession, TaskContext ctx)
{
    co_await guardedPost(chatActionPath(chatId, u"unread"), ChatsAPIBodies::one(QStringLiteral("unread"), unread),
                         expectedSession, ctx);
}

QCoro::Task<std::optional<Date>> ChatsAPI::clearChat(QString chatId, Session expectedSession, TaskContext ctx)
{
    // Fixed once, so the post and the removal of the pins cannot fall to different accounts.
    const APIRequestSession session = resolve(expectedSession, ctx);
    const JSONValue answer = co_await guardedPost(chatActionPath(chatId, u"clear"), std::nullopt, session, ctx);
    // Must follow the post: if the server refuses the clear, the exception skips this line and the
    // pins stay remembered. If this step throws, the caller gets no time although the server has
    // already answered.
    invalidatePinsAfterClear121(chatId, session, ctx);
    const JSONValue* clearedAt = answer.find(u"clearedAt");
    // A missing key and a value that is not text are treated alike, so nullopt says the time is
    // unknown, not that the clear failed.
    const std::optional<QString> text = clearedAt ? clearedAt->stringValue() : std::nullopt;
    co_return text ? JSONValue::parseISODate(*text) : std::nullopt;
}

QCoro::Task<void> ChatsAPI::hideChat(QString chatId, Session expectedSession, TaskContext ctx)
{
    // Leaves the remembered pins alone, unlike clearChat.
    co_await guardedPost(chatActionPath(chatId, u"hide"), std::nullopt, expectedSession, ctx);
}

} // namespace qelt
