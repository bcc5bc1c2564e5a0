/*
 * Decides when a moderation action may start and whether its result still counts. The hooks
 * describe the call, and from them currentContext() builds the context that ties rights, results
 * and incoming mutes to one room, call, user and epoch. perform() marks a request as running and
 * hands over to run(), which checks the call again, waits on the wire and checks once more,
 * because the call can change in between. reset() renews the epoch, so what was begun earlier no
 * longer matches.
 */
#include "CallEngine/CallModerator116.h"

namespace qelt {

std::shared_ptr<CallModerator116> CallModerator116::create(CallSocketPort& socket, CallClock& clock,
                                                           std::function<APIRequestSession()> requestSession,
                                                           Hooks hooks)
{
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required, as
    // perform() calls shared_from_this().
    return std::shared_ptr<CallModerator116>(
        new CallModerator116(socket, clock, std::move(requestSession), std::move(hooks)));
}

CallModerator116::CallModerator116(CallSocketPort& socket, CallClock& clock,
                                   std::function<APIRequestSession()> requestSession, Hooks hooks)
    : m_hooks(std::move(hooks)),
      m_wire(std::make_shared<CallSocketModeration116>(socket, clock, std::move(requestSession)))
{
}

std::optional<CallModerationContext116> CallModerator116::currentContext() const
{
    const Standing call = m_hooks.standing();
    if (!call.inRoom || !call.room)
        return std::nullopt;
    if (!call.callId || call.callId->isEmpty() || !call.myId || call.myId->isEmpty())
        return std::nullopt;
    if (!call.sameAccount || !call.sessionCurrent)
        return std::nullopt;
    return CallModerationContext116{*call.room, *call.callId, *call.myId, m_epoch, call.session};
}

std::optional<CallModerationContext116> CallModerator116::context() const
{
    return m_hooks.standing().transmissionAllowed ? currentContext() : std::nullopt;
}

std::optional<CallModerationCapabilities116> CallModerator116::capabilities() const
{
    if (!m_hooks.standing().transmissionAllowed)
        return std::nullopt;
    const std::optional<CallModerationContext116> context = currentContext();
    if (!context)
        return std::nullopt;
    std::optional<CallModerationCapabilities116> caps = m_wire->capabilities(*context);
    if (!caps || caps->context != *context || !caps->canModerate)
        return std::nullopt;
    return caps;
}

QSet<CallModerationAction116> CallModerator116::actions(const QString& userId) const
{
    if (!m_hooks.conference() || m_request || !m_hooks.record(userId))
        return {};
    if (std::optional<QString>(userId) == m_hooks.standing().myId || !capabilities())
        return {};
    return {CallModerationAction116::muteMicrophone, CallModerationAction116::removeParticipant};
}

QCoro::Task<bool> CallModerator116::perform(CallModerationAction116 action, QString target)
{
    // Keeps the moderator alive through the hooks below, since asking joinCurrent() may end the
    // call and release its owner's reference.
    const auto keep = shared_from_this();
    const std::optional<CallModerationCapabilities116> caps = capabilities();
    const std::shared_ptr<PeerConn> record = m_hooks.record(target);
    const quint64 generation = m_hooks.generation();
    if (!m_hooks.joinCurrent(generation) || !actions(target).contains(action) || !caps || !record)
        return []() -> QCoro::Task<bool> { co_return false; }();
    const QUuid request = QUuid::createUuid();
    // Set before publish(), so whoever reads the state then finds no actions offered, and a second
    // perform() is refused.
    m_request = request;
    m_hooks.publish();
    return run(weak_from_this(), generation, action, target, *caps, record, request);
}

QCoro::Task<bool> CallModerator116::run(Weak weak, quint64 generation, CallModerationAction116 action, QString target,
                                        CallModerationCapabilities116 caps, std::shared_ptr<PeerConn> record,
                                        QUuid request)
{
    std::shared_ptr<CallModerator116> self = weak.lock();
    if (!self)
        co_return false;
    // Captures self by reference, so after the wait it works on the newly locked pointer; it must
    // not be called while self is empty. Comparing record pointers also notices a participant
    // whose record was replaced under the same id.
    auto still = [&] {
        return self->context() == std::optional<CallModerationContext116>(caps.context)
               && self->m_hooks.record(target) == record;
    };
    // The publish() in perform() ran after its checks and may have changed the call.
    if (!self->m_hooks.joinCurrent(generation) || !still() || self->capabilities() != caps) {
        self->finish(request);
        co_return false;
    }
    const std::shared_ptr<CallSocketModeration116> port = self->m_wire;
    // The strong reference is given up for the wait, so the moderator can be destroyed meanwhile,
    // while port keeps the transport alive for the suspended perform().
    self.reset();
    QCoro::Task<bool> performing = port->perform(action, target, caps);
    const bool confirmed = co_await std::move(performing);
    self = weak.lock();
    if (!self)
        co_return false;
    bool outcome = false;
    if (self->m_hooks.joinCurrent(generation) && still()) {
        if (confirmed) {
            outcome = self->capabilities() == caps;
        } else if (self->m_wire->lastFailure) {
            // A cancellation or a departure leaves lastFailure empty, so those end without a
            // message.
            self->m_hooks.failed(*self->m_wire->lastFailure);
        }
    }
    self->finish(request);
    co_return outcome;
}

void CallModerator116::finish(const QUuid& request)
{
    // After reset() the identifiers differ, so an older run ends without clearing a newer request
    // or publishing.
    if (m_request == request) {
        m_request.reset();
        m_hooks.publish();
    }
}

void CallModerator116::adoptRights(const JSONValue* moderation)
{
    // currentContext() ignores transmissionAllowed: rights that arrive while the call may not send
    // are kept, and capabilities() withholds them until it may.
    m_wire->adoptCapabilities(moderation, currentContext());
}

void CallModerator116::takeResult(const JSONValue& payload)
{
    m_wire->handleResult(payload, currentContext());
}

void CallModerator116::targetLeft(const QString& userId)
{
    m_wire->targetLeft(userId);
}

void CallModerator116::takeMute(const JSONValue& data)
{
    const std::optional<CallModerationContext116> context = currentContext();
    if (!context)
        return;
    auto textIs = [&](const char* key, const QString& expected) {
        const JSONValue* value = data.find(QString::fromLatin1(key));
        return value && value->kind() == JSONValue::Kind::String && value->stringValue() == expected;
    };
    const JSONValue* by = data.find(u"by");
    // The context's moderatorID is this user's own id, so here it is compared with the target of
    // the mute.
    if (!textIs("room", context->room) || !textIs("callId", context->callId) || !textIs("userId", context->moderatorID)
        || !by || by->kind() != JSONValue::Kind::String || by->stringValue()->isEmpty())
        return;
    m_hooks.mutedByModerator();
}

void CallModerator116::reset()
{
    // Renewed first: resolve() below can resume run(), which then sees a different context and
    // reports no failure.
    m_epoch = QUuid::createUuid();
    m_request.reset();
    m_wire->snapshot.reset();
    m_wire->resolve(false, std::nullopt, true);
    // resolve() returns early when nothing is pending, so the failure of an earlier action is
    // cleared separately.
    m_wire->lastFailure.reset();
}

} // namespace qelt
