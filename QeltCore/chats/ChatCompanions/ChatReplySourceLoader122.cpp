#include "ChatCompanions/ChatReplySourceLoader122.h"

#include "Support/Error.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QFuture>
#include <QCoro/QCoroFuture>

#include <algorithm>

namespace qelt {

Q_LOGGING_CATEGORY(lcReplySources, "ru.soluvan.qelt.reply-sources")

bool ChatReplySourceLoader122::qualifies(const QString& messageId)
{
    if (messageId.isEmpty() || messageId.size() > 128 || messageId.startsWith(QLatin1String("local_")))
        return false;
    return std::all_of(messageId.begin(), messageId.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    });
}

ChatReplySourceLoader122::ChatReplySourceLoader122(ChatReplySourceNetwork122& network, ChatReplySourceStore122& store,
                                                   APIRequestSession session, qint64 generation, QString chatId,
                                                   std::optional<PushTargetReadiness076> readiness,
                                                   std::function<QSet<QString>()> demand, std::function<void()> changed,
                                                   QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_store(store)
    , m_session(std::move(session))
    , m_generation(generation)
    , m_chatId(std::move(chatId))
    , m_readiness(std::move(readiness))
    , m_demand(std::move(demand))
    , m_changed(std::move(changed))
{
}

ChatReplySourceLoader122::~ChatReplySourceLoader122()
{
    for (const Job& job : std::as_const(m_jobs))
        retire(job);
    // A settle still waiting ends too.
    if (m_idle)
        m_idle->finish();
}

void ChatReplySourceLoader122::retire(const Job& job)
{
    job.lease->retire();
    job.cancel.cancel();
}

void ChatReplySourceLoader122::updateDemand(bool active)
{
    m_active = active;
    QStringList wanted;
    if (active) {
        const QSet<QString> demanded = m_demand ? m_demand() : QSet<QString>();
        for (const QString& id : demanded) {
            if (qualifies(id))
                wanted << id;
        }
        std::sort(wanted.begin(), wanted.end());
        if (wanted.size() > wantedLimit)
            wanted.erase(wanted.begin() + wantedLimit, wanted.end());
    }
    const QSet<QString> wantedSet(wanted.begin(), wanted.end());
    m_attempted.intersect(wantedSet);
    m_wanted = wanted;

    // Jobs no longer wanted stop now; the ones still wanted go on while the database
    // holds their ticket (looked at asynchronously). A job keeps its place until its
    // task ends.
    for (const Job& job : std::as_const(m_jobs)) {
        if (!wantedSet.contains(job.messageId))
            retire(job);
    }
    if (!m_jobs.isEmpty())
        reviewJobs(false);

    if (!active) {
        m_observation.reset();
        m_attempted.clear();
    } else if (!m_observation) {
        QPointer<ChatReplySourceLoader122> self(this);
        m_observation = m_store.observeReplySources122(m_chatId, [self] {
            if (self && self->m_active)
                self->reviewJobs(true);
        });
    }
    startJobs();
}

QCoro::Task<void> ChatReplySourceLoader122::reviewJobs(bool thenChanged)
{
    QPointer<ChatReplySourceLoader122> self(this);
    const QList<QUuid> ids = m_jobs.keys();
    for (const QUuid& id : ids) {
        if (!self)
            co_return;
        const auto it = m_jobs.constFind(id);
        if (it == m_jobs.constEnd())
            continue;
        const Job job = *it;
        auto checking = m_store.isReplySourceCurrent122(job.ticket);
        const bool current = co_await std::move(checking);
        if (!self)
            co_return;
        if (!current)
            retire(job);
    }
    if (thenChanged && m_active && m_changed)
        m_changed();
}

bool ChatReplySourceLoader122::mayStart() const
{
    return m_active && m_readiness && m_session.scope.user && !m_session.scope.user->isEmpty()
        && m_network.isCurrent(m_session);
}

bool ChatReplySourceLoader122::stillWanted(const Job& job) const
{
    return m_active && job.lease->isLive() && !job.cancel.isCancelled() && m_network.isCurrent(m_session)
        && m_demand && m_demand().contains(job.messageId);
}

void ChatReplySourceLoader122::startJobs()
{
    // One pass at a time: its awaits must not let a second pass start more than
    // the limit or the same identifier twice.
    if (m_starting) {
        m_startAgain = true;
        return;
    }
    startJobsPass();
}

QCoro::Task<void> ChatReplySourceLoader122::startJobsPass()
{
    QPointer<ChatReplySourceLoader122> self(this);
    m_starting = true;
    do {
        m_startAgain = false;
        if (!mayStart())
            break;
        // A pass that would start nothing reads nothing: a chat on screen refreshes the
        // demand with every row that comes.
        if (m_jobs.size() >= jobLimit
            || std::all_of(m_wanted.cbegin(), m_wanted.cend(), [this](const QString& id) { return m_attempted.contains(id); }))
            break;
        auto reading = m_store.sessionGeneration();
        const qint64 generation = co_await std::move(reading);
        if (!self)
            co_return;
        if (generation != m_generation || !mayStart())
            break;
        const QString owner = *m_session.scope.user;
        const QStringList wanted = m_wanted;
        for (const QString& id : wanted) {
            if (m_jobs.size() >= jobLimit)
                break;
            if (m_attempted.contains(id) || !m_wanted.contains(id) || !m_demand || !m_demand().contains(id))
                continue;
            // Tried once while it stays wanted, whatever comes of it.
            m_attempted.insert(id);

            auto lookingUp = m_store.animationMessage121(m_chatId, id, owner, m_generation);
            const std::optional<AnimationMessage121> stored = co_await std::move(lookingUp);
            if (!self)
                co_return;
            if (!mayStart())
                break;
            if (stored && !stored->hidden && (!stored->clearedAt || stored->message.createdAt > *stored->clearedAt))
                continue; // the database already shows it

            auto lease = std::make_shared<ChatReplySourceLease122>();
            std::optional<ReplySourceTicket122> ticket;
            try {
                auto reserving = m_store.reserveReplySource122(
                    m_chatId, id, m_session, m_generation,
                    replySourceCommit122(lease, m_network.commitCapture(m_session)));
                ticket = co_await std::move(reserving);
            } catch (const std::exception& e) {
                if (!self)
                    co_return;
                qCDebug(lcReplySources) << "reserving a reply source failed:" << e.what();
            }
            if (!self)
                co_return;
            if (!mayStart())
                break;
            if (!ticket || !m_wanted.contains(id))
                continue;

            const QUuid jobId = QUuid::createUuid();
            Job job{id, lease, *ticket, CancelToken()};
            m_jobs.insert(jobId, job);
            runJob(self, jobId, std::move(job));
            if (!self)
                co_return;
        }
    } while (self && m_startAgain);
    if (self)
        m_starting = false;
}

QCoro::Task<void> ChatReplySourceLoader122::runJob(QPointer<ChatReplySourceLoader122> self, QUuid id, Job job)
{
    ChatReplySourceNetwork122& network = self->m_network;
    ChatReplySourceStore122& store = self->m_store;
    const QString chatId = self->m_chatId;
    const APIRequestSession session = self->m_session;
    try {
        auto fetching = network.fetchMessage122(chatId, job.messageId, session, job.lease, job.cancel);
        const JSONValue json = co_await std::move(fetching);
        const std::optional<ChatMessage> message = ChatMessage::fromJSON(json, Date::now());
        if (!message) {
            // Taken as the server's failure (502): the job ends.
            qCDebug(lcReplySources) << "a reply source answer is no message";
        } else if (self && self->stillWanted(job)) {
            auto checking = store.isReplySourceCurrent122(job.ticket);
            const bool current = co_await std::move(checking);
            if (self && current && self->stillWanted(job)) {
                auto writing = store.storeReplySource122(*message, job.ticket,
                                                         replySourceCommit122(job.lease, network.commitCapture(session)));
                const bool written = co_await std::move(writing);
                if (written && self && self->stillWanted(job)) {
                    auto confirming = store.isReplySourceCurrent122(job.ticket);
                    const bool stillCurrent = co_await std::move(confirming);
                    if (stillCurrent && self && self->stillWanted(job) && self->m_changed)
                        self->m_changed();
                }
            }
        }
    } catch (const std::exception& e) {
        // Not reported: the identifier stays attempted while it is wanted.
        qCDebug(lcReplySources) << "a reply source job ended early:" << e.what();
    }
    if (!self)
        co_return;
    self->m_jobs.remove(id);
    self->startJobs();
    if (self && self->m_jobs.isEmpty() && self->m_idle) {
        const std::shared_ptr<QPromise<void>> idle = std::exchange(self->m_idle, nullptr);
        idle->finish();
    }
}

QCoro::Task<void> ChatReplySourceLoader122::settle()
{
    QPointer<ChatReplySourceLoader122> self(this);
    while (self && !self->m_jobs.isEmpty()) {
        if (!m_idle) {
            m_idle = std::make_shared<QPromise<void>>();
            m_idle->start();
        }
        QFuture<void> idle = m_idle->future();
        co_await idle;
    }
}

} // namespace qelt
