/*
 * Forwards calls on two ports to the message store, the persistence queue, the API client and the
 * chats API. The coroutines share one pattern: arguments arrive by value and are passed to the
 * inner call, whose task sits in a local until it is awaited. Nothing is caught or retried here,
 * so an exception from an inner task reaches whoever awaits the adapter. No state is kept between
 * calls: tickets, sessions and commits travel through the arguments, and the caller has to keep
 * the order of begin, save pages, complete.
 */
#include "ChatInbox/ChatInboxAdapters120.h"
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatMessageRows.h"

#include "Api/APIClient.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatsApi/ChatsAPI.h"

namespace qelt {

QCoro::Task<qint64> ChatStoreInboxDatabase120::sessionGeneration()
{
    // m_store is read before the first suspension and nothing of this object is touched after the
    // await. QCoro tasks start at once, so the inner read is already under way when the await is
    // reached.
    auto reading = m_store.sessionGeneration();
    co_return co_await std::move(reading);
}

QCoro::Task<bool> ChatStoreInboxDatabase120::isInboxWindowFresh120(QString chatId, Date now,
                                                                   std::optional<QString> stamp, double freshness)
{
    auto asking = m_store.inbox().isInboxWindowFresh120(std::move(chatId), now, std::move(stamp), freshness);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QString>> ChatStoreInboxDatabase120::inboxRevision120(QString chatId)
{
    auto reading = m_store.inbox().inboxRevision120(std::move(chatId));
    co_return co_await std::move(reading);
}

QCoro::Task<std::vector<ChatMessage>> ChatStoreInboxDatabase120::loadMessages(QString chatId, int limit)
{
    // Reads through messageRows() rather than inbox(), so neither a ticket nor a commit takes
    // part.
    auto loading = m_store.messageRows().loadMessages(std::move(chatId), limit);
    co_return co_await std::move(loading);
}

QCoro::Task<void> ChatStoreInboxDatabase120::flushPendingSaves()
{
    // The one database call served by m_persist instead of m_store, which is why this adapter
    // holds two references.
    auto flushing = m_persist.flush();
    co_await std::move(flushing);
}

QCoro::Task<std::optional<InboxTicket120>> ChatStoreInboxDatabase120::beginInboxWindow120(QString chatId,
                                                                                          qint64 generation,
                                                                                          QString owner,
                                                                                          CapturedAuthCommit084 commit)
{
    // An empty result means a refused ticket and is handed on unchanged; an error arrives as an
    // exception instead, so callers must handle both.
    auto beginning = m_store.inbox().beginInboxWindow120(std::move(chatId), generation, std::move(owner), std::move(commit));
    co_return co_await std::move(beginning);
}

QCoro::Task<std::optional<InboxTicket120>> ChatStoreInboxDatabase120::saveInboxPage120(std::vector<ChatMessage> page,
                                                                                       QString chatId,
                                                                                       InboxTicket120 ticket,
                                                                                       bool older,
                                                                                       CapturedAuthCommit084 commit)
{
    // The ticket is given away and its successor comes back; the next write has to use that one.
    // The job passes older as false for page index 0 and as true for later pages.
    auto saving = m_store.inbox().saveInboxPage120(std::move(page), std::move(chatId), std::move(ticket), older,
                                           std::move(commit));
    co_return co_await std::move(saving);
}

QCoro::Task<bool> ChatStoreInboxDatabase120::completeInboxWindow120(QString chatId, InboxTicket120 ticket, bool closed,
                                                                    std::optional<QString> stamp, Date verifiedAt,
                                                                    CapturedAuthCommit084 commit)
{
    // closed carries the job's verdict: false when a short page or the page limit ended its loop
    // before the boundary was reached. The call is made in either case.
    auto completing = m_store.inbox().completeInboxWindow120(std::move(chatId), std::move(ticket), closed, std::move(stamp),
                                                     verifiedAt, std::move(commit));
    co_return co_await std::move(completing);
}

QCoro::Task<std::optional<Date>> ChatStoreInboxDatabase120::gapBoundary(QString chatId)
{
    // The gap is kept on the history side of the store, so no inbox ticket is needed to read it.
    auto reading = m_store.history().historyBoundary(std::move(chatId));
    co_return co_await std::move(reading);
}

QCoro::Task<bool> ChatStoreInboxDatabase120::savePushTargetPage076(std::vector<ChatMessage> page, QString chatId,
                                                                  std::optional<Date> floor, qint64 generation,
                                                                  QString owner, CapturedAuthCommit084 commit)
{
    // Also goes through history(), with the generation and owner passed directly where the window
    // writes carry a ticket.
    auto saving = m_store.history().savePushTargetPage076(std::move(page), std::move(chatId), floor, generation,
                                                std::move(owner), std::move(commit));
    co_return co_await std::move(saving);
}

APIRequestSession APIClientInboxNetwork120::requestSession() const
{
    return m_client.requestSession();
}

bool APIClientInboxNetwork120::isCurrent(const APIRequestSession& session) const
{
    // A plain call, not a coroutine: the caller gets its answer without suspending and can act on
    // it before its next await.
    return m_client.isCurrent(session);
}

CapturedAuthCommit084 APIClientInboxNetwork120::commitCapture(const APIRequestSession& session) const
{
    return m_client.commitCapture(session);
}

QCoro::Task<std::vector<ChatMessage>> APIClientInboxNetwork120::pushPage076(QString chatId,
                                                                            std::optional<QString> before,
                                                                            APIRequestSession session,
                                                                            CancelToken cancel)
{
    // The session is copied into the TaskContext, not moved: session.scope is read in the same
    // argument list, whose evaluation order is unspecified, so a move could empty the scope first.
    auto fetching = m_chats.messages.pushPage076(std::move(chatId), std::move(before), session.scope,
                                                 TaskContext(session, std::move(cancel)));
    co_return co_await std::move(fetching);
}

QCoro::Task<ChatMessage> APIClientInboxNetwork120::pushMessage076(QString chatId, QString messageId,
                                                                  PushTargetReadiness076 readiness,
                                                                  APIRequestSession session, CancelToken cancel)
{
    // As for pages, the session must stay intact here because its scope is a separate argument;
    // the other arguments are used once and can be moved.
    auto fetching = m_chats.messages.pushMessage076(std::move(chatId), std::move(messageId), std::move(readiness),
                                                    session.scope, TaskContext(session, std::move(cancel)));
    co_return co_await std::move(fetching);
}

} // namespace qelt
