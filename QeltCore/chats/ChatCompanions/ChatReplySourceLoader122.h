#pragma once
// Fetches the replied-to messages (reply sources) that the open chat shows but has
// not loaded, and stores them in the message database, from which the reply
// previews are built. It works only for what is on screen: the chat model's demand
// names the identifiers its visible replies and composer need; at most the 32
// smallest of them are wanted and at most 2 fetches run at once. Every fetch is tied
// to a reservation in the database (a ticket) and to a lease, so that nothing
// fetched for a superseded sign-in, a changed database generation or a message no
// longer wanted is written. Main thread; failures are not reported, an identifier
// is tried once while it stays wanted.

#include "ChatCompanions/ChatReplySourcePorts122.h"
#include "ChatsApi/PushMessageReaders076.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class ChatReplySourceLoader122 final : public QObject {
    Q_OBJECT
public:
    static constexpr int wantedLimit = 32;
    static constexpr int jobLimit = 2;

    // 1 to 128 ASCII letters, digits, "_" or "-", not beginning with "local_".
    static bool qualifies(const QString& messageId);

    // The ports must outlive the loader. demand answers the identifiers the chat model
    // wants now (empty once the model is gone); changed tells it sources changed.
    ChatReplySourceLoader122(ChatReplySourceNetwork122& network, ChatReplySourceStore122& store,
                             APIRequestSession session, qint64 generation, QString chatId,
                             std::optional<PushTargetReadiness076> readiness, std::function<QSet<QString>()> demand,
                             std::function<void()> changed, QObject* parent = nullptr);
    // Retires every job; their tasks end by themselves without writing.
    ~ChatReplySourceLoader122() override;

    // Switches loading on or off and selects the wanted identifiers again.
    void updateDemand(bool active);
    // Returns once no job is left, jobs started meanwhile included.
    QCoro::Task<void> settle();

    bool isActive() const { return m_active; }
    // In ascending order.
    const QStringList& wanted() const { return m_wanted; }
    int jobCount() const { return int(m_jobs.size()); }

private:
    struct Job {
        QString messageId;
        std::shared_ptr<ChatReplySourceLease122> lease;
        ReplySourceTicket122 ticket;
        CancelToken cancel;
    };

    bool mayStart() const;
    bool stillWanted(const Job& job) const;
    void retire(const Job& job);
    void startJobs();
    QCoro::Task<void> startJobsPass();
    static QCoro::Task<void> runJob(QPointer<ChatReplySourceLoader122> self, QUuid id, Job job);
    // Retires the jobs whose ticket the database no longer holds as current; then,
    // when asked, tells the model.
    QCoro::Task<void> reviewJobs(bool thenChanged);

    ChatReplySourceNetwork122& m_network;
    ChatReplySourceStore122& m_store;
    const APIRequestSession m_session;
    const qint64 m_generation;
    const QString m_chatId;
    const std::optional<PushTargetReadiness076> m_readiness;
    std::function<QSet<QString>()> m_demand;
    std::function<void()> m_changed;

    bool m_active = false;
    QStringList m_wanted;
    QSet<QString> m_attempted;
    QHash<QUuid, Job> m_jobs;
    std::unique_ptr<ReplySourceWatch122> m_observation;
    // Finished when the last job ends, for settle().
    std::shared_ptr<QPromise<void>> m_idle;
    bool m_starting = false;
    bool m_startAgain = false;
};

} // namespace qelt
