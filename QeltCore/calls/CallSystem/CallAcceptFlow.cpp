#include "CallSystem/CallAcceptFlow.h"

#include "CallModel/CallSignal.h"

#include <QtCore/QTimer>

#include <QCoro/QCoroTimer>

namespace qelt {

using Call = CallAcceptFlow::Call;

// Shared with the joins under way, which hold it across their awaits; once the flow is
// gone (`alive` false) a join stops at its next step and calls nothing of the owner's.
struct CallAcceptFlow::State {
    Accept onAccept;
    AcceptCall onAcceptCall;
    Decline onDecline;
    DeclineSession onDeclineSession;
    IsCallActive isCallActive;
    EndActiveCall endActiveCall;
    Ended onEnded;
    OpenCallScreen openCallScreen;
    Emit emit;
    Log log;
    Sleep sleep;

    std::optional<Call> pending;
    std::optional<Call> pendingAccept;
    QList<QString> pendingDeclines;
    QList<std::optional<QString>> pendingDeclineIds;
    std::optional<QString> acceptedRoom;
    std::optional<QString> acceptedCallKitId;
    bool lastHold = false;

    bool alive = true;

    bool active() const { return isCallActive && isCallActive(); }

    void write(const QString& line) const
    {
        if (log)
            log(line);
    }
    void send(const QString& event, const JSONValue& payload) const
    {
        if (emit)
            emit(event, payload);
    }

    void holdAccepted(const Call& c)
    {
        acceptedRoom = c.roomId;
        acceptedCallKitId = c.callKitId;
        lastHold = false;
    }
    void forgetAccepted()
    {
        acceptedRoom.reset();
        acceptedCallKitId.reset();
        lastHold = false;
        pendingAccept.reset();
    }

    void tryOpen()
    {
        if (!pending)
            return;
        if (pending->roomId.isEmpty()) {
            pending.reset();
            return;
        }
        if (pendingAccept)
            return;
        if (isCallActive && !isCallActive()) {
            pending.reset();
            return;
        }
        if (!openCallScreen)
            return;
        const Call c = *pending;
        write(QStringLiteral("VoIP: открываем экран принятого звонка комнаты ") + c.roomId);
        pending.reset();
        const OpenCallScreen open = openCallScreen; // the callback may replace itself
        open(c.roomId, c.video, c.callerName);
    }
};

namespace {

QCoro::Task<void> enter(std::shared_ptr<CallAcceptFlow::State> s, Call c)
{
    // Already in this call: only the screen.
    if (s->acceptedRoom == c.roomId && s->active()) {
        s->tryOpen();
        co_return;
    }

    // The owner answers the call and ends any other itself.
    if (s->onAcceptCall) {
        s->send(QStringLiteral("call:accepted"), CallOutgoing::accepted(c.roomId));
        const CallAcceptFlow::AcceptCall accept = s->onAcceptCall;
        bool ok = false;
        try {
            ok = co_await accept(c);
        } catch (...) {
            ok = false;
        }
        if (!s->alive)
            co_return;
        // Only the accept still pending is settled here; the "call:accepted" already sent stands.
        if (s->pending == c) {
            if (ok) {
                s->holdAccepted(c);
                s->tryOpen();
            } else {
                s->pending.reset();
            }
        }
        co_return;
    }

    if (s->active() && s->acceptedRoom != c.roomId) {
        if (s->endActiveCall) {
            const CallAcceptFlow::EndActiveCall end = s->endActiveCall;
            try {
                co_await end();
            } catch (...) {
            }
            if (!s->alive)
                co_return;
        } else if (s->acceptedRoom && !s->acceptedRoom->isEmpty() && s->onEnded) {
            const CallAcceptFlow::Ended ended = s->onEnded;
            ended(*s->acceptedRoom);
        }
        for (int i = 0; i < CallAcceptFlow::endPollLimit && s->active(); ++i) {
            try {
                co_await s->sleep(CallAcceptFlow::endPollInterval);
            } catch (...) {
                // a cancelled pause counts as a finished one
            }
            if (!s->alive)
                co_return;
        }
        // After the last pause the new call is joined whether or not the old one has ended.
        s->write(QStringLiteral("VoIP: прежний разговор завершён, входим в новый"));
        if (!s->pending)
            co_return; // withdrawn while we waited
    }

    s->holdAccepted(c);
    s->send(QStringLiteral("call:accepted"), CallOutgoing::accepted(c.roomId));
    if (s->onAccept) {
        const CallAcceptFlow::Accept accept = s->onAccept;
        accept(c.roomId, c.video, c.callerName);
    } else {
        s->pendingAccept = c;
    }
    s->tryOpen();
}

} // namespace

CallAcceptFlow::CallAcceptFlow(Emit emit, Log log, Sleep sleep) : m_state(std::make_shared<State>())
{
    m_state->emit = std::move(emit);
    m_state->log = std::move(log);
    m_state->sleep = sleep ? std::move(sleep) : Sleep([](std::chrono::milliseconds d) { return QCoro::sleepFor(d); });
}

CallAcceptFlow::~CallAcceptFlow()
{
    m_state->alive = false;
}

const CallAcceptFlow::Accept& CallAcceptFlow::onAccept() const { return m_state->onAccept; }
const CallAcceptFlow::AcceptCall& CallAcceptFlow::onAcceptCall() const { return m_state->onAcceptCall; }
const CallAcceptFlow::Decline& CallAcceptFlow::onDecline() const { return m_state->onDecline; }
const CallAcceptFlow::DeclineSession& CallAcceptFlow::onDeclineSession() const { return m_state->onDeclineSession; }
const CallAcceptFlow::IsCallActive& CallAcceptFlow::isCallActive() const { return m_state->isCallActive; }
const CallAcceptFlow::EndActiveCall& CallAcceptFlow::endActiveCall() const { return m_state->endActiveCall; }
const CallAcceptFlow::Ended& CallAcceptFlow::onEnded() const { return m_state->onEnded; }
const CallAcceptFlow::OpenCallScreen& CallAcceptFlow::openCallScreen() const { return m_state->openCallScreen; }
const CallAcceptFlow::Emit& CallAcceptFlow::emitter() const { return m_state->emit; }
const CallAcceptFlow::Log& CallAcceptFlow::log() const { return m_state->log; }

void CallAcceptFlow::setOnAccept(Accept callback)
{
    m_state->onAccept = std::move(callback);
    if (!m_state->onAccept || !m_state->pendingAccept)
        return;
    const Call kept = *m_state->pendingAccept;
    m_state->pendingAccept.reset();
    const Accept accept = m_state->onAccept;
    accept(kept.roomId, kept.video, kept.callerName);
    m_state->tryOpen();
}

void CallAcceptFlow::setOnAcceptCall(AcceptCall callback)
{
    m_state->onAcceptCall = std::move(callback);
    if (!m_state->onAcceptCall || !m_state->pendingAccept)
        return;
    const Call kept = *m_state->pendingAccept;
    m_state->pendingAccept.reset();
    // Handed over from the event loop, so that the setter returns first.
    QTimer::singleShot(0, [weak = std::weak_ptr<State>(m_state), kept] {
        const std::shared_ptr<State> s = weak.lock();
        if (s && s->alive)
            enter(s, kept); // runs on by itself
    });
}

void CallAcceptFlow::setOnDecline(Decline callback) { m_state->onDecline = std::move(callback); }
void CallAcceptFlow::setOnDeclineSession(DeclineSession callback) { m_state->onDeclineSession = std::move(callback); }
void CallAcceptFlow::setIsCallActive(IsCallActive callback) { m_state->isCallActive = std::move(callback); }
void CallAcceptFlow::setEndActiveCall(EndActiveCall callback) { m_state->endActiveCall = std::move(callback); }
void CallAcceptFlow::setOnEnded(Ended callback) { m_state->onEnded = std::move(callback); }
void CallAcceptFlow::setEmit(Emit callback) { m_state->emit = std::move(callback); }
void CallAcceptFlow::setLog(Log callback) { m_state->log = std::move(callback); }

void CallAcceptFlow::setOpenCallScreen(OpenCallScreen callback)
{
    m_state->openCallScreen = std::move(callback);
    m_state->tryOpen();
}

const std::optional<Call>& CallAcceptFlow::pending() const { return m_state->pending; }
const std::optional<Call>& CallAcceptFlow::pendingAccept() const { return m_state->pendingAccept; }
const QList<QString>& CallAcceptFlow::pendingDeclines() const { return m_state->pendingDeclines; }
const std::optional<QString>& CallAcceptFlow::acceptedRoom() const { return m_state->acceptedRoom; }
const std::optional<QString>& CallAcceptFlow::acceptedCallKitId() const { return m_state->acceptedCallKitId; }
bool CallAcceptFlow::lastHold() const { return m_state->lastHold; }

QCoro::Task<void> CallAcceptFlow::accepted(Call call)
{
    const std::shared_ptr<State> s = m_state;
    s->pending = call;
    if (call.roomId.isEmpty()) {
        s->tryOpen();
        co_return;
    }
    co_await enter(s, std::move(call));
}

QCoro::Task<void> CallAcceptFlow::resume(Call call)
{
    const std::shared_ptr<State> s = m_state;
    s->pending = call;
    co_await enter(s, std::move(call));
}

void CallAcceptFlow::declined(const QString& room, const std::optional<QString>& callId)
{
    if (room.isEmpty())
        return;
    m_state->send(QStringLiteral("call:decline"), CallOutgoing::decline(room, true, callId));
    if (m_state->onDeclineSession) {
        m_state->onDeclineSession(room, callId);
    } else if (m_state->onDecline) {
        m_state->onDecline(room);
    } else {
        m_state->pendingDeclines.append(room);
        m_state->pendingDeclineIds.append(callId);
    }
}

void CallAcceptFlow::flushPendingDecline()
{
    State& s = *m_state;
    if ((!s.onDeclineSession && !s.onDecline) || s.pendingDeclines.isEmpty())
        return;
    const QList<QString> rooms = std::exchange(s.pendingDeclines, {});
    const QList<std::optional<QString>> ids = std::exchange(s.pendingDeclineIds, {});
    const DeclineSession session = s.onDeclineSession;
    const Decline decline = s.onDecline;
    for (qsizetype i = 0; i < std::min(rooms.size(), ids.size()); ++i) {
        if (session)
            session(rooms[i], ids[i]);
        else
            decline(rooms[i]);
    }
}

void CallAcceptFlow::timedOut(const QString& room, const std::optional<QString>& callId)
{
    if (!room.isEmpty())
        m_state->send(QStringLiteral("call:decline"), CallOutgoing::decline(room, false, callId));
}

void CallAcceptFlow::callEnded(const QString& room)
{
    State& s = *m_state;
    if (room.isEmpty()) {
        s.pending.reset();
        s.forgetAccepted();
        return;
    }
    if (s.pending && s.pending->roomId == room)
        s.pending.reset();
    if (s.acceptedRoom == room)
        s.forgetAccepted();
    if (s.onEnded)
        s.onEnded(room);
}

void CallAcceptFlow::callKitCallGone(const QString& callKitId)
{
    if (m_state->acceptedCallKitId == callKitId)
        m_state->forgetAccepted();
}

void CallAcceptFlow::conversationEnded()
{
    m_state->acceptedRoom.reset();
    m_state->acceptedCallKitId.reset();
    m_state->lastHold = false;
}

void CallAcceptFlow::roomLeft(const QString& room)
{
    if (m_state->pending && m_state->pending->roomId == room)
        m_state->pending.reset();
}

void CallAcceptFlow::reset()
{
    m_state->pending.reset();
    m_state->forgetAccepted();
}

bool CallAcceptFlow::holdFromSystem(const QString& callKitId, bool onHold)
{
    State& s = *m_state;
    if (s.acceptedCallKitId && *s.acceptedCallKitId != callKitId)
        return false;
    if (!s.active())
        return false;
    if (onHold == s.lastHold)
        return false;
    s.lastHold = onHold;
    return true;
}

std::optional<QString> CallAcceptFlow::holdFromEngine(bool onHold)
{
    if (onHold == m_state->lastHold)
        return std::nullopt;
    m_state->lastHold = onHold;
    return m_state->acceptedCallKitId;
}

bool CallAcceptFlow::canReconcile() const
{
    if (m_state->pending || m_state->pendingAccept)
        return false;
    return !m_state->isCallActive || !m_state->isCallActive();
}

void CallAcceptFlow::tryOpen()
{
    m_state->tryOpen();
}

} // namespace qelt
