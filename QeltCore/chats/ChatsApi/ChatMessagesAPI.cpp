/*
 * Loads message pages, sends, forwards, edits, deletes and reacts to messages, reports read and
 * delivery marks, and removes the local files of accepted messages. Most requests resolve a
 * session once and pass the frame's checkpoint before sending and again before the answer is used.
 * Sending, forwarding, editing, deleting and reacting also wait for the chat policy check first.
 * Forwarding is built on sending and keeps its client id in the shared frame until it succeeds,
 * while the marks go through the frame's guarded post.
 */
#include "ChatsApi/ChatMessagesAPI.h"
#include "ChatsApi/ChatsAPIBodies.h"

#include "Api/APIPath.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatStore.h"
#include "Support/Error.h"

namespace qelt {

namespace {

QString messagesPath(const QString& chatId)
{
    return APIPath::join({u"chats", chatId, u"messages"});
}

QString messagePath(const QString& chatId, const QString& messageId)
{
    return APIPath::join({u"chats", chatId, u"messages", messageId});
}

QString messageActionPath(const QString& chatId, const QString& messageId, QStringView action)
{
    return APIPath::join({u"chats", chatId, u"messages", messageId, action});
}

} // namespace

// MARK: - Message pages

QCoro::Task<std::vector<ChatMessage>> ChatMessagesAPI::messages(QString chatId, std::optional<QString> before,
                                                                std::optional<QString> after, TaskContext ctx)
{
    // The session is fixed here and bound to the request, so both checkpoints and the call speak
    // of the same sign-in.
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    APIRequest request(HTTPMethod::Get, messagesPath(chatId));
    if (before)
        request.query.insert(QStringLiteral("before"), *before);
    if (after)
        request.query.insert(QStringLiteral("after"), *after);
    const APIResponse response = co_await m_frame.api().send(std::move(request), ctx.binding(session));
    m_frame.checkpoint(session, ctx);
    const JSONValue answer = response.json();
    std::vector<ChatMessage> out;
    // Lenient on purpose of display: an answer that is not an array gives an empty page, and items
    // that do not decode are skipped. An empty result therefore does not prove that the chat has
    // no messages.
    if (const JSONArray* items = answer.array())
        for (const JSONValue& item : *items)
            if (auto message = ChatMessage::fromJSON(item, Date::now()))
                out.push_back(std::move(*message));
    co_return out;
}

// MARK: - Sending

QCoro::Task<ChatMessage> ChatMessagesAPI::send(QString chatId, std::optional<QString> text,
                                               std::optional<std::vector<Attachment>> attachments,
                                               std::optional<QString> replyToId, std::optional<QString> forwardedFrom,
                                               std::optional<QString> clientId, TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    co_await m_frame.checkChatPolicy(chatId, ctx.binding(session));

    // Empty text, an empty attachment list and an empty client id are left out of the body. A
    // reply id or a forwarded author is left out only when it is absent, so an empty string there
    // is still sent.
    std::vector<JSONObject::Member> body;
    if (text && !text->isEmpty())
        body.emplace_back(QStringLiteral("text"), *text);
    if (attachments && !attachments->empty()) {
        JSONArray items;
        for (const Attachment& attachment : *attachments)
            items.push_back(attachment.json());
        body.emplace_back(QStringLiteral("attachments"), JSONValue(std::move(items)));
    }
    if (replyToId)
        body.emplace_back(QStringLiteral("replyToId"), *replyToId);
    if (forwardedFrom)
        body.emplace_back(QStringLiteral("forwardedFrom"), *forwardedFrom);
    if (clientId && !clientId->isEmpty())
        body.emplace_back(QStringLiteral("clientId"), *clientId);

    // Taken after the policy check has been awaited and just before the request, so the comparison
    // below covers exactly the time of the exchange.
    const JSONDiskCache::Scope scope = m_frame.api().cache().scope();
    const quint64 generation = m_frame.m_sessionGeneration;
    const JSONValue answer =
        co_await m_frame.exchange(HTTPMethod::Post, messagesPath(chatId), JSONValue(JSONObject(std::move(body))), session, ctx);

    m_frame.checkpoint(session, ctx);
    // The server may already have accepted the message at this point. Cancellation here means that
    // the result is not delivered to this caller, not that nothing was sent.
    if (!(m_frame.api().cache().scope() == scope) || m_frame.m_sessionGeneration != generation || ctx.isCancelled())
        throw CancellationError();
    const auto message = ChatMessage::fromJSON(answer, Date::now());
    // An answer that does not decode is an error although the request itself went through; the
    // answer travels with the error.
    if (!message)
        throw APIError::http(500, answer);
    // Runs before the caller receives the message, and only for a decoded one. Forwarded messages
    // arrive here as well, since they are sent through this method.
    if (m_frame.m_sentObserver)
        m_frame.m_sentObserver(*message);
    co_return *message;
}

// MARK: - Message operations

QCoro::Task<ChatMessage> ChatMessagesAPI::forward(QString targetChatId, ChatMessage source, TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    co_await m_frame.checkChatPolicy(targetChatId, ctx.binding(session));

    // One forward is identified by session, target chat and source message. The same message
    // forwarded to two chats has two keys and so two client ids.
    const QString key = m_frame.sessionKey(session) + QLatin1Char('|') + targetChatId + QLatin1Char('|') + source.id;
    // A forward that failed earlier left its id in the map, and the next try sends the same one
    // again instead of a new one.
    const QString clientId = m_frame.m_forwardIds.contains(key) ? m_frame.m_forwardIds.value(key) : m_frame.makeForwardClientId();
    // Stored before the wait, so a second call for the same key that starts meanwhile finds this
    // id.
    m_frame.m_forwardIds.insert(key, clientId);

    std::optional<std::vector<Attachment>> attachments;
    if (!source.attachments.empty())
        attachments = source.attachments;
    // The first author is kept along a chain: a message by A that B forwarded is forwarded again
    // under A's name, not B's.
    const QString author = source.forwardedFrom ? *source.forwardedFrom : source.senderName;
    // The source's own reply link is not passed on. The bound context makes the send resolve to
    // this session, and the send runs the policy check once more.
    const ChatMessage created =
        co_await send(targetChatId, source.text, attachments, std::nullopt, author, clientId, ctx.binding(session));
    m_frame.checkpoint(session, ctx);
    // Reached only after success; an exception above skips it and keeps the id for a retry. Once
    // it is removed, forwarding the same message again gets a fresh id and counts as a new
    // message.
    m_frame.m_forwardIds.remove(key);
    co_return created;
}

QCoro::Task<void> ChatMessagesAPI::deleteMessage(QString chatId, QString messageId, TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    co_await m_frame.checkChatPolicy(chatId, ctx.binding(session));
    // The content of the answer is not looked at; finishing without an exception is what counts as
    // deleted.
    co_await m_frame.exchange(HTTPMethod::Delete, messagePath(chatId, messageId), std::nullopt, session, ctx);
    m_frame.checkpoint(session, ctx);
}

QCoro::Task<ChatMessage> ChatMessagesAPI::editMessage(QString chatId, QString messageId, QString text,
                                                      TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    co_await m_frame.checkChatPolicy(chatId, ctx.binding(session));
    const JSONValue answer = co_await m_frame.exchange(HTTPMethod::Patch, messagePath(chatId, messageId),
                                               ChatsAPIBodies::one(QStringLiteral("text"), text), session, ctx);
    m_frame.checkpoint(session, ctx);
    const auto message = ChatMessage::fromJSON(answer, Date::now());
    // The answer must be the very message that was edited, in the same chat and not a local one,
    // so a caller can put it in place of the old row.
    if (!message || message->chatId != chatId || message->id != messageId || message->isLocal())
        throw APIError::http(500, answer);
    co_return *message;
}

QCoro::Task<ChatMessage::Reactions> ChatMessagesAPI::react(QString chatId, QString messageId, QString emoji,
                                                           TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    co_await m_frame.checkChatPolicy(chatId, ctx.binding(session));
    const JSONValue answer = co_await m_frame.exchange(HTTPMethod::Post, messageActionPath(chatId, messageId, u"react"),
                                               ChatsAPIBodies::one(QStringLiteral("emoji"), emoji), session, ctx);
    m_frame.checkpoint(session, ctx);
    // Only the reactions are returned, not a whole message; the member is passed as a pointer
    // because the answer may lack it.
    co_return ChatMessage::parseReactions(answer.find(u"reactions"));
}

QCoro::Task<void> ChatMessagesAPI::markListened(QString chatId, QString messageId, TaskContext ctx)
{
    // Sends an empty object as the body, while the read mark is posted with no body at all.
    co_await m_frame.guardedPost(messageActionPath(chatId, messageId, u"listened"), JSONValue(JSONObject()), ctx);
}

QCoro::Task<ChatReadState> ChatMessagesAPI::readState(QString chatId, TaskContext ctx)
{
    // Resolves the session for callers that hold none. It is a statement of its own because the
    // context is moved away in the next one.
    const APIRequestSession session = m_frame.resolve(ctx);
    co_return co_await readState(std::move(chatId), session, std::move(ctx));
}

// For a caller that already holds a session: the request uses that one and does not resolve it
// anew.
QCoro::Task<ChatReadState> ChatMessagesAPI::readState(QString chatId, APIRequestSession session, TaskContext ctx)
{
    m_frame.checkpoint(session, ctx);
    const QString path = APIPath::join({u"chats", chatId, u"read-state"});
    const JSONValue answer = co_await m_frame.exchange(HTTPMethod::Get, path, std::nullopt, session, ctx);
    m_frame.checkpoint(session, ctx);
    co_return ChatReadState::fromJSON(answer);
}

QCoro::Task<void> ChatMessagesAPI::markDelivered(QString chatId, std::optional<QString> messageId, TaskContext ctx)
{
    JSONObject body;
    // A missing and an empty id are treated alike: the body is then {} and names no message.
    if (messageId && !messageId->isEmpty())
        body = JSONObject{{QStringLiteral("messageId"), *messageId}};
    const QString path = APIPath::join({u"chats", chatId, u"delivered"});
    co_await m_frame.guardedPost(path, JSONValue(std::move(body)), ctx);
}

QCoro::Task<MessageInfo> ChatMessagesAPI::messageInfo(QString chatId, QString messageId, TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    const JSONValue answer =
        co_await m_frame.exchange(HTTPMethod::Get, messageActionPath(chatId, messageId, u"info"), std::nullopt, session, ctx);
    m_frame.checkpoint(session, ctx);
    co_return MessageInfo::fromJSON(answer);
}

// MARK: - Read marks

QCoro::Task<void> ChatMessagesAPI::markRead(QString chatId, TaskContext ctx)
{
    // Resolved before the context is moved; the post then binds the context to this session.
    const APIRequestSession session = m_frame.resolve(ctx);
    co_await postRead(std::move(chatId), session, std::move(ctx));
}

QCoro::Task<void> ChatMessagesAPI::postRead(QString chatId, APIRequestSession session, TaskContext ctx)
{
    const QString path = APIPath::join({u"chats", chatId, u"read"});
    co_await m_frame.guardedPost(path, std::nullopt, ctx.binding(session));
}

// MARK: - Accepted-file cleanup

QCoro::Task<void> ChatMessagesAPI::cleanAcceptedFiles(ChatMessage message, ChatStore* store, TaskContext ctx)
{
    if (!store)
        co_return;
    // The session and the store's generation are both taken before the wait for a pending send, so
    // the cleanup belongs to the sign-in that asked for it and not to a later one.
    const APIRequestSession session = m_frame.api().sessionOf(ctx);
    auto reading = store->sessionGeneration();
    const qint64 generation = co_await std::move(reading);
    co_await cleanAcceptedFiles(std::move(message), store, session, generation, std::move(ctx));
}

QCoro::Task<void> ChatMessagesAPI::cleanAcceptedFiles(ChatMessage message, ChatStore* store, APIRequestSession session,
                                                      qint64 expectedGeneration, TaskContext ctx)
{
    // With no store or an ended session there is nothing this call may clean, and it returns
    // quietly instead of throwing.
    if (!store || !m_frame.api().holds(session, ctx))
        co_return;
    // A send of this message still in flight may yet upload these very files: its
    // end decides, whatever it was.
    co_await m_frame.waitForPendingSend(ChatsFrame::pendingSendKey(session, message));
    // Asked again because the wait can be long and the sign-in may end during it.
    if (!m_frame.api().holds(session, ctx))
        co_return;
    // Collected before the message is moved into the store call below. Attachments without a local
    // path have no file to drop.
    QStringList paths;
    for (const Attachment& attachment : message.attachments)
        if (const std::optional<QString> path = attachment.localPath())
            paths << *path;
    // Runs on the database's worker inside its access, with the lease held.
    std::function<void()> removal = [paths, store] {
        for (const QString& path : paths)
            store->outbox().dropOutboxFileNow(path);
    };
    // Failures of the removal step are swallowed, so the caller is not told that files stayed
    // behind. The wait for the pending send is outside this block, and an exception from it would
    // reach the caller.
    try {
        // No file is deleted directly here: the removal is handed over together with the expected
        // generation and the session's commit, and the files go only if it is run there.
        auto removing = store->pendingRows().whenAccepted084(std::move(message), expectedGeneration,
                                                             m_frame.commitFor(session), std::move(removal));
        co_await std::move(removing);
    } catch (...) {
    }
}

} // namespace qelt
