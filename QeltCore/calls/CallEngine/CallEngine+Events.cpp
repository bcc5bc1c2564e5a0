// The server's call events and the socket's connectivity events, as the engine takes them.

#include "CallEngine/CallEngine.h"

#include "CallEngine/IncomingCallGate.h"
#include "CallModel/CallPayload.h"
#include "CallModel/CallSignal.h"
#include "CallModel/CallStatsReport.h"
#include "CallPorts/CallRoles.h"
#include "CallPorts/CallTexts.h"
#include "CallPorts/CallTiming.h"

#include <array>
#include <cstring>

namespace qelt {

namespace {

// The plain text of a member in a log line: "null" when absent or null, else its text (a list or an
// object written out as the call log writes JSON), cut at 128.
// A view of a text the event already holds; only a text read here for the line is kept in `made`.
struct PlainText {
    QString made;
    QStringView shown;
    bool cut = false;

    // `known`, when given, is the member's text as the event was decoded with it.
    explicit PlainText(const JSONValue* value, const QString* known = nullptr)
    {
        QStringView text;
        if (known) {
            text = *known;
        } else if (!value || value->isNull()) {
            text = u"null";
        } else if (std::optional<QString> read = callPayloadText(value)) {
            made = std::move(*read);
            text = made;
        } else {
            made = callLogText(*value);
            text = made;
        }
        cut = text.size() > 128;
        shown = cut ? text.left(128) : text;
    }
    PlainText(const PlainText&) = delete;
    qsizetype size() const { return shown.size() + (cut ? 1 : 0); }
    void writeTo(char16_t*& out) const
    {
        std::memcpy(out, shown.utf16(), std::size_t(shown.size()) * sizeof(char16_t));
        out += shown.size();
        if (cut)
            *out++ = u'…';
    }
};

const QString* presentText(const std::optional<QString>& text)
{
    return text ? &*text : nullptr;
}

void write(char16_t*& out, QStringView text)
{
    std::memcpy(out, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
    out += text.size();
}

// The parts of a line are a few letters long: a plain loop beats a call to memcmp.
bool sameUnits(const char16_t* at, QStringView text)
{
    return callPayloadSameUnits(at, text.utf16(), text.size());
}

// "событие <name> room=<room> от=<who>", the line logged for every server event.
class EventLine {
public:
    static constexpr QStringView head = u"событие ";
    static constexpr QStringView roomPart = u" room=";
    static constexpr QStringView fromPart = u" от=";

    EventLine(QStringView name, const PlainText& room, const PlainText& who) : m_name(name), m_room(room), m_who(who) {}

    qsizetype size() const
    {
        return head.size() + m_name.size() + roomPart.size() + m_room.size() + fromPart.size() + m_who.size();
    }
    // Whether `line`, made with a name and room of `nameSize` and `roomSize` units, is this
    // line. With those sizes equal the fixed parts stand at the same places in both, so only
    // the texts are compared; the sender, last, tells most lines of a call apart.
    bool is(const QString& line, qsizetype nameSize, qsizetype roomSize) const
    {
        if (line.size() != size() || nameSize != m_name.size() || roomSize != m_room.size())
            return false;
        const char16_t* units = reinterpret_cast<const char16_t*>(line.constData());
        if (!sameText(units + line.size() - m_who.size(), m_who))
            return false;
        const char16_t* name = units + head.size();
        return sameUnits(name, m_name) && sameText(name + m_name.size() + roomPart.size(), m_room);
    }
    qsizetype nameSize() const { return m_name.size(); }
    qsizetype roomSize() const { return m_room.size(); }
    QString made() const
    {
        QString line(size(), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(line.data());
        write(out, head);
        write(out, m_name);
        write(out, roomPart);
        m_room.writeTo(out);
        write(out, fromPart);
        m_who.writeTo(out);
        return line;
    }

private:
    static bool sameText(const char16_t* at, const PlainText& text)
    {
        return sameUnits(at, text.shown) && (!text.cut || at[text.shown.size()] == u'…');
    }

    QStringView m_name;
    const PlainText& m_room;
    const PlainText& m_who;
};

// The event lines made last on this thread, replaced in turn. A call's events name a few
// kinds, one room and a handful of people, so most lines are one of these, shared again
// instead of made anew for each event.
class RecentEventLines {
public:
    // The kept line, valid until the next call.
    const QString& lineFor(const EventLine& line)
    {
        // From the line of the last event on: the events come round in the same order
        // each time, so the line wanted is most often that one or the next.
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const std::size_t at = (m_last + i) % m_lines.size();
            const Kept& kept = m_lines[at];
            if (line.is(kept.line, kept.nameSize, kept.roomSize)) {
                m_last = at;
                return kept.line;
            }
        }
        m_last = m_next;
        m_next = (m_next + 1) % m_lines.size();
        m_lines[m_last] = {line.made(), line.nameSize(), line.roomSize()};
        return m_lines[m_last].line;
    }

private:
    struct Kept {
        QString line;
        qsizetype nameSize = 0;
        qsizetype roomSize = 0;
    };
    std::array<Kept, 16> m_lines;
    std::size_t m_next = 0;
    std::size_t m_last = 0;
};

} // namespace

void CallEngine::handle(const SocketEvent& event, const CallEvent& call)
{
    const auto keep = shared_from_this();
    receive(event, call);
}

void CallEngine::receive(const SocketEvent& event, const CallEvent& call)
{
    if (!isJoinCurrent(m_join->generation()))
        return;
    if (m_ports.requestSession116 && event.originalSession084 != m_join->session())
        return;
    // Every admitted event first lets invitations that ran out go, whatever it turns out to be.
    expireInvitations116();

    switch (call.kind) {
    case CallEvent::Kind::disconnected:
        m_moderation->reset();
        m_conference116.reset(false);
        if (m_active) {
            // An acknowledgement from before the loss says nothing of the room now.
            expireStaleAck(m_ports.socket->isConnected());
            refreshPhase();
            publishChange();
        }
        return;
    case CallEvent::Kind::connected:
        socketConnected();
        return;
    case CallEvent::Kind::microphoneMuted:
        m_moderation->takeMute(event.data);
        return;
    case CallEvent::Kind::moderationResult:
        m_moderation->takeResult(event.data);
        return;
    case CallEvent::Kind::ready:
        return;
    default:
        handleServerEvent(event, call);
        return;
    }
}

void CallEngine::socketConnected()
{
    m_moderation->reset();
    m_conference116.reset(false);
    if (!m_active || !m_roomId)
        return;
    log(QStringLiteral("сокет переподключился — входим в комнату заново"));
    refreshPhase();
    if (!m_phaseClock.acked())
        m_phaseClock.joinSent();
    m_join->sendJoin(false);
    sendNetState();
    if (m_hold.onHold())
        sendHoldState();
    const Date now = m_ports.clock->now();
    const QList<QString> ids = m_peers.ids();
    for (const QString& id : ids) {
        const auto peer = m_peers.value(id);
        if (!peer || peer->isConnected() || CallRoles::isPolite(m_myId, id) || peer->restarting)
            continue;
        if (peer->lastIceRestartAt && peer->connectionState() != CallConnectionState::failed
            && now.microsecondsSinceEpoch - peer->lastIceRestartAt->microsecondsSinceEpoch
                   < qint64(CallTiming::iceRestartMinInterval * 1e6)) {
            log(QStringLiteral("ICE restart → ") + id + QStringLiteral(" пропущен: был недавно"));
            continue;
        }
        m_negotiation->restartIce(id, peer->pc);
    }
}

void CallEngine::handleServerEvent(const SocketEvent& event, const CallEvent& call)
{
    // A signal names its room and sender as decoded, and a network report with no sender its
    // room and user: the line and the room check then take those texts and the decoded call
    // id, and the payload is not read at all (most of a call's traffic comes so, read from its
    // frame and never made into a value). A decoded sender is a member that is there and not
    // null, so the line never reads the user id then.
    const auto* signal = std::get_if<CallServerEvent::Signal>(&call.server.value);
    const auto* net = std::get_if<CallServerEvent::PeerNet>(&call.server.value);
    const bool decodedWhole = (signal && signal->room && signal->from)
        || (net && net->room && !call.fromGiven && !net->userId.isEmpty());
    const JSONValue* from = nullptr;
    const JSONValue* roomValue = nullptr;
    const JSONValue* userId = nullptr;
    if (!decodedWhole) {
        static constexpr std::array<QStringView, 3> keys{u"from", u"room", u"userId"};
        const auto found = callPayloadMembers(event.data.value(), keys);
        from = found[0];
        roomValue = found[1];
        userId = found[2];
    }
    // One line for every event, written for each candidate of a burst: most are a line of
    // the last events again, compared in place; a new one is sized first, then filled once.
    // The room and the person as decoded, where the event was: a network report reads its
    // user's id, and a non-empty one is the text the line would read.
    const CallServerEvent& decoded = call.server;
    const bool fromShown = (signal && signal->from) || (from && !from->isNull()) || (net && call.fromGiven);
    const QString* knownWho = nullptr;
    if (signal && fromShown)
        knownWho = presentText(signal->from);
    else if (net && !fromShown)
        knownWho = net->userId.isEmpty() ? nullptr : &net->userId;
    const std::optional<QString>& room = decoded.room();
    const PlainText roomText(roomValue, presentText(room));
    const PlainText whoText(fromShown ? from : userId, knownWho);
    thread_local RecentEventLines lines;
    log(lines.lineFor(EventLine(event.name, roomText, whoText)));
    if (room) {
        // Every event of the call compares its room: inline, as a word or two.
        if (!m_roomId || m_roomId->size() != room->size()
            || !sameUnits(reinterpret_cast<const char16_t*>(m_roomId->constData()), *room))
            return;
        if (call.callId && m_serverCallId && *m_serverCallId != *call.callId)
            return;
    } else if (requiresRoomForMedia && call.kind != CallEvent::Kind::ongoing
               && call.kind != CallEvent::Kind::cancelled) {
        return;
    }

    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, CallServerEvent::Peers>) {
                handleRoster(e, event.data.value());
            } else if constexpr (std::is_same_v<E, CallServerEvent::Invited>) {
                markInvited(QList<InvitedPeer>(e.peers.begin(), e.peers.end()));
            } else if constexpr (std::is_same_v<E, CallServerEvent::PeerJoined>) {
                if (e.userId)
                    peerJoined(*e.userId, e.name);
            } else if constexpr (std::is_same_v<E, CallServerEvent::Signal>) {
                if (e.from && call.signal)
                    handleSignal(*e.from, *call.signal);
            } else if constexpr (std::is_same_v<E, CallServerEvent::PeerNet>) {
                peerNetReported(e);
            } else if constexpr (std::is_same_v<E, CallServerEvent::PeerLeft>) {
                if (!e.userId)
                    return;
                m_conference116.left(*e.userId);
                m_moderation->targetLeft(*e.userId);
                endInvitation(*e.userId, false);
                log(QStringLiteral("участник ") + *e.userId + QStringLiteral(" вышел"));
                dropPeer(*e.userId, true);
            } else if constexpr (std::is_same_v<E, CallServerEvent::Declined>) {
                // A decline of an earlier invitation of the person ends nothing.
                if (!m_invites.isFresh(e.by, event.data.find(u"inviteRevision")))
                    return;
                if (!e.by.isEmpty())
                    endInvitation(e.by, true);
                if (m_direct && m_peers.isEmpty()) {
                    log(QStringLiteral("собеседник отклонил вызов"));
                    m_endWithBusy = true;
                    m_systemEndReason = CallSystemEndReason::remote;
                    leave();
                }
            } else if constexpr (std::is_same_v<E, CallServerEvent::Busy>) {
                const QList<QString> names(e.names.begin(), e.names.end());
                log(QStringLiteral("занято: ")
                    + (names.isEmpty() ? QStringLiteral("без имён") : names.join(QStringLiteral(", ")))
                    + QStringLiteral(" всеЗаняты=") + (e.all ? QStringLiteral("true") : QStringLiteral("false")));
                if (!e.all || !m_peers.isEmpty() || m_peerEverJoined) {
                    m_lastError = CallTexts::busy(names, false);
                    publishChange();
                } else {
                    m_lastError = CallTexts::busy(names, true);
                    m_endWithBusy = true;
                    m_systemEndReason = CallSystemEndReason::remote;
                    leave();
                }
            } else if constexpr (std::is_same_v<E, CallServerEvent::InviteFailed>) {
                if (!e.reason.isEmpty()) {
                    m_lastError = e.reason;
                    m_invites.setError(e.reason);
                    publishChange();
                }
            } else if constexpr (std::is_same_v<E, CallServerEvent::Cancelled>) {
                if (e.roomId) {
                    if (const CallHold::Withdrawn withdrawn = m_hold.withdraw(*e.roomId, e.callId);
                        withdrawn != CallHold::Withdrawn::notWaiting) {
                        if (withdrawn == CallHold::Withdrawn::dropped) {
                            log(QStringLiteral("ожидающий вызов снят"));
                            publishChange();
                        }
                        return;
                    }
                }
                if (!e.roomId && requiresRoomForMedia)
                    return;
                if (e.callId && m_serverCallId && e.roomId == m_roomId && *e.callId != *m_serverCallId)
                    return;
                if (e.roomId && (!m_roomId || *m_roomId != *e.roomId))
                    return;
                if (!m_peers.isEmpty())
                    return;
                log(QStringLiteral("собеседник отменил звонок"));
                m_systemEndReason = CallSystemEndReason::remote;
                leave();
            } else if constexpr (std::is_same_v<E, CallServerEvent::Ongoing>) {
                if (!m_active)
                    return;
                const std::optional<IncomingCallInfo> info =
                    CallOngoingRoute::route(decoded, m_myId, true, false);
                if (acceptsWaitingEvents && info && !info->roomId.isEmpty()
                    && std::optional<QString>(info->roomId) != m_roomId) {
                    m_hold.setWaiting(info->asWaiting());
                    publishChange();
                }
            }
        },
        decoded.value);
}

void CallEngine::handleRoster(const CallServerEvent::Peers& roster, const JSONValue& data)
{
    const JSONValue* callId = data.find(u"callId");
    if (callId && callId->kind() == JSONValue::Kind::String && !callId->stringValue()->isEmpty())
        m_serverCallId = callId->stringValue();
    m_joinRetry.stop();
    auto refuse = [&](const QString& line, const QString& text) {
        log(line);
        m_lastError = text;
        m_systemEndReason = CallSystemEndReason::failed;
        leave();
    };
    if (roster.denied) {
        refuse(QStringLiteral("вход отклонён: нет права на этот звонок"), CallTexts::denied);
        return;
    }
    if (m_phaseClock.acknowledge()) {
        log(QStringLiteral("сервер подтвердил вызов"));
        refreshPhase();
        updateRingback();
    }
    if (roster.full) {
        refuse(QStringLiteral("вход отклонён: в звонке уже максимум участников"), CallTexts::roomFull);
        return;
    }
    if (roster.mine) {
        if (m_admittedOnce) {
            log(QStringLiteral("повторный вход: сервер ещё держит прежний сокет (mine) — остаёмся, повтор через 10 с"));
            m_joinRetry.afterMine();
            return;
        }
        refuse(QStringLiteral("вход отклонён: звонок уже идёт на другом устройстве"), CallTexts::mine);
        return;
    }
    const bool readmitted = std::exchange(m_admittedOnce, true);
    const JSONValue* conference = data.find(u"conference");
    m_conference116.admitted(roster.peers, m_myId,
                             conference && conference->kind() == JSONValue::Kind::Bool && conference->isTrue());
    m_moderation->adoptRights(data.find(u"moderation"));
    m_joinRetry.cancelMine();
    if (roster.pick && m_invites.askToPick())
        publishChange();
    m_peerRoster.admitted(roster.peers);
    markInvited(QList<InvitedPeer>(roster.pending.begin(), roster.pending.end()));
    // Back in the room after a lost connection: whoever the room no longer holds left
    // meanwhile, and their departure was never heard.
    if (readmitted) {
        QSet<QString> present;
        for (const CallPeerInfo& peer : roster.peers)
            present.insert(peer.userId);
        QList<QString> gone;
        for (const QString& id : m_peers.ids())
            if (!present.contains(id))
                gone << id;
        for (const QString& id : m_recovery->watch().climbing())
            if (!present.contains(id) && !gone.contains(id))
                gone << id;
        for (const QString& id : std::as_const(gone)) {
            if (!m_active)
                return;
            log(QStringLiteral("участник ") + callLogText(id) + QStringLiteral(" вышел, пока нас не было"));
            m_conference116.left(id);
            dropPeer(id, true);
        }
        if (!m_active)
            return;
    }
    publishChange();
}

} // namespace qelt
