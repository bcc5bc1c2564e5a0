#pragma once
// Brings the message database up to date for the chats that pushes point at: the one
// message named (with a readiness value), else the chat's newest pages, at most 3 of
// 40. One chat at a time, on the main thread, at most 32 chats tracked.
//
// Every run belongs to the epoch, owner, request session, account generation and chat
// revision it started under and stops silently at its next check once any of them
// moved on. An edit or a deletion abandons the chat's run (its page could bring back
// an old copy); a new message only asks for one more run after the current one, so a
// busy chat never starves its own run with refetches.

#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatInbox/ChatInboxPorts120.h"
#include "ChatList/ChatListPorts.h"
#include "Chats/ChatMessage.h"
#include "ChatsApi/PushMessageReaders076.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

struct PushTargetTiming076 {
    enum class Stage { routed, local, http, published, targetVerified, finished };
    static constexpr std::array allStages{Stage::routed, Stage::local, Stage::http,
                                          Stage::published, Stage::targetVerified, Stage::finished};

    Stage stage = Stage::routed;
    // Since the run started, on the monotonic clock.
    double milliseconds = 0;
    int count = 0;

    friend bool operator==(const PushTargetTiming076&, const PushTargetTiming076&) = default;
};

QString rawValue(PushTargetTiming076::Stage stage);
std::optional<PushTargetTiming076::Stage> stageFromRawValue(QStringView text);

class PushTargetSyncModel076 final : public QObject, public PushTargetSync076 {
    Q_OBJECT
public:
    static constexpr int maxPages = 3;
    static constexpr int maxChats = 32;
    static constexpr int pageSize = 40;
    static constexpr int localLimit = 60;

    // The ports must outlive the sync; owner answers the signed-in user's id now.
    PushTargetSyncModel076(ChatInboxNetwork120& network, ChatInboxDatabase120& database, ChatInboxClock120& clock,
                           ChatListOwner owner, std::optional<PushTargetReadiness076> readiness = std::nullopt,
                           QObject* parent = nullptr);
    ~PushTargetSyncModel076() override;

    bool receive(const PushTarget076& target, const QString& owner) override;
    // Queues again the tracked chats left retryable or with a history gap.
    void reconnect() override;
    // Abandons the chat's run and queues it again.
    void invalidate(const QString& chatId) override;
    // Queues the chat once more; a running run of it finishes first.
    void messageArrived(const QString& chatId) override;
    void reset() override;
    // Returns once no worker is left.
    QCoro::Task<void> settle();

    const QHash<QString, PushTargetStatus076>& states() const { return m_states; }
    bool isTracked(const QString& chatId) const { return m_targets.count(chatId) > 0; }
    // Stage timings of every run; unset unless a caller sets it.
    std::function<void(const PushTargetTiming076&)> onTiming;

Q_SIGNALS:
    void statesChanged();
    // Messages of the chat a run has just stored.
    void updates(const QString& chatId, const std::vector<qelt::ChatMessage>& messages);
    // The same messages with the session they were fetched for (media auto-download).
    void committedMedia090(const std::vector<qelt::ChatMessage>& messages, const qelt::APIRequestSession& session);

private:
    struct Request {
        PushTarget076 target;
        QString owner;
        APIRequestSession session;
        // Read when the chat's first run begins; every write of the request carries it.
        std::optional<qint64> generation;
    };
    struct Run;
    struct Worker {
        CancelToken cancel;
        std::shared_ptr<QPromise<void>> done;
    };

    bool isEvictable(const QString& chatId) const;
    void queue(const QString& chatId);
    void startWorker();
    void setStatus(const QString& chatId, PushTargetStatus076 status);

    static QCoro::Task<void> drain(QPointer<PushTargetSyncModel076> self, quint64 epoch, CancelToken cancel,
                                   std::shared_ptr<QPromise<void>> done);
    static QCoro::Task<void> run(QPointer<PushTargetSyncModel076> self, QString chatId, Request request,
                                 quint64 epoch, CancelToken cancel);
    static QCoro::Task<bool> fetchSingle(Run& run);
    static QCoro::Task<void> fetchPages(Run& run);
    static QCoro::Task<void> fail(Run& run, std::exception_ptr error);

    ChatInboxNetwork120& m_network;
    ChatInboxDatabase120& m_database;
    ChatInboxClock120& m_clock;
    ChatListOwner m_owner;
    std::optional<PushTargetReadiness076> m_readiness;

    quint64 m_epoch = 0;
    QHash<QString, PushTargetStatus076> m_states;
    std::map<QString, quint64> m_revisions;
    std::map<QString, Request> m_targets;
    QStringList m_pending;
    std::optional<PushTarget076> m_running;
    // Chats that got a new message while their run was going: queued again once it ends.
    QSet<QString> m_again;
    std::optional<Worker> m_worker;
    // The chats refused once while every tracked chat was busy; logged once each.
    QSet<QString> m_refusedLogged;
};

} // namespace qelt
