#include "MediaCache/MediaAutoDownloadEngine090.h"

#include "Api/APIClient.h"
#include "Settings/MediaAutoDownloadSettings090.h"

#include <QtCore/QMetaObject>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cmath>

namespace qelt {

using Failure = MediaAutoDownloadFailure090;

// MARK: - The authority

std::optional<MediaAutoDownloadAuthority090> MediaAutoDownloadAuthority090::make(const QString& owner,
                                                                                const APIRequestSession& session,
                                                                                std::shared_ptr<const Access> access)
{
    if (owner.isEmpty() || session.scope.user != owner || !access || !access->isCurrent
        || !access->isCurrent(session))
        return std::nullopt;
    return MediaAutoDownloadAuthority090{owner, session, std::move(access)};
}

std::shared_ptr<const MediaAutoDownloadAuthority090::Access> MediaAutoDownloadAuthority090::accessOf(APIClient& api)
{
    auto access = std::make_shared<Access>();
    APIClient* client = &api;
    access->isCurrent = [client](const APIRequestSession& session) { return client->isCurrent(session); };
    access->accessToken = [client] { return client->broker().loadAccess(); };
    access->whileHeld = [client](const APIRequestSession& session, const std::function<bool()>& operation) {
        std::shared_ptr<AuthCommitLease084> lease;
        try {
            lease = client->commitCapture(session).acquire();
        } catch (...) {
            return false;
        }
        // The lease keeps the identity steady; the scope is checked once more under it.
        return lease && client->whenCurrent(session, operation);
    };
    return access;
}

bool MediaAutoDownloadAuthority090::isCurrent() const
{
    return access && access->isCurrent && access->isCurrent(session);
}

QCoro::Task<std::optional<MediaAutoDownloadRequest090>> MediaAutoDownloadAuthority090::request(QUrl url,
                                                                                               QUrl origin) const
{
    if (!MediaAutoDownloadURL090::trusted(url, origin) || !isCurrent() || !access->accessToken)
        co_return std::nullopt;
    // The copy keeps the checks alive across the read.
    const std::shared_ptr<const Access> held = access;
    const APIRequestSession asked = session;
    std::optional<QString> token;
    try {
        auto reading = held->accessToken();
        token = co_await std::move(reading);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!token || token->isEmpty() || !held->isCurrent(asked))
        co_return std::nullopt;
    co_return MediaAutoDownloadRequest090{url, *token};
}

bool MediaAutoDownloadAuthority090::publishPrepared(const std::function<bool()>& publish) const
{
    if (!access || !access->whileHeld || !publish)
        return false;
    return access->whileHeld(session, publish);
}

// MARK: - The engine

MediaAutoDownloadLimits090 MediaAutoDownloadLimits090::clamped() const
{
    MediaAutoDownloadLimits090 out;
    out.queue = std::clamp(queue, 1, 24);
    out.offeredPerWindow = std::clamp(offeredPerWindow, 1, 96);
    out.bytesPerWindow = std::clamp<qint64>(bytesPerWindow, 1, 104'857'600);
    out.windowSeconds = std::isnan(windowSeconds) ? 3600.0 : std::max(60.0, std::min(windowSeconds, 3600.0));
    return out;
}

MediaAutoDownloadEngine090::MediaAutoDownloadEngine090(MediaAutoDownloadSettings090& settings, QUrl origin,
                                                       Ports ports, Limits limits, Clock clock, Pause pause,
                                                       QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_origin(std::move(origin))
    , m_ports(std::move(ports))
    , m_limits(limits.clamped())
    , m_clock(clock ? std::move(clock) : Clock(&Date::now))
    , m_pause(pause ? std::move(pause) : Pause([](std::chrono::milliseconds delay) { return QCoro::sleepFor(delay); }))
{
    m_windowStart = m_clock();
    m_available = m_limits.bytesPerWindow;
    connect(&m_settings, &MediaAutoDownloadSettings090::policyChanged, this, [this] { invalidate(); });
}

MediaAutoDownloadEngine090::~MediaAutoDownloadEngine090()
{
    for (const Running& running : std::as_const(m_active))
        running.cancel.cancel();
}

void MediaAutoDownloadEngine090::invalidate()
{
    ++m_generation;
    m_queue.clear();
    m_seen.clear();
    // Each job leaves the running set itself when its task ends.
    for (const Running& running : std::as_const(m_active))
        running.cancel.cancel();
}

void MediaAutoDownloadEngine090::setOwner(std::optional<MediaAutoDownloadAuthority090> owner)
{
    if (owner == m_authority)
        return;
    invalidate();
    m_authority = std::move(owner);
    m_revoked.clear();
}

void MediaAutoDownloadEngine090::updateContext(const MediaAutoDownloadContext090& context)
{
    if (context == m_context)
        return;
    invalidate();
    m_context = context;
}

void MediaAutoDownloadEngine090::setExecutionAllowed(bool allowed)
{
    if (allowed == m_executionAllowed)
        return;
    invalidate();
    m_executionAllowed = allowed;
}

void MediaAutoDownloadEngine090::cancelPending()
{
    invalidate();
}

void MediaAutoDownloadEngine090::dropMessage(const QString& messageId, const std::vector<Attachment>& remaining)
{
    QSet<QUrl> kept;
    for (const Attachment& attachment : remaining)
        if (const std::optional<QUrl> url = MediaAutoDownloadURL090::resolve(attachment.url, m_origin))
            kept.insert(*url);
    const auto gone = [&](const QString& message, const QUrl& url) {
        return message == messageId && !kept.contains(url);
    };
    std::erase_if(m_queue, [&](const Job& job) { return gone(job.message, job.url); });
    for (const Running& running : std::as_const(m_active))
        if (gone(running.message, running.url))
            running.cancel.cancel();
}

void MediaAutoDownloadEngine090::revoke(const QString& chatId)
{
    m_revoked.insert(chatId);
    invalidate();
}

void MediaAutoDownloadEngine090::rollWindow()
{
    const qint64 elapsedUs = m_clock().microsecondsSinceEpoch - m_windowStart.microsecondsSinceEpoch;
    // A clock that went backwards rolls nothing until it has caught up.
    if (double(elapsedUs) < m_limits.windowSeconds * 1e6)
        return;
    invalidate();
    ++m_window;
    m_windowStart = m_clock();
    m_available = m_limits.bytesPerWindow;
    m_offered = 0;
}

void MediaAutoDownloadEngine090::enqueue(const std::vector<ChatMessage>& messages,
                                         const APIRequestSession& session)
{
    rollWindow();
    if (!m_authority || m_authority->session != session || !m_authority->isCurrent() || !m_executionAllowed)
        return;

    const qint64 nowUs = m_clock().microsecondsSinceEpoch;
    std::vector<const ChatMessage*> kept;
    const std::size_t looked = std::min<std::size_t>(messages.size(), maxLooked);
    for (std::size_t i = 0; i < looked; ++i) {
        const ChatMessage& message = messages[i];
        const qint64 ageUs = nowUs - message.createdAt.microsecondsSinceEpoch;
        if (message.senderId == m_authority->owner || message.senderId.isEmpty()
            || message.id.startsWith(ChatMessage::localIdPrefix) || message.status != ChatMessage::Status::sent
            || ageUs < -300'000'000LL || ageUs > 86'400'000'000LL)
            continue;
        kept.push_back(&message);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ChatMessage* a, const ChatMessage* b) { return a->createdAt > b->createdAt; });
    if (kept.size() > std::size_t(maxTaken))
        kept.resize(maxTaken);

    const MediaAutoDownloadPolicy090& policy = m_settings.policy();
    for (const ChatMessage* message : kept) {
        if (m_revoked.contains(message->chatId))
            continue;
        const std::size_t attachments = std::min<std::size_t>(message->attachments.size(), maxAttachments);
        for (std::size_t i = 0; i < attachments; ++i) {
            if (int(m_queue.size()) >= m_limits.queue || m_offered >= m_limits.offeredPerWindow)
                break;
            const Attachment& attachment = message->attachments[i];
            // Videos and documents are fetched only when the user asks.
            const std::optional<Kind> kind = fromRawValue<Kind>(attachment.kind);
            if (!kind || (*kind != Kind::photo && *kind != Kind::voice))
                continue;
            if (!m_context.byteLimit(*kind, attachment.size, policy))
                continue;
            const std::optional<QUrl> url = MediaAutoDownloadURL090::resolve(attachment.url, m_origin);
            if (!url)
                continue;
            const QString key = m_authority->owner + QLatin1Char('\n') + url->toString(QUrl::FullyEncoded);
            if (m_seen.contains(key))
                continue;
            m_seen.insert(key);
            ++m_offered;
            m_queue.push_back(
                Job{*url, *kind, attachment.size, message->chatId, message->id, *m_authority, m_generation, {}});
        }
    }
    pump();
}

void MediaAutoDownloadEngine090::pump()
{
    while (m_active.size() < maxRunning && !m_queue.empty()) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        const quint64 id = ++m_nextJob;
        Running running{job.cancel, SharedTask(), job.message, job.url};
        m_active.insert(id, running);
        // Begins on a later turn, holding the engine weakly until then.
        QPointer<MediaAutoDownloadEngine090> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, id, job = std::move(job), done = running.done]() mutable {
                auto body = [](QPointer<MediaAutoDownloadEngine090> self, Job job, quint64 id,
                               SharedTask done) -> QCoro::Task<void> {
                    try {
                        co_await run(self, std::move(job));
                    } catch (...) {
                    }
                    if (self) {
                        self->m_active.remove(id);
                        self->pump();
                    }
                    done.finish();
                };
                body(self, std::move(job), id, done);
            },
            Qt::QueuedConnection);
    }
}

bool MediaAutoDownloadEngine090::isCurrent(const Job& job) const
{
    return m_executionAllowed && job.generation == m_generation && !job.cancel.isCancelled()
           && !m_revoked.contains(job.chat) && m_authority && *m_authority == job.authority
           && job.authority.isCurrent();
}

std::optional<qint64> MediaAutoDownloadEngine090::capFor(const Job& job) const
{
    const std::optional<qint64> limit = m_context.byteLimit(job.kind, job.declared, m_settings.policy());
    if (!limit || m_available < 1)
        return std::nullopt;
    const qint64 cap = std::min(m_available, *limit);
    if (job.declared && cap < *job.declared)
        return std::nullopt;
    return cap;
}

QCoro::Task<void> MediaAutoDownloadEngine090::run(QPointer<MediaAutoDownloadEngine090> self, Job job)
{
    if (!self || !self->isCurrent(job))
        co_return;
    auto asking = self->m_ports.cached(job.url, job.kind);
    const bool cached = co_await std::move(asking);
    if (!self || cached || !self->isCurrent(job))
        co_return;
    // The ports outlive a job that outlives the engine.
    const Ports ports = self->m_ports;

    for (bool firstAttempt = true;; firstAttempt = false) {
        if (!self->capFor(job) || !MediaAutoDownloadURL090::trusted(job.url, self->m_origin))
            co_return;
        auto building = job.authority.request(job.url, self->m_origin);
        const std::optional<MediaAutoDownloadRequest090> request = co_await std::move(building);
        if (!self || !request || !self->isCurrent(job))
            co_return;
        // The budget may have moved during the token read.
        const std::optional<qint64> cap = self->capFor(job);
        if (!cap)
            co_return;
        const quint64 window = self->m_window;
        self->m_available -= *cap;
        auto transferring = ports.transfer(*request, *cap, job.cancel);
        const MediaAutoDownloadTransfer090 outcome = co_await std::move(transferring);
        if (!self) {
            if (outcome.file)
                ports.discard(*outcome.file);
            co_return;
        }
        const qint64 received = std::max<qint64>(0, outcome.bytes);
        self->m_received += received;
        // A rolled window started with its full budget: nothing is given back to it.
        if (window == self->m_window)
            self->m_available += *cap - received;

        if (!outcome.file) {
            // A refusal (403 or 404) stops the chat's media for this owner: its other
            // addresses would be refused the same way.
            if (outcome.failure == Failure::forbidden) {
                if (self->isCurrent(job))
                    self->revoke(job.chat);
                co_return;
            }
            if (!retryable(outcome.failure) || !firstAttempt || !self->isCurrent(job))
                co_return;
            auto waiting = self->m_pause(retryDelay);
            co_await std::move(waiting);
            if (!self || !self->isCurrent(job))
                co_return;
            continue;
        }

        const QString file = *outcome.file;
        if (!self->isCurrent(job) || outcome.bytes <= 0 || outcome.bytes > *cap) {
            ports.discard(file);
            co_return;
        }
        auto preparing = ports.prepare(job.url, job.kind, file);
        const std::optional<MediaAutoDownloadPrepared090> prepared = co_await std::move(preparing);
        if (!prepared) {
            ports.discard(file);
            co_return;
        }
        if (self && self->isCurrent(job)) {
            const std::optional<qint64> limit =
                self->m_context.byteLimit(job.kind, job.declared, self->m_settings.policy());
            if (limit && *limit >= outcome.bytes && job.authority.publishPrepared(prepared->publish)) {
                ++self->m_published;
                if (prepared->afterPublish)
                    prepared->afterPublish();
            }
        }
        if (prepared->discard)
            prepared->discard();
        ports.discard(file);
        co_return;
    }
}

QCoro::Task<void> MediaAutoDownloadEngine090::settle()
{
    QPointer<MediaAutoDownloadEngine090> self(this);
    while (self && !self->m_active.isEmpty()) {
        std::vector<SharedTask> running;
        for (const Running& job : std::as_const(self->m_active))
            running.push_back(job.done);
        for (const SharedTask& task : running)
            co_await task;
    }
}

} // namespace qelt
