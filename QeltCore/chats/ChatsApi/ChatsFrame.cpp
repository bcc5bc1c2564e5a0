/*
 * Runs the steps that chat calls share and holds their common state. A guarded call resolves its
 * session once, checks it, awaits the client with that session bound into the context, and checks
 * again or takes a commit lease before the answer is used or stored, because the sign-in may
 * change during the await. Policy checks combine the stored chat row, the remembered chat list and
 * a set of refusing chats that belongs to one cache scope.
 */
#include "ChatsApi/ChatsFrame.h"

#include "Api/APIPath.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatListCache.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "Support/Error.h"

#include <QtCore/QRandomGenerator>
#include <QCoro/QCoroFuture>

#include <algorithm>

namespace qelt {

APIError ChatsFrame::accessDenied()
{
    return APIError::http(403, JSONValue::object({{QStringLiteral("message"), accessDeniedMessage}}));
}

ChatsFrame::ChatsFrame(APIClient& api, UploadProgress& progress, SentMediaHandler sentMedia,
                       ScopedSentMediaHandler084 scopedSentMedia084)
    : m_api(api), m_progress(progress), m_sentMedia(std::move(sentMedia)),
      m_scopedSentMedia084(std::move(scopedSentMedia084))
{
}

// MARK: - Sessions

JSONDiskCache::Scope ChatsFrame::sessionScope() const
{
    return m_api.cache().scope();
}

APIRequestSession ChatsFrame::requestSession() const
{
    return m_api.requestSession();
}

bool ChatsFrame::isCurrent(const APIRequestSession& session) const
{
    return m_api.isCurrent(session);
}

APIRequestSession ChatsFrame::resolve(const TaskContext& ctx) const
{
    return m_api.sessionOf(ctx);
}

void ChatsFrame::checkpoint(const APIRequestSession& session, const TaskContext& ctx) const
{
    m_api.checkpoint(session, ctx);
}

CapturedAuthCommit084 ChatsFrame::commitFor(const APIRequestSession& session) const
{
    return m_api.commitCapture(session);
}

std::shared_ptr<AuthCommitLease084> ChatsFrame::leaseFor(const APIRequestSession& session, const TaskContext& ctx) const
{
    return m_api.commitLease(session, ctx);
}

// User "u7" with generation 3 and revision 2 gives "u7|3|2"; without a user it is "|3|2".
QString ChatsFrame::sessionKey(const APIRequestSession& session)
{
    return session.scope.user.value_or(QString()) + QLatin1Char('|') + QString::number(session.scope.generation)
        + QLatin1Char('|') + QString::number(session.authenticationRevision);
}

QString ChatsFrame::pendingSendKey(const APIRequestSession& session, const ChatMessage& message)
{
    return sessionKey(session) + QLatin1Char('|') + message.senderId + QLatin1Char('|') + message.chatId
        + QLatin1Char('|') + message.id;
}

QString ChatsFrame::makeForwardClientId()
{
    return QStringLiteral("fwd_") + QString::number(Date::now().microsecondsSinceEpoch) + QLatin1Char('_')
        + QString::number(QRandomGenerator::global()->generate());
}

// MARK: - Sync timing sample

void ChatsFrame::recordSync071(qint64 milliseconds, RuntimeSample071::Outcome outcome, std::optional<QString> owner,
                               quint64 ownershipRevision)
{
    const std::shared_ptr<RuntimeSampleRecorder071> runtime = m_api.runtimeHooks071().value();
    if (!runtime)
        return;
    const RuntimeSample071 sample{RuntimeSample071::Kind::sync, milliseconds, outcome};
    recordLater(runtime, sample, std::move(owner), ownershipRevision);
}

// MARK: - Chat policies

void ChatsFrame::alignPolicies()
{
    // Refusals learned under one cache scope must not decide for another. This has to run before
    // the set is read or added to; an entry added first would be wiped by the next alignment.
    const JSONDiskCache::Scope scope = m_api.cache().scope();
    if (!m_policyScope || !(*m_policyScope == scope)) {
        m_refusingChats.clear();
        m_policyScope = scope;
    }
}

namespace {

bool refusesWrites(const ChatSummary& chat)
{
    return chat.readOnly || SystemAccount066::isSystemPeer(chat.peerId);
}

bool refusesWrites(const ChatSummary& chat, const QString& chatId)
{
    return chat.id == chatId && refusesWrites(chat);
}

} // namespace

// Expects alignPolicies to have run. Removal matters as much as insertion: a chat that was
// read-only and comes back writable must stop being refused by the set.
void ChatsFrame::rememberPolicy(const ChatSummary& chat)
{
    // The latest summary of a chat decides, as it replaced the earlier one.
    if (refusesWrites(chat))
        m_refusingChats.insert(chat.id);
    else
        m_refusingChats.remove(chat.id);
}

void ChatsFrame::rememberChatPolicies(const std::vector<ChatSummary>& chats)
{
    alignPolicies();
    for (const ChatSummary& chat : chats)
        rememberPolicy(chat);
}

QCoro::Task<void> ChatsFrame::checkChatPolicy(QString chatId, ChatStore* store, TaskContext ctx)
{
    // The session is bound into the second check too, so both look at the same sign-in. A writable
    // or missing row only passes the question on.
    const APIRequestSession session = resolve(ctx);
    if (store) {
        // The chat's own stored row, not the whole list: only its summary can refuse.
        auto loading = store->chatRows().loadChat(chatId);
        const std::optional<ChatSummary> stored = co_await std::move(loading);
        // The stored list belongs to the sign-in that asked only while it lasts.
        checkpoint(session, ctx);
        if (stored && refusesWrites(*stored, chatId))
            throw accessDenied();
    }
    co_await checkChatPolicy(std::move(chatId), ctx.binding(session));
}

QCoro::Task<void> ChatsFrame::checkChatPolicy(QString chatId, TaskContext ctx)
{
    const APIRequestSession session = resolve(ctx);
    auto reading = ChatListCache(*this).remembered(ctx.binding(session));
    const std::optional<JSONValue> list = co_await std::move(reading);
    if (ctx.isCancelled())
        throw CancellationError();
    checkpoint(session, ctx);
    // Aligned after the await, since the scope may have changed while the list was being read.
    alignPolicies();
    if (list && list->array()) {
        // Only the items of this chat are decoded: a summary takes its id as it stands.
        for (const JSONValue& item : *list->array())
            if (item[u"id"].nonEmptyString() == chatId)
                if (const auto chat = ChatSummary::fromJSON(item); chat && refusesWrites(*chat, chatId))
                    throw accessDenied();
    }
    // Asked even when the remembered list shows the chat as writable or lacks it: either source is
    // enough to refuse.
    if (m_refusingChats.contains(chatId))
        throw accessDenied();
}

// MARK: - Pending sends in flight

QCoro::Task<void> ChatsFrame::waitForPendingSend(QString key)
{
    const auto it = m_pendingTasks.constFind(key);
    if (it == m_pendingTasks.cend())
        co_return;
    // The future is copied out because the hash may change during the wait, which could leave the
    // iterator dangling.
    QFuture<std::shared_ptr<const PendingOutcome>> done = it->done;
    co_await done;
}

// MARK: - Forgetting upload state

void ChatsFrame::forgetUploads()
{
    ++m_sessionGeneration;
    // Taken out of the member before cancelling, so that code run by a cancel finds an empty hash
    // and cannot disturb this loop.
    const QHash<QString, PendingSend> pending = std::exchange(m_pendingTasks, {});
    for (const PendingSend& send : pending)
        send.cancel.cancel();
    m_uploaded.clear();
    m_forwardIds.clear();
}

bool ChatsFrame::forgetUploads(const JSONDiskCache::Scope& expectedScope)
{
    // A scope that has already been replaced leaves everything untouched, so a late call cannot
    // cancel the sends of the next sign-in.
    if (!(expectedScope == m_api.cache().scope()))
        return false;
    forgetUploads();
    return true;
}

// MARK: - Remembered answers

std::optional<JSONValue> ChatsFrame::remembered(const QString& path, const TaskContext& ctx)
{
    const APIRequestSession session = resolve(ctx);
    if (ctx.isCancelled())
        return std::nullopt;
    try {
        // The lease stays in a local until the read has returned; a CancellationError raised
        // meanwhile becomes an empty result.
        const auto lease = leaseFor(session, ctx);
        return m_api.cache().read(APIClient::cacheKey(path, {}), session.scope);
    } catch (const CancellationError&) {
        return std::nullopt;
    }
}

void ChatsFrame::rewriteRemembered(const QString& path, const JSONValue& value,
                                   const TaskContext& ctx)
{
    const APIRequestSession session = resolve(ctx);
    if (ctx.isCancelled())
        return;
    const QString key = APIClient::cacheKey(path, {});
    // The revision goes back with the write, tying the new value to the entry as it was found;
    // without one nothing is rewritten.
    const auto revision = m_api.cache().readRevisioned(key, session.scope);
    if (!revision)
        return;
    try {
        const auto lease = leaseFor(session, ctx);
        m_api.cache().writeRevisioned(value, *revision, commitFor(session), [&ctx] { return ctx.isCancelled(); });
    } catch (const CancellationError&) {
    }
}

QCoro::Task<JSONValue> ChatsFrame::sendRemembering(APIRequest request, std::optional<QString> rememberKey,
                                                   TaskContext ctx)
{
    const APIRequestSession session = resolve(ctx);
    const QString key = rememberKey ? *rememberKey : request.path;
    checkpoint(session, ctx);
    // Read before the request leaves, so that the later write is tied to the cache as it was when
    // sending began. With no revision the request is not sent at all.
    const auto revision = m_api.cache().readRevisioned(APIClient::cacheKey(key, {}), session.scope);
    if (!revision)
        throw CancellationError();
    const APIResponse response = co_await m_api.send(std::move(request), ctx.binding(session));
    const JSONValue answer = response.json();
    std::optional<JSONValue> value = answer;
    // With a key, {"pins": [a, b], "ok": true} stores [a, b] and still returns the whole answer;
    // if "pins" is missing or no array, an empty value goes to the write.
    if (rememberKey) {
        const JSONValue* pins = answer.find(u"pins");
        value = pins && pins->array() ? std::optional<JSONValue>(*pins) : std::nullopt;
    }
    const auto lease = leaseFor(session, ctx);
    // A refused write ends as CancellationError although the server has already answered, so that
    // error does not mean the request had no effect.
    if (!m_api.cache().writeRevisioned(value, *revision, commitFor(session), [&ctx] { return ctx.isCancelled(); }))
        throw CancellationError();
    co_return answer;
}

// MARK: - Shared request steps

QCoro::Task<JSONValue> ChatsFrame::exchange(HTTPMethod method, QString path, std::optional<JSONValue> body,
                                            APIRequestSession session, TaskContext ctx)
{
    APIRequest request(method, std::move(path), {}, body ? APIRequest::Body::json(std::move(*body)) : APIRequest::Body::none());
    const APIResponse response = co_await m_api.send(std::move(request), ctx.binding(session));
    co_return response.json();
}

QCoro::Task<JSONValue> ChatsFrame::guardedPost(QString path, std::optional<JSONValue> body, TaskContext ctx)
{
    const APIRequestSession session = resolve(ctx);
    checkpoint(session, ctx);
    const JSONValue answer = co_await exchange(HTTPMethod::Post, std::move(path), std::move(body), session, ctx);
    // If the sign-in ended during the await, the answer is dropped here with CancellationError,
    // even though the server may have carried out the post.
    checkpoint(session, ctx);
    co_return answer;
}

} // namespace qelt
