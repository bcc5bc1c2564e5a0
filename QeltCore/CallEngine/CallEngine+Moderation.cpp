// Moderation of a conference: the context, the offered actions, carrying one out, and a
// remote mute aimed at the local user.

#include "CallEngine/CallEngine.h"

namespace qelt {

// Offers and carries out muting or removing a participant, and obeys a mute aimed at the local
// user. Everything rests on a context of room, call, user, epoch and session, and capabilities
// count only for that exact context. One request runs at a time under a fresh id; after the wait,
// its result counts only if the context, the target's record and the port are unchanged. A reset
// renews the epoch, so contexts made before and after it differ.
std::optional<CallModerationContext116> CallEngine::makeModerationContext116() const
{
    if (!m_active || !m_admittedOnce || !serverAcked() || !m_ports.socket->isConnected() || !m_roomId)
        return std::nullopt;
    if (!m_serverCallId || m_serverCallId->isEmpty() || !m_myId || m_myId->isEmpty())
        return std::nullopt;
    if (m_ports.app) {
        // The signed-in account must still be the one that joined; a missing identity matches only
        // a missing join account.
        const std::optional<CallIdentity> user = m_ports.app->myIdentity();
        if ((user ? user->id : std::nullopt) != m_joinAccountID)
            return std::nullopt;
    }
    if (!isSessionCurrent116())
        return std::nullopt;
    return CallModerationContext116{*m_roomId, *m_serverCallId, *m_myId, m_moderationEpoch116, m_joinRequestSession116};
}

std::optional<CallModerationContext116> CallEngine::moderationContext116() const
{
    // The hold test is added here and not in makeModerationContext116(), because an incoming mute
    // must be obeyed during a hold too.
    return m_hold.transmissionAllowed() ? makeModerationContext116() : std::nullopt;
}

std::optional<CallModerationCapabilities116> CallEngine::currentModerationCapabilities116() const
{
    if (!m_hold.transmissionAllowed() || !moderationPort116)
        return std::nullopt;
    const std::optional<CallModerationContext116> context = makeModerationContext116();
    if (!context)
        return std::nullopt;
    std::optional<CallModerationCapabilities116> caps = moderationPort116->capabilities(*context);
    if (!caps || caps->context != *context || !caps->canModerate)
        return std::nullopt;
    return caps;
}

QSet<CallModerationAction116> CallEngine::moderationActions116(const QString& userId) const
{
    // A pending request empties the set for every participant, not just for its target.
    if (!m_conference116.latched() || std::optional<QString>(userId) == m_myId || !m_peers.contains(userId)
        || m_moderationRequest116 || !currentModerationCapabilities116())
        return {};
    return {CallModerationAction116::muteMicrophone, CallModerationAction116::removeParticipant};
}

QCoro::Task<bool> CallEngine::moderate116(CallModerationAction116 action, QString target)
{
    const auto keep = shared_from_this();
    const std::optional<CallModerationCapabilities116> caps = currentModerationCapabilities116();
    const std::shared_ptr<CallModerationPort116> port = moderationPort116;
    const std::shared_ptr<PeerConn> record = m_peers.value(target);
    // The lambda captures nothing, so its coroutine does not depend on the temporary lambda
    // object.
    if (!isJoinCurrent(m_joinGen) || !moderationActions116(target).contains(action) || !caps || !port || !record)
        return []() -> QCoro::Task<bool> { co_return false; }();
    const QUuid request = QUuid::createUuid();
    // Set before publishing, so listeners already see the actions withdrawn. From here
    // moderationActions116() is empty, which is why the task checks the capabilities instead.
    m_moderationRequest116 = request;
    publishChange();
    return moderationTask(weak_from_this(), m_joinGen, action, target, *caps, port, record, request);
}

QCoro::Task<bool> CallEngine::moderationTask(Weak weak, quint64 generation, CallModerationAction116 action,
                                             QString target, CallModerationCapabilities116 caps,
                                             std::shared_ptr<CallModerationPort116> port,
                                             std::shared_ptr<PeerConn> record, QUuid request)
{
    std::shared_ptr<CallEngine> self = weak.lock();
    if (!self)
        co_return false;
    // Reads self by reference, so it may run only while self holds the engine.
    auto still = [&] {
        return self->moderationContext116() == std::optional<CallModerationContext116>(caps.context)
               && self->m_peers.value(target) == record && self->moderationPort116 == port;
    };
    // Checked again because publishChange() has run since the first check.
    if (!self->isJoinCurrent(generation) || !still() || self->currentModerationCapabilities116() != caps) {
        self->finishModerationRequest116(request);
        co_return false;
    }
    // The engine is not kept alive during the wait; the port and the record are, by the
    // coroutine's parameters.
    self.reset();
    QCoro::Task<bool> performing = port->perform(action, target, caps);
    const bool confirmed = co_await std::move(performing);
    self = weak.lock();
    if (!self)
        co_return false;
    bool outcome = false;
    // A confirmation alone does not give true: the join, context, record, port and capabilities
    // must all be as they were.
    if (self->isJoinCurrent(generation) && still()) {
        if (confirmed) {
            outcome = self->currentModerationCapabilities116() == caps;
        } else if (port == self->m_moderationWire && self->m_moderationWire->lastFailure) {
            self->m_lastError = self->m_moderationWire->lastFailure;
            self->publishChange();
        }
    }
    self->finishModerationRequest116(request);
    co_return outcome;
}

void CallEngine::finishModerationRequest116(const QUuid& request)
{
    // The id is compared so that a late finish cannot clear a newer request made after a reset.
    if (m_moderationRequest116 == request) {
        m_moderationRequest116.reset();
        publishChange();
    }
}

void CallEngine::applyModerationEvent116(const JSONValue& data)
{
    const std::optional<CallModerationContext116> context = makeModerationContext116();
    if (!context)
        return;
    auto textIs = [&](const char* key, const QString& expected) {
        const JSONValue* value = data.find(QString::fromLatin1(key));
        return value && value->kind() == JSONValue::Kind::String && value->stringValue() == expected;
    };
    const JSONValue* by = data.find(u"by");
    // The event must name this room, this call and the local user, whose id the context carries as
    // moderatorID, and a non-empty sender. A missing or non-string field drops it.
    if (!textIs("room", context->room) || !textIs("callId", context->callId) || !textIs("userId", context->moderatorID)
        || !by || by->kind() != JSONValue::Kind::String || by->stringValue()->isEmpty())
        return;
    // Set first, since sendMediaState() below reads it.
    m_muted = true;
    if (m_hold.onHold())
        m_hold.setMutedBefore(true);
    m_levels.clearLocal();
    applyLocalTrackState();
    sendMediaState();
    publishChange();
}

void CallEngine::resetModeration116(bool clearLatch)
{
    m_moderationEpoch116 = QUuid::createUuid();
    m_moderationRequest116.reset();
    m_conference116.reset(clearLatch);
    if (m_moderationWire) {
        m_moderationWire->snapshot.reset();
        m_moderationWire->resolve(false, std::nullopt, true);
        // Cleared after resolve(), so no failure text of an ended request remains.
        m_moderationWire->lastFailure.reset();
    }
}

} // namespace qelt
