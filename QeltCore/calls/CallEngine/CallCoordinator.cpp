/*
 * Runs this user's calls on a current engine and, at times, a held one, and moves between them as
 * a second call rings, is answered, merged or ended. Socket events enter through handleSocketEvent
 * and engine changes through engineChanged; a second ringing call becomes m_invitation. Answering,
 * merging and switching run as coroutines that remember m_generation and stop after a wait once it
 * has moved on or m_closing is set. Waits that an outside event can end share one slot,
 * m_completion. finishTransition closes a transition and picks what comes next, the held call
 * before the invitation.
 */
#include "CallEngine/CallCoordinator.h"

#include "CallEngine/IncomingCallGate.h"
#include "CallModel/CallServerEvent.h"
#include "CallModel/CallSignal.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace qelt {

// Construction takes two steps because spawnEngine and adopt call weak_from_this, which yields
// nothing until a shared_ptr owns the object.
std::shared_ptr<CallCoordinator> CallCoordinator::create(Ports ports)
{
    std::shared_ptr<CallCoordinator> coordinator(new CallCoordinator(std::move(ports)));
    coordinator->m_current = coordinator->spawnEngine();
    coordinator->adopt(coordinator->m_current);
    Weak weak = coordinator;
    // The handler holds a weak pointer, so the subscription does not keep the coordinator alive;
    // an event that arrives after its end finds no self and is dropped.
    coordinator->m_ports.socket->subscribeCallEvents(&coordinator->m_socketContext,
                                                     [weak](const SocketEvent& event, const CallEvent& call) {
                                                         if (const auto self = weak.lock())
                                                             self->handleSocketEvent(event, call);
                                                     });
    return coordinator;
}

CallCoordinator::CallCoordinator(Ports ports) : m_ports(std::move(ports))
{
    // One platform object serves all engines of this coordinator; spawnEngine asks it for a
    // separate box per engine.
    m_platform = CallSessionPlatform::create(m_ports.audio, m_ports.sound, m_ports.voip);
}

CallCoordinator::~CallCoordinator() = default;

// Builds an engine whose audio, sound and voip ports are one box from the shared platform, while
// its other ports are the coordinator's own. The new engine is observed but not yet current: adopt
// does that.
std::shared_ptr<CallEngine> CallCoordinator::spawnEngine()
{
    const std::shared_ptr<CallSessionPorts> box = m_platform->makeBox();
    Ports ports = m_ports;
    ports.audio = box;
    ports.sound = box;
    ports.voip = box;
    std::shared_ptr<CallEngine> engine = CallEngine::create(std::move(ports));
    engine->requiresRoomForMedia = true;
    // The engine's callbacks hold the coordinator weakly, since the coordinator owns the engine
    // and a strong pointer back would keep both alive for good.
    Weak weak = weak_from_this();
    engine->onWaitingAnswer = [weak]() {
        const auto self = weak.lock();
        return self ? self->answerCurrentWaiting() : SharedTask::finished();
    };
    // The box id is filed under the engine's raw address. forget must remove it before that
    // address can belong to another engine.
    m_identities.insert(engine.get(), box->id());
    // This object is the context of the connection below, so destroying it cuts the signal.
    // m_observations owns it, and removing the entry in forget is all that is needed to stop
    // listening.
    auto observation = std::make_shared<QObject>();
    // A strong pointer captured in the engine's own connection would keep the engine alive as long
    // as the observation exists.
    std::weak_ptr<CallEngine> weakEngine = engine;
    QObject::connect(engine.get(), &CallEngine::changed, observation.get(), [weak, weakEngine] {
        const auto self = weak.lock();
        const auto engine = weakEngine.lock();
        if (self && engine)
            self->engineChanged(engine);
    });
    m_observations.insert(engine.get(), std::move(observation));
    return engine;
}

// Makes an engine the current one: it takes waiting calls from now on, becomes the platform's
// foreground if owns() agrees, and its room, if it has one, is reported as active. The previous
// engine is not touched, so callers park, hold or forget it themselves.
void CallCoordinator::adopt(const std::shared_ptr<CallEngine>& engine)
{
    // A holdTask still queued for the previous engine finds a newer request number and does
    // nothing.
    ++m_holdRequestGeneration;
    m_current = engine;
    engine->acceptsWaitingEvents = true;
    if (owns(engine)) {
        m_platform->sound().stopTones();
        m_platform->foreground = m_identities.value(engine.get());
    }
    // A fresh engine has no room yet, so this step applies to an engine brought back, such as a
    // held call in resumeHeld or switchTask.
    if (const std::optional<QString> room = engine->roomId()) {
        Weak weak = weak_from_this();
        std::weak_ptr<CallEngine> weakEngine = engine;
        // The detached task may start after another change of calls; with the generation and the
        // engine both compared, an outdated room is not made active.
        const quint64 generation = m_generation;
        startDetached([weak, weakEngine, generation, room = *room]() -> QCoro::Task<void> {
            const auto self = weak.lock();
            const auto engine = weakEngine.lock();
            if (!self || !engine || !engine->active() || self->m_closing || self->m_generation != generation
                || self->m_current != engine)
                co_return;
            const std::shared_ptr<VoIPPort> voip = self->m_ports.voip;
            co_await voip->setActiveRoom(room);
        });
    }
}

// Drops the coordinator's records of an engine: its observation, its platform port and its
// identity. Calling it twice is harmless, because the second call finds no entries. The engine
// itself lives on while someone holds it.
void CallCoordinator::forget(const std::shared_ptr<CallEngine>& engine)
{
    m_observations.remove(engine.get());
    if (const auto it = m_identities.constFind(engine.get()); it != m_identities.cend()) {
        m_platform->ports.remove(*it);
        m_identities.erase(it);
    }
}

// Reacts to any change of any observed engine, current or held. It may start a whole new
// transition at its end, so the code before that point brings the invitation, the held engine and
// the pending wait up to date first.
void CallCoordinator::engineChanged(const std::shared_ptr<CallEngine>& engine)
{
    // The calls below can lead listeners to release the coordinator; this reference keeps it alive
    // until the method returns.
    const auto keep = shared_from_this();
    // An engine whose session is no longer current ends all calls. m_closing is tested first
    // because leaveAll changes engines, and their signals would otherwise start it again.
    if (!m_closing && !engine->isSessionCurrent116()) {
        leaveAll();
        return;
    }
    // An active current engine with a waiting call offers it. When the engine that reported the
    // invitation no longer has a waiting call, the invitation goes too, unless it has already been
    // promoted to m_incomingCall and lives on without the engine.
    if (engine->active()) {
        if (engine->waitingCall() && engine == m_current) {
            offerInvitation(*engine->waitingCall(), engine);
        } else if (!engine->waitingCall() && m_invitation && m_invitation->engine == engine.get() && !m_incomingCall) {
            dropInvitation(m_invitation->call.roomId, m_invitation->call.callId, false);
        }
    } else {
        // While this user's call moves into another room, the parked call's errors stay.
        if (engine == m_current && !m_callerMerge) {
            // A selected invitation is in the middle of being answered; its error text and its
            // promotion are left to the transition that selected it.
            if (!m_selectedInvitation) {
                m_waitingError.reset();
                m_waitingErrorKey.reset();
                if (m_invitation && !m_closing)
                    promoteInvitation();
            }
        }
        // The held call ended by itself. The slot is emptied before forget, so nothing below tries
        // to switch to it.
        if (engine == m_heldEngine) {
            m_heldEngine.reset();
            forget(engine);
        }
    }
    // The call a transition waits on is over: its admission wait or merge request fails now.
    if (m_waitingTransition && !m_current->active())
        finishCompletion(false, std::nullopt, std::nullopt);
    // The current call may be told of a waiting call in the very room that is on hold. That is no
    // new call, so its waiting entry is cleared.
    if (m_current->waitingCall() && m_heldEngine && m_heldEngine->roomId() == m_current->waitingCall()->roomId)
        m_current->setWaitingCall(std::nullopt);
    // Published before the held call is brought back, so listeners see the ended call first;
    // switchHeldCall publishes again when its transition begins.
    publish();
    if (!m_closing && !m_waitingTransition && !m_current->active() && m_heldEngine && m_heldEngine->active())
        switchHeldCall();
}

// Sorts socket events into invitation, merge and connection handling. Kinds that are not listed
// here are ignored by the coordinator.
void CallCoordinator::handleSocketEvent(const SocketEvent& event, const CallEvent& call)
{
    const auto keep = shared_from_this();
    // Read only by the kinds below that need it: a call's own traffic passes here with its
    // payload never made into a value.
    const auto data = [&event]() -> const JSONValue& { return event.data; };
    switch (call.kind) {
    case CallEvent::Kind::cancelled: {
        // The room is read from roomId and, failing that, from chatId. Without either the event is
        // ignored, while a missing callId is passed on and matches any call in the room.
        std::optional<QString> room = data()[u"roomId"].stringValue();
        if (!room)
            room = data()[u"chatId"].stringValue();
        if (room)
            callCancelled(*room, data()[u"callId"].stringValue());
        break;
    }
    // An ongoing call counts as an invitation only while this user is in no call. It is offered
    // and then promoted at once, as there is no running call for it to wait behind.
    case CallEvent::Kind::ongoing:
        if (m_current->active() || m_closing)
            return;
        if (const auto info = CallOngoingRoute::route(call.server, m_current->myId(), false, true)) {
            offerInvitation(info->asWaiting(), m_current);
            if (m_invitation)
                promoteInvitation();
        }
        break;
    case CallEvent::Kind::disconnected:
        // The server must state its merge support again after a reconnect: until the next ready
        // event the version stays 0 and mergeWaiting refuses.
        m_mergeProtocolVersion = 0;
        if (m_callerMerge)
            m_callerMergeAborted = true;
        // A lost connection means no verdict will be matched to this request, so the merge wait
        // ends with false instead of running to its time limit.
        if (m_waitingTransition == WaitingTransition::merging)
            finishCompletion(false, std::nullopt, std::nullopt);
        break;
    // The same event serves both sides of a merge. With m_callerMerge set this user is the caller
    // being moved; otherwise the result belongs to this user's own request.
    case CallEvent::Kind::mergeResult:
        if (m_callerMerge)
            callerMergeResult(data());
        else
            mergeResultArrived(data());
        break;
    case CallEvent::Kind::mergeOffer:
        mergeOfferArrived(data());
        break;
    case CallEvent::Kind::mergeCommit:
        mergeCommitArrived(data());
        break;
    case CallEvent::Kind::ready: {
        const JSONValue* merge = data().find(u"callMerge");
        // Support counts only when callMerge is the integer 1. A missing field, the string "1" or
        // the integer 2 all give version 0.
        setMergeProtocolVersion(merge && merge->kind() == JSONValue::Kind::Int && merge->intValue() == 1 ? 1 : 0);
        break;
    }
    default:
        break;
    }
}

// Abandons whatever transition runs. The held engine and the invitation stay as they are, so a
// caller that wants those gone must deal with them separately.
void CallCoordinator::cancelTransition()
{
    // Raised before finishCompletion wakes the waiter; in the other order the waiter could still
    // find its own generation and carry on.
    ++m_generation;
    m_waitingTransition.reset();
    m_pendingIncoming.reset();
    m_mergeRequest.reset();
    m_callerMerge.reset();
    m_callerMergeGeneration.reset();
    m_callerAwaitingCommit = false;
    m_callerMergeAborted = false;
    // The waiting task resumes, sees the newer generation and stops.
    finishCompletion(false, std::nullopt, std::nullopt);
}

// Opens the shared wait slot with a time limit and returns the two handles the caller needs: the
// task to await and the flag to read afterwards. The flag is shared because finishCompletion
// empties m_completion before the waiter looks at the result.
std::pair<SharedTask, std::shared_ptr<bool>> CallCoordinator::armCompletion(quint64 generation)
{
    // Two waits can follow each other within one generation, as in callerMergeTask. The attempt id
    // keeps the timer of the first from ending the second.
    const QUuid attempt = QUuid::createUuid();
    Completion completion{SharedTask(), std::make_shared<bool>(false), generation, attempt, nullptr};
    std::weak_ptr<CallCoordinator> weak = weak_from_this();
    completion.timer = m_ports.clock->after(mergeLimit, this, [weak, generation, attempt] {
        if (const auto self = weak.lock())
            self->finishCompletion(false, generation, attempt);
    });
    std::pair<SharedTask, std::shared_ptr<bool>> awaited{completion.done, completion.ok};
    m_completion = std::move(completion);
    return awaited;
}

// Ends the pending wait with the given result. An absent generation or attempt matches any wait; a
// given one must be equal. With a wait of generation 7 pending, a call for 6 does nothing, and a
// call with neither ends it.
void CallCoordinator::finishCompletion(bool ok, std::optional<quint64> generation, std::optional<QUuid> attempt)
{
    if (!m_completion || (generation && *generation != m_completion->generation)
        || (attempt && *attempt != m_completion->attempt))
        return;
    // The slot is emptied before the waiter is woken, so a new wait it arms on resuming is not
    // wiped out by this method.
    const Completion completion = std::move(*m_completion);
    m_completion.reset();
    if (completion.timer)
        completion.timer->cancel();
    *completion.ok = ok;
    // Comes last: the result is already stored in the shared flag when the awaiting task resumes.
    completion.done.finish();
}

// The common end of a transition. The selection and the transition mark must be cleared before the
// last step, because switchHeldCall refuses while a transition is set and promoteInvitation
// refuses while either is.
void CallCoordinator::finishTransition()
{
    // After a successful answer the invitation is already dropped and this does nothing; after a
    // failed one the invitation returns to ringing for its remaining time.
    releaseAnswerClaim();
    m_selectedInvitation.reset();
    m_waitingTransition.reset();
    publish();
    if (!m_current->active()) {
        // A held call takes precedence over a ringing one. The invitation is not lost: switchTask
        // hands it to the resumed engine as its waiting call.
        if (m_heldEngine && m_heldEngine->active() && !m_closing) {
            switchHeldCall();
            return;
        }
        if (!m_closing)
            promoteInvitation();
    }
}

// Starts an outgoing call, and does nothing while a call is active, one is held or a transition
// runs. A caller gets a finished task in that case, not an error.
SharedTask CallCoordinator::call(const QString& room, bool video, const QString& title)
{
    const auto keep = shared_from_this();
    if (m_current->active() || m_heldEngine || m_waitingTransition)
        return SharedTask::finished();
    return m_current->join(room, video, std::nullopt, std::nullopt, title, true, std::nullopt, false, std::nullopt);
}

// Takes a call in one of three ways: refused with a text when two calls are already involved,
// answered beside the running call by answerWaitingTask, or joined directly by incomingAnswerTask
// when nothing runs. An expired invitation is dropped instead of being joined.
SharedTask CallCoordinator::answer(const QString& room, bool video, const QString& title,
                                   std::optional<WaitingCall> waiting, bool alreadyAccepted)
{
    const auto keep = shared_from_this();
    // The call being taken, or taken already.
    if (m_current->active() && m_current->roomId() == room)
        return SharedTask::finished();
    const QUuid attempt = freshAttempt();
    // The candidate falls back to the engine's own waiting call, which serves for the key and the
    // claim. The parameter itself may stay empty, and answerWaitingTask then skips the platform's
    // answering step.
    const std::optional<WaitingCall> candidate = waiting ? waiting : m_current->waitingCall();
    const std::optional<CallWaitingInvitation::Key> candidateKey =
        candidate ? std::optional(CallWaitingInvitation::keyOf(*candidate)) : std::nullopt;
    if (m_waitingTransition || m_heldEngine) {
        // Bound to the invitation only when it is the call refused, so its end clears the
        // text; a refusal of any other call is still said.
        std::optional<CallWaitingInvitation::Key> key;
        if (candidateKey && m_invitation && m_invitation->key() == *candidateKey)
            key = candidateKey;
        // The text belongs to the attempt made above, so a later action by the user replaces it
        // and this one cannot come back.
        showWaitingError(twoCallsText, key, attempt);
        publish();
        return SharedTask::finished();
    }
    if (m_current->active()) {
        // The platform may keep the waiting call for itself.
        if (candidate && candidate->roomId == room && m_invitation && m_invitation->key() == *candidateKey
            && !claimAnswer(*m_invitation))
            return SharedTask::finished();
        // Marking the invitation as selected keeps engineChanged from promoting it if the running
        // call ends while the answer is under way.
        m_selectedInvitation = candidateKey;
        m_waitingTransition = WaitingTransition::answering;
        m_waitingError.reset();
        // Stops tasks of earlier transitions; the new task below is bound to the raised number.
        ++m_generation;
        publish();
        return SharedTask::run(answerWaitingTask(weak_from_this(), m_generation, m_current, std::move(waiting),
                                                 alreadyAccepted, candidateKey, attempt, room, video, title));
    }
    // No call runs: an ordinary incoming call, or a waiting call promoted once the last call ended.
    std::optional<CallWaitingInvitation::Key> remembered;
    // Example: an invitation that expires at 30 s is still answered at 29 s but not at exactly 30
    // s, since an expiry equal to now counts as expired.
    if (m_invitation && m_invitation->call.roomId == room) {
        remembered = m_invitation->key();
        const bool expired =
            m_invitation->expiresAt.microsecondsSinceEpoch <= m_ports.clock->now().microsecondsSinceEpoch;
        // A live invitation is dropped without a platform cancel, because the platform's call is
        // the one being answered. An expired one is cancelled there as well.
        dropInvitation(remembered->room, remembered->callId, expired);
        if (expired)
            return SharedTask::finished();
    }
    // Must precede the task's creation: it raises m_generation, and a task bound to the earlier
    // number would stop at its first check.
    cancelTransition();
    // An answer given while leaveAll is still tearing down reopens the coordinator; with m_closing
    // left set the new task would give up.
    m_closing = false;
    if (!owns(m_current))
        adopt(spawnEngine());
    // Set after cancelTransition, which clears it. It lets callCancelled, leave and end find the
    // call while the join is still under way.
    m_pendingIncoming = remembered.value_or(CallWaitingInvitation::Key{room, QString()});
    return SharedTask::run(
        incomingAnswerTask(weak_from_this(), m_generation, m_current, alreadyAccepted, room, video, title));
}

// Joins an incoming call when no other call runs. The generation is checked after each wait, and
// m_pendingIncoming is cleared only if this answer is still the latest one.
QCoro::Task<void> CallCoordinator::incomingAnswerTask(Weak weak, quint64 generation, std::shared_ptr<CallEngine> engine,
                                                      bool alreadyAccepted, QString room, bool video, QString title)
{
    std::shared_ptr<CallCoordinator> self;
    // Besides testing, this lambda takes a fresh strong pointer into self. The coroutine lets go
    // of self before long waits, so a suspended answer does not keep the coordinator alive, and
    // self may be used only after a check that returned true.
    auto current = [&] {
        self = weak.lock();
        return self && self->m_generation == generation && !self->m_closing;
    };
    // The engine's last call finishes with the platform first.
    if (const std::optional<SharedTask> teardown = engine->callTeardownTask())
        co_await *teardown;
    // The engine may have been replaced during the teardown, in which case joining on the old one
    // would start a call nobody tracks.
    if (!current() || self->m_current != engine)
        co_return;
    if (!alreadyAccepted)
        self->m_ports.socket->send(QStringLiteral("call:accepted"), CallOutgoing::accepted(room));
    SharedTask joining =
        engine->join(room, video, std::nullopt, std::nullopt, title, false, std::nullopt, false, std::nullopt);
    self.reset();
    co_await joining;
    if (current())
        self->m_pendingIncoming.reset();
}

// Resumes the first call and ends the transition only when that worked out. A false result means
// something newer has taken over or the coordinator is closing, and the transition is no longer
// this task's to finish.
QCoro::Task<void> CallCoordinator::returnToFirstCall(Weak weak, std::shared_ptr<CallEngine> old, quint64 generation)
{
    const bool back = co_await resumeHeld(weak, std::move(old), generation);
    if (const auto self = weak.lock(); back && self)
        self->finishTransition();
}

// Answers a second call while the first runs: park the first, let the platform answer, hold the
// first, join the second on a new engine and wait for admission. A failure on the way leads back
// through returnToFirstCall, while a superseded generation simply stops, as the newer action owns
// the state.
QCoro::Task<void> CallCoordinator::answerWaitingTask(Weak weak, quint64 generation, std::shared_ptr<CallEngine> old,
                                                     std::optional<WaitingCall> waiting, bool alreadyAccepted,
                                                     std::optional<CallWaitingInvitation::Key> key, QUuid attempt,
                                                     QString room, bool video, QString title)
{
    std::shared_ptr<CallCoordinator> self;
    auto current = [&] {
        self = weak.lock();
        return self && self->m_generation == generation && !self->m_closing;
    };
    // The first call's announcement of this very call still stands.
    auto stillWaiting = [&] { return !waiting || old->waitingCall() == waiting; };
    if (!current())
        co_return;
    self.reset();
    // The first call is silenced before the platform is asked to answer, so the two calls do not
    // both transmit.
    if (!co_await parkForHold(weak, old, generation))
        co_return;
    // Parking takes time: the first call may have ended or the caller may have hung up meanwhile.
    // With the first call over, resumeHeld supplies a new idle engine and the invitation can be
    // promoted as an ordinary incoming call.
    if (!old->active() || !stillWaiting()) {
        co_await returnToFirstCall(weak, old, generation);
        co_return;
    }
    if (waiting && !alreadyAccepted) {
        if (!current())
            co_return;
        // While the platform answers, this field lets callCancelled and leaveAll find the call and
        // cancel it there; it is cleared once the answer is in and still wanted.
        self->m_pendingAnswer = waiting;
        const std::shared_ptr<VoIPPort> voip = self->m_ports.voip;
        self.reset();
        const bool answered = co_await voip->answerWaitingCall(*waiting);
        // The answer was overtaken while the platform worked, so the waiting call is cancelled
        // there before the task stops. The local voip pointer serves even if the coordinator is
        // gone.
        if (!current()) {
            co_await voip->cancelWaitingCall(waiting->roomId, waiting->callId);
            co_return;
        }
        self->m_pendingAnswer.reset();
        if (!answered || !old->active() || !stillWaiting()) {
            self->showWaitingError(systemWaitingAnswerFailedText, key, attempt);
            // A room the platform did take has to be finished again; if it never answered there is
            // nothing to finish.
            if (answered) {
                self.reset();
                co_await voip->finishRoom(waiting->roomId);
                if (!current())
                    co_return;
            }
            self.reset();
            co_await returnToFirstCall(weak, old, generation);
            co_return;
        }
    }
    if (!current())
        co_return;
    // The first engine stops taking waiting calls before the second is adopted, so new callers are
    // reported by the current engine.
    old->acceptsWaitingEvents = false;
    // Filled before the new engine is adopted: if the join fails and the new engine goes inactive,
    // the first call is still on record as the one to return to.
    self->m_heldEngine = old;
    self->m_platform->voip().callHoldChanged(true, old->roomId().value_or(QString()));
    const std::shared_ptr<CallEngine> fresh = self->spawnEngine();
    self->adopt(fresh);
    if (!alreadyAccepted)
        self->m_ports.socket->send(QStringLiteral("call:accepted"), CallOutgoing::accepted(room));
    SharedTask joining =
        fresh->join(room, video, std::nullopt, std::nullopt, title, false, std::nullopt, false, std::nullopt);
    self.reset();
    // The end of the join does not yet mean the server let the user in; that is what
    // awaitAdmission finds out.
    co_await joining;
    if (!current())
        co_return;
    self.reset();
    const bool admitted = co_await awaitAdmission(weak, fresh, generation);
    if (!current())
        co_return;
    if (admitted) {
        // The answered call is no longer a waiting one, and the platform's claim on it ends.
        if (key)
            self->dropInvitation(key->room, key->callId, false);
        // Covers an answer that had no key as well: the first call's waiting entry must not
        // outlive the call that has just been taken.
        old->setWaitingCall(std::nullopt);
        if (self->m_ports.app)
            self->m_ports.app->openCallScreen(room, video, title);
        self->finishTransition();
        co_return;
    }
    // Back to the call that was running; the new call's own words when it has them.
    self->showWaitingError(fresh->lastError().value_or(answerFailedText), key, attempt);
    self.reset();
    // The failed engine leaves its room first, and only then does the first call get the
    // microphone and the platform back.
    if (!co_await leaveAndForget(weak, fresh, generation))
        co_return;
    co_await returnToFirstCall(weak, old, generation);
}

// Leaves the engine's room and then removes its records. The order matters: until the leave is
// done the engine keeps its observation and its platform identity. Returns false, without
// forgetting, when the generation has moved on or the coordinator is closing.
QCoro::Task<bool> CallCoordinator::leaveAndForget(Weak weak, std::shared_ptr<CallEngine> engine, quint64 generation)
{
    SharedTask leaving = engine->leave();
    co_await leaving;
    const auto self = weak.lock();
    if (!self || self->m_generation != generation || self->m_closing)
        co_return false;
    self->forget(engine);
    co_return true;
}

// Runs the optional prepareForHold hook and waits for it. The result says nothing about the hook
// itself, only whether the calling transition is still the current one.
QCoro::Task<bool> CallCoordinator::prepareHold(Weak weak, std::shared_ptr<CallEngine> engine, quint64 generation)
{
    std::optional<SharedTask> preparing;
    if (const auto self = weak.lock(); self && self->prepareForHold)
        preparing = self->prepareForHold(engine);
    // This frame's own reference to the engine is dropped before the wait, so the hook's duration
    // does not extend the engine's life through it.
    engine.reset();
    if (preparing)
        co_await *preparing;
    const auto self = weak.lock();
    co_return self && self->m_generation == generation && !self->m_closing;
}

// First stops the engine's transmission, then runs the hold preparation. False means the caller
// must stop without cleaning up, because another action has taken over.
QCoro::Task<bool> CallCoordinator::parkForHold(Weak weak, std::shared_ptr<CallEngine> engine, quint64 generation)
{
    SharedTask parking = engine->parkTransmission();
    co_await parking;
    if (const auto self = weak.lock(); !self || self->m_generation != generation || self->m_closing)
        co_return false;
    co_return co_await prepareHold(weak, std::move(engine), generation);
}

// Waits until the engine has been admitted once, has gone inactive, or the time limit is up. Each
// pass looks at the engine, then sleeps until it changes, the timer fires or finishCompletion ends
// the wait from outside. An outside end returns false whatever result it carried.
QCoro::Task<bool> CallCoordinator::awaitAdmission(Weak weak, std::shared_ptr<CallEngine> engine, quint64 generation)
{
    const auto start = weak.lock();
    if (!start)
        co_return false;
    const std::shared_ptr<CallClock> clock = start->m_ports.clock;
    // The deadline is fixed once, so frequent engine changes do not stretch the wait. The limit is
    // in seconds and the clock in microseconds: a limit of 2 would add 2,000,000.
    const qint64 deadline = clock->now().microsecondsSinceEpoch + qint64(admissionLimit * 1e6);
    std::weak_ptr<CallEngine> weakEngine = engine;
    engine.reset();
    for (;;) {
        {
            const auto self = weak.lock();
            const auto watched = weakEngine.lock();
            if (!self || !watched || self->m_generation != generation || self->m_closing)
                co_return false;
            // Tested before the deadline, so an admission that is noticed just as time runs out
            // still counts.
            if (watched->admittedOnce())
                co_return true;
            if (!watched->active() || clock->now().microsecondsSinceEpoch >= deadline)
                co_return false;
        }
        // The wait is the pending completion, so that a transition's cancellation or a
        // failed merge ends it with false.
        SharedTask step;
        // Lives for one pass: leaving the loop body destroys it and with it the connection to the
        // engine, so passes do not pile up handlers.
        QObject context;
        const QUuid attempt = QUuid::createUuid();
        const auto resolved = std::make_shared<bool>(false);
        // The slot has no timer of its own, as the pass runs one below. The attempt id is how this
        // pass later recognises whether the slot is still its own.
        if (const auto self = weak.lock())
            self->m_completion = Completion{step, resolved, generation, attempt, nullptr};
        if (const auto watched = weakEngine.lock())
            QObject::connect(watched.get(), &CallEngine::changed, &context, [step] { step.finish(); });
        const double left = double(deadline - clock->now().microsecondsSinceEpoch) / 1e6;
        const auto timer = clock->after(left, &context, [step] { step.finish(); });
        co_await step;
        timer->cancel();
        const auto self = weak.lock();
        if (!self)
            co_return false;
        // finishCompletion empties the slot, so a missing or different completion shows that the
        // wake-up came from a cancellation or a failed merge, not from the engine or the timer.
        if (!self->m_completion || self->m_completion->attempt != attempt)
            co_return false; // resolved from outside
        // The slot is freed before the next pass; otherwise a finished step would look like a wait
        // still pending.
        self->m_completion.reset();
    }
}

// Passes the waiting call itself to answer, not just its room, so answerWaitingTask can tell
// whether that very call is still announced.
SharedTask CallCoordinator::acceptWaiting()
{
    const std::optional<WaitingCall> waiting = m_current->waitingCall();
    if (!waiting)
        return SharedTask::finished();
    return answer(waiting->roomId, waiting->video, waiting->callerName, waiting, false);
}

SharedTask CallCoordinator::answerCurrentWaiting()
{
    if (const std::optional<WaitingCall> waiting = m_current->waitingCall())
        return answer(waiting->roomId, waiting->video, waiting->callerName, waiting, false);
    return SharedTask::finished();
}

// Declines on the engine, drops the invitation and cancels it on the platform. Nothing happens
// during a transition, as the call may just be being answered or merged.
void CallCoordinator::declineWaiting()
{
    const auto keep = shared_from_this();
    // A copy, because the engine's waiting entry can be cleared by the steps below while its room
    // and callId are still needed.
    const std::optional<WaitingCall> waiting = m_current->waitingCall();
    if (m_waitingTransition || !waiting)
        return;
    freshAttempt();
    m_current->declineWaiting();
    dropInvitation(waiting->roomId, waiting->callId, false);
    const std::shared_ptr<VoIPPort> voip = m_ports.voip;
    // The task holds only the port and copies of the ids, so it can finish after the coordinator
    // has gone.
    startDetached([voip, room = waiting->roomId, callId = waiting->callId]() -> QCoro::Task<void> {
        co_await voip->cancelWaitingCall(room, callId);
    });
}

// Handles the caller hanging up, at whatever stage this call is: being joined, ringing, being
// answered by the platform or being merged. Without a callId each check matches on the room alone.
void CallCoordinator::callCancelled(const QString& room, const std::optional<QString>& callId)
{
    const auto keep = shared_from_this();
    const auto matches = [&](const QString& r, const QString& id) { return r == room && (!callId || *callId == id); };
    if (m_pendingIncoming && m_pendingIncoming->room == room && (!callId || *callId == m_pendingIncoming->callId)) {
        // Copied first, since dropInvitation may clear m_pendingIncoming while the key is still in
        // use.
        const CallWaitingInvitation::Key pending = *m_pendingIncoming;
        dropInvitation(pending.room, pending.callId, true);
        m_pendingIncoming.reset();
        cancelTransition();
    }
    // A late offer of this call is refused.
    if (callId)
        m_retired.retire(CallWaitingInvitation::Key{room, *callId});
    // After the block above the invitation may already be gone; this catches a call that was
    // ringing but not yet accepted.
    if (m_invitation && matches(m_invitation->call.roomId, m_invitation->call.callId))
        dropInvitation(room, m_invitation->call.callId, true);
    m_current->pushCallCancelled(room, callId);
    // The platform is still answering this call, so it is told to stop. answerWaitingTask then
    // sees the result and returns to the first call.
    if (m_pendingAnswer && matches(m_pendingAnswer->roomId, m_pendingAnswer->callId)) {
        const std::shared_ptr<VoIPPort> voip = m_ports.voip;
        const QString answering = m_pendingAnswer->callId;
        startDetached([voip, room, answering]() -> QCoro::Task<void> { co_await voip->cancelWaitingCall(room, answering); });
    }
    // The merge of that caller fails.
    if (m_mergeRequest && m_mergeRequest->sourceRoom == room && (!callId || *callId == m_mergeRequest->sourceCallId))
        finishCompletion(false, std::nullopt, std::nullopt);
}

// Turns a reported waiting call into the one invitation. A retired call is refused, a repeat of
// the same call only changes which engine it belongs to, and a different call replaces the older
// one.
void CallCoordinator::offerInvitation(const WaitingCall& call, const std::shared_ptr<CallEngine>& from)
{
    const CallWaitingInvitation::Key key = CallWaitingInvitation::keyOf(call);
    if (m_retired.contains(key)) {
        // A finished call announced again is never shown: the engine lets it go too, or
        // its strip would stay with nothing behind its buttons.
        if (from && from->waitingCall() && CallWaitingInvitation::keyOf(*from->waitingCall()) == key)
            from->setWaitingCall(std::nullopt);
        return;
    }
    // The same call, now reported by this engine: the invitation follows it.
    if (m_invitation && m_invitation->key() == key) {
        // Token, expiry and timer stay as they are, so an announcement that is repeated does not
        // restart the ringing time.
        m_invitation->engine = from.get();
        return;
    }
    // There is room for one invitation only: the older caller is cancelled on the platform and
    // retired before the new one is stored.
    if (m_invitation)
        dropInvitation(m_invitation->call.roomId, m_invitation->call.callId, true);
    freshAttempt();
    const Date now = m_ports.clock->now();
    const Date wanted = Date::fromMicroseconds(now.microsecondsSinceEpoch
                                               + qint64(CallWaitingInvitation::ringSeconds * 1e6));
    // The coordinator proposes now plus ringSeconds, but the time the platform returns is the one
    // that counts, so both sides stop ringing together.
    const Date expiresAt = m_platform->voip().retainWaitingCall(call, wanted);
    // The new token marks this particular invitation. Timers, claims and the presenting task
    // compare it, so work begun for an earlier invitation cannot affect this one.
    m_invitation = CallWaitingInvitation{call, expiresAt, QUuid::createUuid(), from.get()};
    armInvitationExpiry();
    publish();
}

// Starts the expiry timer for the time left, replacing any earlier one. A claimed invitation gets
// no timer, and one whose time is already up is expired on the spot, so m_invitation may be empty
// when this returns.
void CallCoordinator::armInvitationExpiry()
{
    if (!m_invitation || m_answerClaimToken == m_invitation->token)
        return;
    if (m_invitationTimer)
        m_invitationTimer->cancel();
    m_invitationTimer.reset();
    const Date now = m_ports.clock->now();
    if (m_invitation->expiresAt.microsecondsSinceEpoch > now.microsecondsSinceEpoch) {
        Weak weak = weak_from_this();
        const QUuid token = m_invitation->token;
        // Microseconds become the seconds the clock expects: 2,500,000 left gives 2.5.
        const double left = double(m_invitation->expiresAt.microsecondsSinceEpoch - now.microsecondsSinceEpoch) / 1e6;
        m_invitationTimer = m_ports.clock->after(left, this, [weak, token] {
            if (const auto self = weak.lock())
                self->expireInvitation(token);
        });
        return;
    }
    expireInvitation(m_invitation->token);
}

// The token check makes a late timer harmless once another invitation has taken the place of its
// own.
void CallCoordinator::expireInvitation(const QUuid& token)
{
    // An answer holding the claim owns the invitation; nothing else does, a merge included.
    if (!m_invitation || m_invitation->token != token || m_answerClaimToken == token)
        return;
    dropInvitation(m_invitation->call.roomId, m_invitation->call.callId, true);
    // A merge that was waiting for the server's verdict on this caller fails now, since the caller
    // no longer rings.
    finishCompletion(false, std::nullopt, std::nullopt);
}

// Reserves the invitation for an answer: it must be the stored one, not expired, and granted by
// the platform. While claimed it cannot expire; the claim ends in releaseAnswerClaim or
// dropInvitation.
bool CallCoordinator::claimAnswer(const CallWaitingInvitation& invitation)
{
    if (!m_invitation || m_invitation->token != invitation.token
        || invitation.expiresAt.microsecondsSinceEpoch <= m_ports.clock->now().microsecondsSinceEpoch) {
        dropInvitation(invitation.call.roomId, invitation.call.callId, true);
        return false;
    }
    // A refusal by the platform leaves the invitation and its timer untouched, so it goes on
    // ringing.
    if (!m_platform->voip().claimWaitingAnswer(invitation.call, invitation.expiresAt))
        return false;
    m_answerClaimToken = invitation.token;
    // Answering may take longer than the ringing time that was left; without this the call could
    // expire halfway through being accepted.
    if (m_invitationTimer)
        m_invitationTimer->cancel();
    m_invitationTimer.reset();
    return true;
}

void CallCoordinator::releaseAnswerClaim()
{
    // The token is cleared at once because armInvitationExpiry returns early for a claimed
    // invitation and would otherwise set no timer below.
    const std::optional<QUuid> claim = std::exchange(m_answerClaimToken, std::nullopt);
    if (!claim || !m_invitation || m_invitation->token != *claim)
        return;
    m_platform->voip().releaseWaitingAnswerClaim(m_invitation->call);
    // Back to waiting for the rest of its time, or gone when that is up.
    armInvitationExpiry();
}

// The expiry of the promoted call, or nothing if no call is promoted or the invitation behind it
// is a different one.
std::optional<Date> CallCoordinator::incomingCallExpiresAt() const
{
    if (!m_incomingCall || !m_invitation || m_invitation->key() != CallWaitingInvitation::keyOf(*m_incomingCall))
        return std::nullopt;
    return m_invitation->expiresAt;
}

// Removes every trace of one call: invitation, timer, claim, promoted call, error text and the
// engines' waiting entries. The strings are taken by value because callers pass fields of
// m_invitation or m_pendingIncoming, which are cleared here.
void CallCoordinator::dropInvitation(QString room, QString callId, bool cancelOnPlatform)
{
    const CallWaitingInvitation::Key key{room, callId};
    // The key is retired even when no invitation matches it, so that offerInvitation refuses a
    // late announcement of the same call.
    m_retired.retire(key);
    if (m_invitation && m_invitation->key() == key) {
        // Moved out before the claim is released, so the stored state is already empty while the
        // platform is called with the old data.
        const CallWaitingInvitation dropped = *std::exchange(m_invitation, std::nullopt);
        if (m_invitationTimer)
            m_invitationTimer->cancel();
        m_invitationTimer.reset();
        if (m_answerClaimToken == dropped.token) {
            m_answerClaimToken.reset();
            m_platform->voip().releaseWaitingAnswerClaim(dropped.call);
        }
        if (m_selectedInvitation == key)
            m_selectedInvitation.reset();
    }
    // False is for a call that was answered, merged or cancelled by the caller of this method; the
    // platform must not be told to cancel it from here.
    if (cancelOnPlatform) {
        const std::shared_ptr<VoIPPort> voip = m_ports.voip;
        startDetached([voip, room, callId]() -> QCoro::Task<void> { co_await voip->cancelWaitingCall(room, callId); });
    }
    if (m_incomingCall && CallWaitingInvitation::keyOf(*m_incomingCall) == key) {
        m_incomingCall.reset();
        m_incomingNeedsNativeUI = false;
    }
    if (m_waitingErrorKey == key) {
        m_waitingError.reset();
        m_waitingErrorKey.reset();
    }
    // A call that ended while being accepted; an accepted one drops without the platform.
    if (cancelOnPlatform && m_pendingIncoming == key) {
        cancelTransition();
        m_pendingIncoming.reset();
    }
    // Engines whose waiting call this was let it go.
    for (const auto& engine : {m_current, m_heldEngine})
        if (engine && engine->waitingCall() && CallWaitingInvitation::keyOf(*engine->waitingCall()) == key)
            engine->setWaitingCall(std::nullopt);
    publish();
}

// Shows the invitation as an ordinary incoming call once nothing else runs. It does nothing while
// a call is active, an answer is selected or a transition runs, and nothing if this call is
// already shown, so it may be called freely.
void CallCoordinator::promoteInvitation()
{
    if (!m_invitation || m_closing || m_current->active() || (m_heldEngine && m_heldEngine->active())
        || m_selectedInvitation || m_waitingTransition
        || m_invitation->expiresAt.microsecondsSinceEpoch <= m_ports.clock->now().microsecondsSinceEpoch
        || (m_incomingCall && CallWaitingInvitation::keyOf(*m_incomingCall) == m_invitation->key()))
        return;
    m_incomingCall = m_invitation->call;
    // Stays false until presentTask learns whether the system displayed the call.
    m_incomingNeedsNativeUI = false;
    publish();
    SharedTask::run(presentTask(weak_from_this(), m_generation, *m_invitation));
}

// Asks the system to show the promoted call. Both before and after that wait the token is
// compared, since the invitation may have been dropped or replaced by then.
QCoro::Task<void> CallCoordinator::presentTask(Weak weak, quint64 generation, CallWaitingInvitation invitation)
{
    std::shared_ptr<VoIPPort> voip;
    {
        const auto self = weak.lock();
        if (!self || self->m_generation != generation || !self->m_invitation
            || self->m_invitation->token != invitation.token || self->m_incomingCall != invitation.call
            || self->m_closing)
            co_return;
        voip = self->m_ports.voip;
    }
    const bool shown = co_await voip->presentWaitingAsIncoming(invitation.call, invitation.expiresAt);
    const auto self = weak.lock();
    if (!self || self->m_generation != generation || !self->m_invitation
        || self->m_invitation->token != invitation.token
        || invitation.expiresAt.microsecondsSinceEpoch <= self->m_ports.clock->now().microsecondsSinceEpoch
        || self->m_closing)
        co_return;
    // When the system did not show the call the flag is set, and promotedAnswerTask may then join
    // even without the system's answer.
    self->m_incomingNeedsNativeUI = !shown;
    self->publish();
}

// Accepts the promoted call, provided it is still the one shown, has not expired and nothing else
// runs. A second tap does nothing, because the first has already set m_waitingTransition.
SharedTask CallCoordinator::acceptPromotedIncoming(const WaitingCall& call, std::optional<QString> title)
{
    const auto keep = shared_from_this();
    const CallWaitingInvitation::Key key = CallWaitingInvitation::keyOf(call);
    if (!m_incomingCall || CallWaitingInvitation::keyOf(*m_incomingCall) != key || !m_invitation
        || m_invitation->key() != key
        || m_invitation->expiresAt.microsecondsSinceEpoch <= m_ports.clock->now().microsecondsSinceEpoch
        || m_current->active() || m_waitingTransition || m_closing)
        return SharedTask::finished();
    if (!claimAnswer(*m_invitation))
        return SharedTask::finished();
    freshAttempt();
    ++m_generation;
    // Both fields are needed: m_pendingIncoming lets a cancellation find the call during the join,
    // and m_selectedInvitation keeps it from being promoted again.
    m_pendingIncoming = key;
    m_selectedInvitation = key;
    m_waitingTransition = WaitingTransition::answering;
    publish();
    return SharedTask::run(
        promotedAnswerTask(weak_from_this(), m_generation, m_current, *m_invitation, m_incomingNeedsNativeUI,
                           title.value_or(m_invitation->call.callerName)));
}

// Has the platform answer the promoted call, then joins it on the engine that was current at the
// start. If the system showed the call but did not take it, the call goes back to ringing.
QCoro::Task<void> CallCoordinator::promotedAnswerTask(Weak weak, quint64 generation, std::shared_ptr<CallEngine> engine,
                                                      CallWaitingInvitation invitation, bool nativeUI, QString title)
{
    std::shared_ptr<CallCoordinator> self = weak.lock();
    auto current = [&] {
        self = weak.lock();
        return self && self->m_generation == generation && !self->m_closing;
    };
    const std::shared_ptr<VoIPPort> voip = self->m_ports.voip;
    self.reset();
    const bool answered = co_await voip->answerWaitingCall(invitation.call);
    if (!current() || !self->m_invitation || self->m_invitation->token != invitation.token)
        co_return;
    const CallWaitingInvitation::Key key = invitation.key();
    // Three outcomes: answered goes on; unanswered with nativeUI true also goes on, using the
    // engine's own audio; unanswered with nativeUI false stops here.
    if (!answered && !nativeUI) {
        // The system showed the call and did not take it: it waits again.
        self->m_pendingIncoming.reset();
        self->showWaitingError(systemAnswerFailedText, key, std::nullopt);
        // Releases the claim, which restarts the expiry timer. The call is not presented a second
        // time, because m_incomingCall still holds it.
        self->finishTransition();
        co_return;
    }
    // Passing false matters twice: the platform keeps the call it has just answered, and
    // m_pendingIncoming survives for the check further down.
    self->dropInvitation(key.room, key.callId, false);
    // The engine's last call finishes with the platform first, as for any incoming call.
    if (const std::optional<SharedTask> teardown = engine->callTeardownTask()) {
        self.reset();
        co_await *teardown;
        if (!current())
            co_return;
    }
    // A cancellation during the teardown clears m_pendingIncoming, and a new engine may have been
    // adopted; either way this call must not be joined.
    if (self->m_pendingIncoming != key || self->m_current != engine)
        co_return;
    self->m_ports.socket->send(QStringLiteral("call:accepted"), JSONValue::object({{"room", key.room}}));
    // Without the system's answer the call's audio is the engine's own.
    SharedTask joining = engine->join(key.room, invitation.call.video, std::nullopt, std::nullopt,
                                      title, false, std::nullopt, !answered, std::nullopt);
    self.reset();
    co_await joining;
    if (!current())
        co_return;
    self->m_pendingIncoming.reset();
    self->finishTransition();
}

// Declines the promoted call. It is ignored during a transition, where an accepted call is already
// on its way.
void CallCoordinator::declinePromotedIncoming(const WaitingCall& call)
{
    const auto keep = shared_from_this();
    const CallWaitingInvitation::Key key = CallWaitingInvitation::keyOf(call);
    if (!m_incomingCall || CallWaitingInvitation::keyOf(*m_incomingCall) != key || !m_invitation
        || m_invitation->key() != key || m_waitingTransition)
        return;
    // An empty callId is left out of the message instead of being sent as an empty string.
    m_ports.socket->send(QStringLiteral("call:decline"),
                         CallOutgoing::decline(call.roomId, true, call.callId.isEmpty() ? std::nullopt
                                                                                        : std::optional(call.callId)));
    dropInvitation(key.room, key.callId, true);
}

// Merging works only with version 1; any other value makes mergeWaiting refuse and
// mergeOfferArrived ignore offers.
void CallCoordinator::setMergeProtocolVersion(int version)
{
    m_mergeProtocolVersion = version;
    publish();
}

// Asks the server to bring the waiting caller into the current call. Each missing requirement gets
// its own text, and the transition begins only when all are met, so a refusal leaves the
// invitation ringing.
SharedTask CallCoordinator::mergeWaiting()
{
    const auto keep = shared_from_this();
    if (m_waitingTransition || !m_current->waitingCall() || !m_current->roomId() || !m_current->active())
        return SharedTask::finished();
    // Copied because the engine's waiting entry can disappear while the request is being built and
    // sent.
    const WaitingCall waiting = *m_current->waitingCall();
    const QUuid attempt = freshAttempt();
    auto refuse = [this, &waiting, attempt](const QString& text) {
        showWaitingError(text, CallWaitingInvitation::keyOf(waiting), attempt);
        publish();
        return SharedTask::finished();
    };
    if (!waiting.callerId || waiting.callerId->isEmpty())
        return refuse(QStringLiteral("Не удалось определить звонящего. Можно удержать и ответить."));
    if (m_mergeProtocolVersion != 1)
        return refuse(QStringLiteral("Сервер пока не поддерживает объединение звонков. Можно удержать и ответить."));
    if (!m_ports.socket->isConnected() || !m_current->serverCallId())
        return refuse(QStringLiteral("Нет подтверждения текущего звонка. Попробуйте ещё раз."));
    // The waiting call is the source and the current call the target; the random id sets this
    // request apart from any other.
    CallMergeRequest request{QUuid::createUuid().toString(QUuid::WithoutBraces),
                             waiting.roomId,
                             waiting.callId,
                             *m_current->roomId(),
                             *m_current->serverCallId(),
                             *waiting.callerId};
    m_mergeRequest = request;
    m_mergeAttempt = attempt;
    m_waitingTransition = WaitingTransition::merging;
    ++m_generation;
    publish();
    return SharedTask::run(mergeTask(weak_from_this(), m_generation, waiting, std::move(request), attempt));
}

// Sends the merge request and waits for the verdict or the time limit. On success the waiting call
// is removed everywhere; otherwise the invitation stays, with an error text, so the user can still
// hold and answer.
QCoro::Task<void> CallCoordinator::mergeTask(Weak weak, quint64 generation, WaitingCall waiting,
                                             CallMergeRequest request, QUuid attempt)
{
    std::shared_ptr<CallCoordinator> self = weak.lock();
    auto current = [&] {
        self = weak.lock();
        return self && self->m_generation == generation && !self->m_closing;
    };
    if (!current())
        co_return;
    // Armed before the request is sent: mergeResultArrived ignores a result when no completion is
    // pending, so a quick reply would otherwise be lost.
    const auto [done, ok] = self->armCompletion(generation);
    self->m_ports.socket->send(QStringLiteral("call:merge-request"), request.data());
    self.reset();
    co_await done;
    if (!current())
        co_return;
    const std::shared_ptr<CallEngine> engine = self->m_current;
    // The verdict alone is not enough. The current call must still be the one named as target, in
    // case it changed during the wait.
    if (*ok && engine->roomId() == request.targetRoom && engine->serverCallId() == request.targetCallId) {
        self->dropInvitation(waiting.roomId, waiting.callId, false);
        engine->setWaitingCall(std::nullopt);
        const std::shared_ptr<VoIPPort> voip = self->m_ports.voip;
        self.reset();
        co_await voip->cancelWaitingCall(waiting.roomId, waiting.callId);
        if (!current())
            co_return;
    } else {
        // mergeResultArrived may already have stored the server's reason; the general text is used
        // only when there is none, as after a timeout.
        self->showWaitingError(self->m_waitingError.value_or(mergeUnconfirmedText), CallWaitingInvitation::keyOf(waiting),
                               attempt);
    }
    self->m_mergeRequest.reset();
    self->finishTransition();
}

// Takes the server's verdict on this user's own request. It must match the request and the wait of
// the current generation. A status other than committed or failed leaves the wait running.
void CallCoordinator::mergeResultArrived(const JSONValue& data)
{
    if (m_waitingTransition != WaitingTransition::merging || !m_mergeRequest || !m_completion || m_closing
        || m_completion->generation != m_generation || !m_mergeRequest->matches(data))
        return;
    const JSONValue* status = data.find(u"status");
    if (!status || status->kind() != JSONValue::Kind::String)
        return;
    // Taken before publish(), so the call to finishCompletion ends exactly this wait and not one
    // that replaced it meanwhile.
    const quint64 generation = m_completion->generation;
    const QUuid attempt = m_completion->attempt;
    const QString verdict = *status->stringValue();
    if (verdict == u"committed") {
        finishCompletion(true, generation, attempt);
    } else if (verdict == u"failed") {
        showWaitingError(mergeFailureText(data), CallWaitingInvitation::Key{m_mergeRequest->sourceRoom,
                                                                           m_mergeRequest->sourceCallId},
                         m_mergeAttempt);
        publish();
        finishCompletion(false, generation, attempt);
    }
}

// Marks a new user action and clears the previous text. Tasks carry the id they started with, so
// an error from an older action is discarded by showWaitingError.
QUuid CallCoordinator::freshAttempt()
{
    m_waitingActionAttempt = QUuid::createUuid();
    m_waitingError.reset();
    m_waitingErrorKey.reset();
    return m_waitingActionAttempt;
}

// Stores a text unless it is out of date: from an earlier attempt, from one the user dismissed, or
// about a call that is no longer the invitation. It does not publish; callers do so themselves or
// through finishTransition.
void CallCoordinator::showWaitingError(const QString& text, const std::optional<CallWaitingInvitation::Key>& key,
                                       std::optional<QUuid> attempt)
{
    if (attempt && *attempt != m_waitingActionAttempt)
        return;
    // Without an attempt the current one is assumed, so a dismissal silences later errors of the
    // same action until freshAttempt begins another.
    if (m_dismissedErrorAttempt == attempt.value_or(m_waitingActionAttempt))
        return;
    if (key && (!m_invitation || m_invitation->key() != *key || m_retired.contains(*key)))
        return;
    m_waitingErrorKey = key;
    m_waitingError = text;
}

void CallCoordinator::dismissWaitingError()
{
    const auto keep = shared_from_this();
    // Remembering the attempt, not just clearing the text, stops a task that is still running from
    // showing its error after the dismissal.
    m_dismissedErrorAttempt = m_waitingActionAttempt;
    m_waitingError.reset();
    m_waitingErrorKey.reset();
    publish();
}

// Handles the other side of a merge, where this user is the caller being invited into another
// room. The offer must name this user and the running call exactly, and no held call or transition
// may be in the way.
void CallCoordinator::mergeOfferArrived(const JSONValue& data)
{
    if (m_mergeProtocolVersion != 1)
        return;
    const std::optional<CallMergeRequest> offer = CallMergeRequest::fromData(data);
    if (!offer)
        return;
    // Only an offer for this user's own running call, with nothing else going on.
    const std::shared_ptr<CallEngine>& engine = m_current;
    if (!engine->myId() || *engine->myId() != offer->callerId || !engine->active()
        || engine->roomId() != offer->sourceRoom || engine->serverCallId() != offer->sourceCallId || m_heldEngine
        || m_waitingTransition || m_closing)
        return;
    const JSONValue* title = data.find(u"title");
    const JSONValue* video = data.find(u"video");
    const JSONValue* requester = data.find(u"requesterId");
    const auto nonEmpty = [](const JSONValue* v) {
        return v && v->kind() == JSONValue::Kind::String && !v->stringValue()->isEmpty();
    };
    // The offer needs a title, a boolean video and a requester other than this user. An offer that
    // got this far is clearly meant for this call, so a gap is reported with a text and not passed
    // over silently.
    if (!nonEmpty(title) || !video || video->kind() != JSONValue::Kind::Bool || !nonEmpty(requester)
        || *requester->stringValue() == offer->callerId) {
        m_waitingError = mergeIncompleteOfferText;
        publish();
        return;
    }
    receiveMergeOffer(*offer, *title->stringValue(), video->isTrue());
}

// Starts the caller's side of the merge as a transition. The abort flag is cleared here, so a
// failure left from an earlier merge does not stop this one.
void CallCoordinator::receiveMergeOffer(const CallMergeRequest& offer, const QString& title, bool video)
{
    const QUuid attempt = freshAttempt();
    m_callerMerge = offer;
    m_callerMergeAborted = false;
    m_waitingTransition = WaitingTransition::merging;
    ++m_generation;
    // Results and commits are compared with this number, so those that arrive after a later
    // transition has begun are ignored.
    m_callerMergeGeneration = m_generation;
    publish();
    SharedTask::run(callerMergeTask(weak_from_this(), m_generation, m_current, offer, title, video, attempt));
}

// Moves this user into the requester's room: park and hold the own call, join on a new engine,
// wait for admission, report readiness and wait for the commit. The own call is left only after
// the commit; until then each failure can return to it.
QCoro::Task<void> CallCoordinator::callerMergeTask(Weak weak, quint64 generation, std::shared_ptr<CallEngine> old,
                                                   CallMergeRequest offer, QString title, bool video, QUuid attempt)
{
    std::shared_ptr<CallCoordinator> self = weak.lock();
    auto current = [&] {
        self = weak.lock();
        return self && self->m_generation == generation && !self->m_closing;
    };
    auto finish = [&] {
        self->m_callerMerge.reset();
        self->m_callerMergeGeneration.reset();
        self->finishTransition();
    };
    if (!current())
        co_return;
    self.reset();
    if (!co_await parkForHold(weak, old, generation))
        co_return;
    self = weak.lock();
    // The server may have reported a failure while the call was being parked. No new engine exists
    // yet, so resuming the own call is enough.
    if (self->m_callerMergeAborted || !old->active()) {
        self.reset();
        if (co_await resumeHeld(weak, old, generation) && current())
            finish();
        co_return;
    }

    // Into the requester's room; the own call waits parked.
    old->acceptsWaitingEvents = false;
    self->m_heldEngine = old;
    self->m_platform->voip().callHoldChanged(true, offer.sourceRoom);
    const std::shared_ptr<CallEngine> fresh = self->spawnEngine();
    self->adopt(fresh);
    SharedTask joining =
        fresh->join(offer.targetRoom, video, std::nullopt, std::nullopt, title, false, std::nullopt, false, std::nullopt);
    self.reset();
    co_await joining;
    if (!current())
        co_return;

    bool committed = false;
    // A failure during the join had no wait to end, so the flag is what tells the task to skip
    // admission and turn back.
    if (!self->m_callerMergeAborted) {
        self.reset();
        const bool admitted = co_await awaitAdmission(weak, fresh, generation);
        if (!current())
            co_return;
        // The room alone does not prove it is the right call; the server's call id there must
        // equal the one in the offer.
        if (admitted && !self->m_callerMergeAborted && fresh->serverCallId() == offer.targetCallId) {
            const auto [done, ok] = self->armCompletion(generation);
            // Set before readiness is sent, because mergeCommitArrived accepts a commit only while
            // this flag is true.
            self->m_callerAwaitingCommit = true;
            self->m_ports.socket->send(QStringLiteral("call:merge-ready"), offer.data());
            self.reset();
            co_await done;
            if (!current())
                co_return;
            self->m_callerAwaitingCommit = false;
            // A commit does not count if a failure was reported as well or the new call has ended
            // by the time this resumes.
            committed = *ok && !self->m_callerMergeAborted && fresh->active();
        }
    }
    self->m_callerAwaitingCommit = false;

    if (committed) {
        // Emptied before the own call leaves, so engineChanged does not treat its end as that of a
        // held call, and leaveAndForget does the cleaning up.
        self->m_heldEngine.reset();
        self.reset();
        if (!co_await leaveAndForget(weak, old, generation) || !current())
            co_return;
        if (self->m_ports.app)
            self->m_ports.app->openCallScreen(offer.targetRoom, video, title);
        finish();
        co_return;
    }

    // Given up: out of the requester's room and back to the own call.
    self.reset();
    if (!co_await leaveAndForget(weak, fresh, generation))
        co_return;
    if (!co_await resumeHeld(weak, old, generation) || !current())
        co_return;
    // A reason already given by the server stays; the general text fills in when none was stored.
    // It carries no key, as it concerns no ringing call.
    self->showWaitingError(self->m_waitingError.value_or(mergeAbandonedText), std::nullopt, attempt);
    finish();
}

// Takes only a failure for the merge of the current generation. Any other status is ignored here,
// since the commit reaches the caller as an event of its own.
void CallCoordinator::callerMergeResult(const JSONValue& data)
{
    if (m_callerMergeGeneration != m_generation || !m_callerMerge->matches(data))
        return;
    const JSONValue* status = data.find(u"status");
    if (!status || status->kind() != JSONValue::Kind::String || *status->stringValue() != u"failed")
        return;
    // The flag is needed besides ending the wait: a failure can arrive while parking or joining,
    // when no wait is pending, and the task then finds it at its next check.
    m_callerMergeAborted = true;
    showWaitingError(mergeFailureText(data), std::nullopt, m_waitingActionAttempt);
    publish();
    // Ends the wait for admission or for the commit, whichever runs.
    finishCompletion(false, std::nullopt, std::nullopt);
}

// Ends the wait for the commit with true. The current engine must be in the target room with the
// target call id, so a commit for another call cannot cause the own call to be left.
void CallCoordinator::mergeCommitArrived(const JSONValue& data)
{
    if (!m_callerMerge || m_callerMergeGeneration != m_generation || !m_callerAwaitingCommit
        || !m_callerMerge->matches(data) || m_current->roomId() != m_callerMerge->targetRoom
        || m_current->serverCallId() != m_callerMerge->targetCallId)
        return;
    finishCompletion(true, std::nullopt, std::nullopt);
}

// Puts the given engine back as the current one and resumes it, or adopts a new idle engine if its
// call is over. True therefore means a usable current engine is in place, not that a call is
// running.
QCoro::Task<bool> CallCoordinator::resumeHeld(Weak weak, std::shared_ptr<CallEngine> engine, quint64 generation)
{
    std::shared_ptr<CallCoordinator> self = weak.lock();
    auto current = [&] {
        self = weak.lock();
        return self && self->m_generation == generation && !self->m_closing;
    };
    if (!current())
        co_return false;
    // Cleared first, so the same engine is never current and held at once.
    self->m_heldEngine.reset();
    const std::shared_ptr<CallEngine> next =
        engine->active() && self->owns(engine) ? engine : self->spawnEngine();
    self->adopt(next);
    // There is nothing to resume on an idle engine; the result only says whether this transition
    // still counts.
    if (!next->active())
        co_return current();
    SharedTask resuming = next->resumeTransmission();
    self.reset();
    co_await resuming;
    if (!current() || self->m_current != next)
        co_return false;
    // The call can end during the resumption, so it is tested again before the platform hears that
    // the hold is over.
    if (next->active() && self->owns(next)) {
        if (next->roomId())
            self->m_platform->voip().callHoldChanged(false, *next->roomId());
        co_return current();
    }
    // Replaces an engine whose call ended while resuming, so that the next call starts on a clean
    // one.
    self->adopt(self->spawnEngine());
    co_return true;
}

// Picks the text for a failed merge: a known reason code first, then the server's own message,
// then a general sentence. For example, the reason "timeout" gives the fixed text even if a
// message is present, while an unknown reason with a message gives that message.
QString CallCoordinator::mergeFailureText(const JSONValue& payload)
{
    static const QString fallback =
        QStringLiteral("Не удалось подтвердить объединение. Прежний разговор продолжается.");
    struct Reason {
        std::initializer_list<const char16_t*> codes;
        const char16_t* text;
    };
    static const Reason reasons[] = {
        {{u"unsupported_caller"}, u"Устройство звонящего пока не поддерживает объединение. Можно удержать и ответить."},
        {{u"unsupported_requester"}, u"Сервер пока не поддерживает объединение с этим устройством."},
        {{u"caller_unavailable", u"disconnected"}, u"Нет связи со звонящим. Попробуйте ещё раз."},
        {{u"stale_session", u"invalid_caller", u"not_waiting_recipient", u"invitation_changed", u"session_ended"},
         u"Входящий звонок изменился или закончился. Прежний разговор продолжается."},
        {{u"target_full"}, u"В звонке уже максимум участников"},
        {{u"already_invited", u"already_in_target"}, u"Этот человек уже приглашён в текущий звонок."},
        {{u"merge_in_progress"}, u"Объединение уже выполняется. Попробуйте ещё раз немного позже."},
        {{u"timeout"}, u"Объединение не подтверждено вовремя. Прежний разговор продолжается."},
    };
    if (payload.kind() != JSONValue::Kind::Object)
        return fallback;
    if (const JSONValue* reason = payload.find(u"reason"); reason && reason->kind() == JSONValue::Kind::String) {
        const QString code = *reason->stringValue();
        for (const Reason& row : reasons)
            for (const char16_t* known : row.codes)
                if (code == QStringView(known))
                    return QString::fromUtf16(row.text);
    }
    if (const JSONValue* message = payload.find(u"message");
        message && message->kind() == JSONValue::Kind::String && !message->stringValue()->isEmpty())
        return *message->stringValue();
    return fallback;
}

// Describes the held call for display. Nothing is returned once the call has ended or has no room,
// even if the engine is still in the slot.
std::optional<CallCoordinator::HeldCall> CallCoordinator::heldCall() const
{
    if (!m_heldEngine || !m_heldEngine->active() || !m_heldEngine->roomId())
        return std::nullopt;
    return HeldCall{*m_heldEngine->roomId(), m_heldEngine->roomTitle().value_or(QStringLiteral("Звонок")),
                    m_heldEngine->isVideo()};
}

// Swaps the current and the held call, or simply brings the held one back when the current call
// has ended. engineChanged and finishTransition use it for the second case.
SharedTask CallCoordinator::switchHeldCall()
{
    const auto keep = shared_from_this();
    if (m_waitingTransition || !m_heldEngine || !m_heldEngine->active())
        return SharedTask::finished();
    m_waitingTransition = WaitingTransition::switching;
    m_waitingError.reset();
    ++m_generation;
    publish();
    return SharedTask::run(switchTask(weak_from_this(), m_generation));
}

// Parks the current engine, exchanges the roles and resumes the held one. Both engines are kept by
// this task, so neither is destroyed during the waits even if the coordinator lets go of it.
QCoro::Task<void> CallCoordinator::switchTask(Weak weak, quint64 generation)
{
    std::shared_ptr<CallCoordinator> self = weak.lock();
    auto current = [&] {
        self = weak.lock();
        return self && self->m_generation == generation && !self->m_closing;
    };
    const std::shared_ptr<CallEngine> old = self->m_current;
    const std::shared_ptr<CallEngine> held = self->m_heldEngine;
    // If the old engine is still tearing down its media, that finishes first, before the other
    // call starts its own.
    if (const std::optional<SharedTask> teardown = old->mediaTeardownTask()) {
        self.reset();
        co_await *teardown;
        if (!current())
            co_return;
    }
    self.reset();
    if (!co_await parkForHold(weak, old, generation))
        co_return;
    self = weak.lock();
    if (!held->active() || !self->owns(held)) {
        self->finishTransition();
        co_return;
    }
    old->acceptsWaitingEvents = false;
    // A call that is still active takes the held slot, which makes this a true swap. One that has
    // ended leaves the slot empty, and its records are removed.
    if (old->active()) {
        self->m_heldEngine = old;
        if (old->roomId())
            self->m_platform->voip().callHoldChanged(true, *old->roomId());
    } else {
        self->m_heldEngine.reset();
        self->forget(old);
    }
    self->adopt(held);
    // A caller who is still ringing moves along to the resumed engine, so the waiting call stays
    // visible there. An expired or already selected invitation is not handed over.
    if (self->m_invitation && !self->m_selectedInvitation
        && self->m_invitation->expiresAt.microsecondsSinceEpoch > self->m_ports.clock->now().microsecondsSinceEpoch)
        held->setWaitingCall(self->m_invitation->call);
    SharedTask resuming = held->resumeTransmission();
    self.reset();
    co_await resuming;
    if (!current())
        co_return;
    if (const std::optional<QString> room = held->roomId()) {
        self->m_platform->voip().callHoldChanged(false, *room);
        if (self->m_ports.app)
            self->m_ports.app->openCallScreen(*room, held->isVideo(), held->roomTitle().value_or(QString()));
    }
    self->finishTransition();
}

// The user's hold button. It is ignored during a transition, which parks and resumes engines
// itself.
void CallCoordinator::setHold(bool hold)
{
    const auto keep = shared_from_this();
    if (m_waitingTransition || !m_current->active())
        return;
    holdEngine(m_current, hold);
}

// Applies a hold or release in two stages: the engine's state at once, the capture later in
// holdTask. An automatic hold that the user now asks for is confirmed instead of being applied
// again.
void CallCoordinator::holdEngine(const std::shared_ptr<CallEngine>& engine, bool hold)
{
    // Quick toggling leaves several tasks queued, and the number picks the last. After a hold with
    // number 5 and a release with number 6, the first task finds 6 and stops.
    const quint64 request = ++m_holdRequestGeneration;
    // Transmission is cut here and does not wait for the queued task, so nothing more is sent once
    // the user has asked for the hold.
    if (hold)
        engine->setTransmissionAllowed(false);
    // The hold and its signal first; the capture follows on a later turn.
    if (engine->active() && engine->onHold() == hold && engine->autoHeld())
        engine->confirmAutoHold();
    else
        engine->applyHold(hold);
    m_holdTask = SharedTask::run(holdTask(weak_from_this(), engine, hold, request));
}

QCoro::Task<void> CallCoordinator::holdTask(Weak weak, std::weak_ptr<CallEngine> target, bool hold, quint64 request)
{
    // A zero sleep returns to the event loop once, so the state change is handled before the
    // capture is touched.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    SharedTask step = SharedTask::finished();
    {
        // Only the newest request parks or resumes, and only the current engine.
        const auto self = weak.lock();
        const auto engine = target.lock();
        if (!self || !engine || self->m_holdRequestGeneration != request || self->m_current != engine
            || !engine->active() || self->m_closing)
            co_return;
        // The task is started inside this block and awaited outside it, so the strong references
        // to coordinator and engine are released before the wait.
        step = hold ? engine->parkTransmission() : engine->resumeTransmission();
    }
    co_await step;
}

// Carries out a hold or release that came from the system, for either call. Releasing the held
// call means switching to it; the current call is held or released in place. Other rooms are
// ignored.
void CallCoordinator::systemHold(const QString& room, bool held)
{
    const auto keep = shared_from_this();
    if (m_heldEngine && m_heldEngine->roomId() == room) {
        if (held)
            return;
        // A release that comes during a transition cannot be followed, so the platform is told
        // that the call is still on hold and its display matches again.
        if (!m_waitingTransition)
            switchHeldCall();
        else
            m_platform->voip().callHoldChanged(true, room);
        return;
    }
    if (m_current->roomId() == room) {
        // The current call is parked by the running transition; a release now would start it
        // transmitting halfway through, so the hold is reported back instead.
        if (!held && !m_current->transmissionAllowed() && m_waitingTransition) {
            m_platform->voip().callHoldChanged(true, room);
            return;
        }
        holdEngine(m_current, held);
    }
}

// Leaves the current call and abandons any answer or merge under way. A held call is not left:
// engineChanged brings it back once the current one is inactive.
SharedTask CallCoordinator::leave()
{
    const auto keep = shared_from_this();
    m_waitingError.reset();
    m_waitingErrorKey.reset();
    // Done before cancelTransition, which clears m_pendingIncoming and with it the room and callId
    // needed for the platform cancel.
    if (m_pendingIncoming)
        dropInvitation(m_pendingIncoming->room, m_pendingIncoming->callId, true);
    if (m_selectedInvitation)
        dropInvitation(m_selectedInvitation->room, m_selectedInvitation->callId, true);
    cancelTransition();
    m_selectedInvitation.reset();
    return m_current->leave();
}

// Ends the call in one room, whether it is being answered, current or held. Ending the held call
// leaves the current one alone, and engineChanged empties the held slot afterwards.
void CallCoordinator::end(const QString& room)
{
    const auto keep = shared_from_this();
    if (m_pendingIncoming && m_pendingIncoming->room == room) {
        dropInvitation(m_pendingIncoming->room, m_pendingIncoming->callId, true);
        cancelTransition();
        m_pendingIncoming.reset();
    }
    if (m_current->roomId() == room)
        leave();
    else if (m_heldEngine && m_heldEngine->roomId() == room)
        m_heldEngine->leave();
}

// Ends everything at once: invitation, transition, current and held call. m_closing is set before
// anything is dropped, so the changes this sets off do not promote a caller or switch to the held
// call.
SharedTask CallCoordinator::leaveAll()
{
    const auto keep = shared_from_this();
    // A queued holdTask finds itself outdated and does not resume capture during the teardown.
    ++m_holdRequestGeneration;
    m_closing = true;
    // Numbers this run so that, when leaveAll is called twice, only the task of the later one
    // reopens the coordinator.
    const quint64 run = ++m_leaveAllRun;
    if (m_pendingIncoming)
        dropInvitation(m_pendingIncoming->room, m_pendingIncoming->callId, true);
    if (m_invitation)
        dropInvitation(m_invitation->call.roomId, m_invitation->call.callId, true);
    m_waitingError.reset();
    m_waitingErrorKey.reset();
    m_incomingCall.reset();
    m_selectedInvitation.reset();
    cancelTransition();
    // Taken out of the slot, so engineChanged does not handle its end as that of a held call;
    // leaveAllTask removes its records after the leave.
    const std::shared_ptr<CallEngine> held = std::exchange(m_heldEngine, nullptr);
    const std::optional<WaitingCall> answering = std::exchange(m_pendingAnswer, std::nullopt);
    // Both calls are silenced before either begins to leave, so neither goes on transmitting while
    // the other is torn down.
    m_current->setTransmissionAllowed(false);
    if (held)
        held->setTransmissionAllowed(false);
    // Both leaves are requested here, before the task waits on anything, so the held call's leave
    // does not have to wait for the current one to finish.
    SharedTask currentLeave = m_current->leave();
    std::optional<SharedTask> heldLeave;
    if (held)
        heldLeave = held->leave();
    return SharedTask::run(leaveAllTask(weak_from_this(), run, answering, currentLeave, heldLeave, held));
}

// Waits for the teardown begun by leaveAll. An answer still in progress on the platform is
// cancelled first, and the tasks are passed in, so the waiting works even if the coordinator
// disappears.
QCoro::Task<void> CallCoordinator::leaveAllTask(Weak weak, quint64 leaveRun, std::optional<WaitingCall> answering,
                                                SharedTask currentLeave, std::optional<SharedTask> heldLeave,
                                                std::shared_ptr<CallEngine> held)
{
    if (answering) {
        std::shared_ptr<VoIPPort> voip;
        if (const auto self = weak.lock())
            voip = self->m_ports.voip;
        if (voip)
            co_await voip->cancelWaitingCall(answering->roomId, answering->callId);
    }
    co_await currentLeave;
    if (heldLeave)
        co_await *heldLeave;
    const auto self = weak.lock();
    if (!self)
        co_return;
    // The records are kept until the leave is complete, because the engine still uses its platform
    // port while leaving.
    if (held)
        self->forget(held);
    // A leave() or end() during the teardown moves the generation on but must not leave
    // the coordinator closing: only a newer leaveAll keeps it.
    if (self->m_leaveAllRun == leaveRun)
        self->m_closing = false;
    self->publish();
}

} // namespace qelt
