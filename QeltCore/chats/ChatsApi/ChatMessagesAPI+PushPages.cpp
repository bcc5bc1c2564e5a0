/*
 * Fetches a page of a chat's messages, or one message by its id, and refuses the whole answer when
 * any part of it is doubtful. Both methods check the ids first, then resolve the session and note
 * the frame's session generation. After the request they compare both again before decoding with
 * the readers the frame holds. Unusable ids and answers end as a 502 error, a changed sign-in as
 * cancellation.
 */
#include "ChatsApi/ChatMessagesAPI.h"

#include "Api/APIPath.h"
#include "Push/PushIdentifier.h"
#include "Support/Error.h"

#include <QtCore/QSet>

namespace qelt {

namespace {

APIError malformed()
{
    return APIError::http(502, JSONValue());
}

} // namespace

QCoro::Task<std::vector<ChatMessage>> ChatMessagesAPI::pushPage076(QString chatId, std::optional<QString> before,
                                                                   std::optional<JSONDiskCache::Scope> expectedScope,
                                                                   TaskContext ctx)
{
    if (!isPushIdentifier(chatId))
        throw malformed();
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    // Noted before the wait, so a change of generation during the request is noticed even when the
    // scope still compares equal.
    const quint64 generation = m_frame.m_sessionGeneration;
    // A caller that names a scope is refused before anything is sent if the resolved session has
    // another one; without it the resolved session is accepted.
    if (expectedScope && !(*expectedScope == session.scope))
        throw CancellationError();

    APIRequest request(HTTPMethod::Get, APIPath::join({u"chats", chatId, u"messages"}));
    if (before)
        request.query.insert(QStringLiteral("before"), *before);
    const APIResponse response = co_await m_frame.api().send(std::move(request), ctx.binding(session));
    const JSONValue answer = response.json();
    m_frame.checkpoint(session, ctx);
    if (!(m_frame.api().cache().scope() == session.scope) || m_frame.m_sessionGeneration != generation || ctx.isCancelled())
        throw CancellationError();

    const JSONArray* items = answer.array();
    // 40 items pass and 41 are refused outright, not cut down. An empty array gives an empty page.
    if (!items || items->size() > 40)
        throw malformed();
    std::vector<ChatMessage> page;
    QSet<QString> ids;
    for (const JSONValue& item : *items) {
        std::optional<ChatMessage> message =
            m_frame.m_pushReaders076 ? m_frame.m_pushReaders076->decodedCore(item, chatId) : std::nullopt;
        // Times may repeat but not go back: 10, 20, 20 passes, while 10, 20, 15 throws at the
        // third item. A repeated id throws too. Without readers no item decodes, so only an empty
        // page can succeed.
        if (!message || ids.contains(message->id) || (!page.empty() && message->createdAt < page.back().createdAt))
            throw malformed();
        ids.insert(message->id);
        page.push_back(std::move(*message));
    }
    co_return page;
}

QCoro::Task<ChatMessage> ChatMessagesAPI::pushMessage076(QString chatId, QString messageId, PushTargetReadiness076,
                                                         std::optional<JSONDiskCache::Scope> expectedScope,
                                                         TaskContext ctx)
{
    // Both ids are checked before they become path segments, and before the session is looked at.
    if (!isPushIdentifier(chatId) || !isPushIdentifier(messageId))
        throw malformed();
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    const quint64 generation = m_frame.m_sessionGeneration;
    if ((expectedScope && !(*expectedScope == session.scope)) || ctx.isCancelled())
        throw CancellationError();

    const QString path = APIPath::join({u"chats", chatId, u"messages", messageId});
    APIRequest request(HTTPMethod::Get, path);
    const APIResponse response = co_await m_frame.api().send(std::move(request), ctx.binding(session));
    const JSONValue answer = response.json();
    m_frame.checkpoint(session, ctx);
    if (!(m_frame.api().cache().scope() == session.scope) || m_frame.m_sessionGeneration != generation || ctx.isCancelled())
        throw CancellationError();

    // The reader is given both requested ids along with the answer. No reader and no decoded
    // message end in the same error.
    std::optional<ChatMessage> message =
        m_frame.m_pushReaders076 ? m_frame.m_pushReaders076->decoded(answer, chatId, messageId) : std::nullopt;
    if (!message)
        throw malformed();
    co_return *message;
}

} // namespace qelt
