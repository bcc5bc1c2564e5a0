/*
 * Reads, pins and unpins messages through the shared frame, with one remembered pin list per chat.
 * Everything that touches that list derives its key from the same pins path, so a change to the
 * path has to reach the reads, the writes and the invalidation together. Both writes take the
 * session first, then pass the checkpoint and the chat policy check, and only then send.
 */
#include "ChatsApi/ChatPinsAPI.h"
#include "ChatsApi/ChatsAPIBodies.h"

#include "Api/APIPath.h"
#include "Chats/SystemAccount066.h"
#include "Support/Error.h"

namespace qelt {

namespace {

QString pinsPath(const QString& chatId)
{
    return APIPath::join({u"chats", chatId, u"pins"});
}

} // namespace

// MARK: - Pinned messages

QCoro::Task<JSONValue> ChatPinsAPI::pinnedMessages(QString chatId, TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    co_return co_await m_frame.sendRemembering(APIRequest(HTTPMethod::Get, pinsPath(chatId)), std::nullopt,
                                               ctx.binding(session));
}

std::optional<JSONValue> ChatPinsAPI::rememberedPins(const QString& chatId, const TaskContext& ctx)
{
    return m_frame.remembered(pinsPath(chatId), ctx);
}

void ChatPinsAPI::rememberPins(const QString& chatId, const JSONValue& pins, const TaskContext& ctx)
{
    // A value that is not an array is ignored, so the entry stays as it was.
    if (pins.array())
        m_frame.rewriteRemembered(pinsPath(chatId), pins, ctx);
}

void ChatPinsAPI::invalidatePinsAfterClear121(const QString& chatId, const APIRequestSession& session,
                                              const TaskContext& ctx)
{
    // Held by name until the function returns, so the entry is removed while the lease lasts; a
    // temporary would end before the removal.
    const auto lease = m_frame.leaseFor(session, ctx);
    m_frame.api().cache().removeEntry(APIClient::cacheKey(pinsPath(chatId), {}), session.scope);
}

QCoro::Task<std::optional<JSONValue>> ChatPinsAPI::pinMessage(QString chatId, QString messageId, qint64 hours,
                                                              TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    co_await m_frame.checkChatPolicy(chatId, ctx.binding(session));
    APIRequest request(HTTPMethod::Post, APIPath::join({u"chats", chatId, u"messages", messageId, u"pin"}), {},
                       APIRequest::Body::json(ChatsAPIBodies::one(QStringLiteral("hours"), hours)));
    // The request goes to the message's own pin path, so the chat's pins path is passed separately
    // as the one to remember under.
    const JSONValue answer = co_await m_frame.sendRemembering(std::move(request), pinsPath(chatId),
                                                              ctx.binding(session));
    // The pointer leads into the local answer, so the value is copied out. No "pins" key gives
    // nullopt, which callers can tell from an empty list.
    const JSONValue* pins = answer.find(u"pins");
    co_return pins ? std::optional<JSONValue>(*pins) : std::nullopt;
}

QCoro::Task<std::optional<JSONValue>> ChatPinsAPI::unpinMessage(QString chatId, QString messageId,
                                                                TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    co_await m_frame.checkChatPolicy(chatId, ctx.binding(session));
    APIRequest request(HTTPMethod::Delete, APIPath::join({u"chats", chatId, u"messages", messageId, u"pin"}));
    const JSONValue answer = co_await m_frame.sendRemembering(std::move(request), pinsPath(chatId),
                                                              ctx.binding(session));
    const JSONValue* pins = answer.find(u"pins");
    co_return pins ? std::optional<JSONValue>(*pins) : std::nullopt;
}

} // namespace qelt
