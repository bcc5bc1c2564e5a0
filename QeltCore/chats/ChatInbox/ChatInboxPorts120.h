#pragma once
// What the inbox prefetch needs of the message database, the REST client and the
// clock, as ports: the application adapts the real ones, tests give fakes (among them
// a virtual clock, so that a fetch is raced against its budget without waiting).

#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "ChatList/ChatListPorts.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/PushMessageReaders076.h"
#include "Chats/ChatMessage.h"
#include "Secrets/AuthCommit.h"
#include "Values/Date.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

// The database's claim on one chat's inbox window while it is fetched; every later
// call refuses once the chat's inbox revision or account moved on.
using InboxTicket120 = Inbox120Ticket;

class ChatInboxDatabase120 {
public:
    virtual ~ChatInboxDatabase120() = default;

    // -1 without an account row or on a failed read.
    virtual QCoro::Task<qint64> sessionGeneration() = 0;
    // A completed window without a gap verified at most freshness seconds before now
    // (under the stamp when one is given); false on any failure.
    virtual QCoro::Task<bool> isInboxWindowFresh120(QString chatId, Date now, std::optional<QString> stamp,
                                                    double freshness) = 0;
    // The chat's inbox revision, which moves whenever its stored window has to be fetched
    // again; none without an inbox row or on a failed read.
    virtual QCoro::Task<std::optional<QString>> inboxRevision120(QString chatId) = 0;
    // The chat's newest stored messages, oldest first. Throws database errors.
    virtual QCoro::Task<std::vector<ChatMessage>> loadMessages(QString chatId, int limit) = 0;
    // Returns once every save the open chats queued before the call has been written.
    virtual QCoro::Task<void> flushPendingSaves() = 0;

    // The writes of a fetch: each commits only while the commit holds (and throws its
    // CancellationError otherwise) and throws database errors; none or false when the
    // database refused the ticket.
    virtual QCoro::Task<std::optional<InboxTicket120>> beginInboxWindow120(QString chatId, qint64 generation,
                                                                           QString owner,
                                                                           CapturedAuthCommit084 commit) = 0;
    virtual QCoro::Task<std::optional<InboxTicket120>> saveInboxPage120(std::vector<ChatMessage> page, QString chatId,
                                                                        InboxTicket120 ticket, bool older,
                                                                        CapturedAuthCommit084 commit) = 0;
    virtual QCoro::Task<bool> completeInboxWindow120(QString chatId, InboxTicket120 ticket, bool closed,
                                                     std::optional<QString> stamp, Date verifiedAt,
                                                     CapturedAuthCommit084 commit) = 0;
    // The boundary of the chat's open history gap; none without one or on any error.
    virtual QCoro::Task<std::optional<Date>> gapBoundary(QString chatId) = 0;
    // Stores verified server messages of the chat by id; a floor lowers the chat's gap
    // boundary to it. False when the generation or owner no longer matches; throws the
    // commit's CancellationError and database errors.
    virtual QCoro::Task<bool> savePushTargetPage076(std::vector<ChatMessage> page, QString chatId,
                                                    std::optional<Date> floor, qint64 generation, QString owner,
                                                    CapturedAuthCommit084 commit) = 0;
};

class ChatInboxNetwork120 {
public:
    virtual ~ChatInboxNetwork120() = default;

    virtual APIRequestSession requestSession() const = 0;
    virtual bool isCurrent(const APIRequestSession& session) const = 0;
    // The account's commit authority for the session.
    virtual CapturedAuthCommit084 commitCapture(const APIRequestSession& session) const = 0;
    // A well-formed page of at most 40 distinct messages, oldest first, fetched under
    // the session; CancellationError once the token is cancelled, APIError otherwise.
    virtual QCoro::Task<std::vector<ChatMessage>> pushPage076(QString chatId, std::optional<QString> before,
                                                              APIRequestSession session, CancelToken cancel) = 0;
    // Exactly the asked message, fetched under the session; errors as for pages.
    virtual QCoro::Task<ChatMessage> pushMessage076(QString chatId, QString messageId,
                                                    PushTargetReadiness076 readiness, APIRequestSession session,
                                                    CancelToken cancel) = 0;
};

class ChatInboxClock120 {
public:
    virtual ~ChatInboxClock120() = default;
    // Monotonic seconds.
    virtual double uptime() const = 0;
    virtual Date now() const = 0;
    // Resumes after the seconds; throws CancellationError as soon as the token is cancelled.
    virtual QCoro::Task<void> sleep(double seconds, CancelToken cancel) = 0;
};

class SystemInboxClock120 final : public ChatInboxClock120 {
public:
    SystemInboxClock120() { m_started.start(); }
    double uptime() const override { return double(m_started.nsecsElapsed()) / 1e9; }
    Date now() const override { return Date::now(); }
    QCoro::Task<void> sleep(double seconds, CancelToken cancel) override;

private:
    QElapsedTimer m_started;
};

} // namespace qelt
