#include "ChatRoom/ChatRoomPresence.h"

#include "ChatsApi/PeerPresence.h"
#include "ChatCompanions/ChatTexts.h"
#include "ChatCompanions/PeerPresenceStore.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatsAPI.h"
#include "Realtime/RealtimePorts.h"
#include "Values/Trimming.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>

namespace qelt {

ChatRoomPresence::ChatRoomPresence(ChatRoomShared& room, QObject* parent)
    : QObject(parent), m_room(room), m_presenceTimeout(PeerPresenceStore::fetchTimeout)
{
    // A call that rang before the chat opened still runs in it.
    RunningGroupCalls* calls = m_room.dependencies().runningCalls;
    if (!calls)
        return;
    const QString chatId = m_room.config().chatId;
    if (const std::optional<bool> video = calls->video(chatId)) {
        m_callOngoing = true;
        m_callOngoingVideo = *video;
    }
    connect(calls, &RunningGroupCalls::changed, this, [this](const QString& changed) {
        RunningGroupCalls* running = m_room.dependencies().runningCalls;
        if (changed != m_room.config().chatId || !running || m_room.isClosed())
            return;
        const std::optional<bool> video = running->video(changed);
        // A cancelled call keeps the kind of the last one.
        showCallOngoing(video.has_value(), video.value_or(m_callOngoingVideo));
    });
}

// --- the others typing ---

std::optional<QString> ChatRoomPresence::typingText() const
{
    const ChatRoute& route = m_room.config();
    if (SystemAccount066::isSystemPeer(route.peerId))
        return std::nullopt;
    return ChatTexts::typing(route.peerId.has_value(), m_typers);
}

std::optional<QString> ChatRoomPresence::typingAvatar(const ChatTyper& typer) const
{
    if (typer.userId.isEmpty())
        return std::nullopt;
    const ShownMessages& shown = m_room.shown();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (it->senderId == typer.userId)
            return it->senderAvatar;
    }
    return std::nullopt;
}

void ChatRoomPresence::setTypers(std::vector<ChatTyper> typers)
{
    if (typers == m_typers)
        return;
    m_typers = std::move(typers);
    Q_EMIT typersChanged();
}

void ChatRoomPresence::applyTyping(const TypingEvent& typing, const std::optional<QString>& myId)
{
    const QString userId = typing.userId.value_or(QString());
    if (!userId.isEmpty() && userId == myId)
        return;
    // A typer without a user id is known by its name.
    const ChatTyper typer = ChatTyper::make(userId, trimmed(typing.name.value_or(QString())));
    const quint64 serial = ++m_typingSerials[typer.id];
    std::vector<ChatTyper> next = m_typers;
    const auto found = std::find_if(next.begin(), next.end(), [&](const ChatTyper& t) { return t.id == typer.id; });
    // An event that does not say counts as typing.
    if (!typing.typing.value_or(true)) {
        if (found != next.end()) {
            next.erase(found);
            setTypers(std::move(next));
        }
        return;
    }
    if (found != next.end())
        *found = typer;
    else
        next.push_back(typer);
    setTypers(std::move(next));
    // Dropped when no further typing event comes in time.
    const auto clearing = [](QPointer<ChatRoomPresence> self, QString id, quint64 serial,
                             double seconds) -> QCoro::Task<void> {
        auto waiting = self->m_room.sleep(seconds);
        co_await std::move(waiting);
        if (!self || self->m_room.isClosed() || self->m_typingSerials.value(id) != serial)
            co_return;
        std::vector<ChatTyper> left;
        for (const ChatTyper& t : self->m_typers) {
            if (t.id != id)
                left.push_back(t);
        }
        self->setTypers(std::move(left));
    };
    clearing(QPointer<ChatRoomPresence>(this), typer.id, serial, m_room.dependencies().timing.typingClear);
}

// --- the user's own typing ---

void ChatRoomPresence::textDidChange(bool hasText)
{
    // No notice tells that typing ended: the others drop a typer after their own timeout,
    // and the interval keeps counting from the last notice.
    if (!hasText || !m_room.canSendMessages())
        return;
    const ChatRoomDependencies& deps = m_room.dependencies();
    const Date now = deps.now();
    if (m_lastTypingSent
        && double(now.microsecondsSinceEpoch - m_lastTypingSent->microsecondsSinceEpoch) / 1e6
            < deps.timing.typingThrottle)
        return;
    m_lastTypingSent = now;
    const std::optional<User> me = deps.me ? deps.me() : std::nullopt;
    // The socket drops or queues it by its own session rules; nothing is awaited.
    const JSONValue payload(JSONObject{{QStringLiteral("chatId"), JSONValue(m_room.config().chatId)},
                                       {QStringLiteral("name"), JSONValue(me ? me->firstName : QString())},
                                       {QStringLiteral("typing"), JSONValue(true)}});
    deps.socket->emitEvent(QStringLiteral("chat:typing"), payload);
}

void ChatRoomPresence::stopTyping()
{
    if (!m_room.canSendMessages())
        return;
    m_lastTypingSent.reset();
    const JSONValue payload(JSONObject{{QStringLiteral("chatId"), JSONValue(m_room.config().chatId)},
                                       {QStringLiteral("typing"), JSONValue(false)}});
    m_room.dependencies().socket->emitEvent(QStringLiteral("chat:typing"), payload);
}

// --- the peer ---

std::optional<QString> ChatRoomPresence::presenceText() const
{
    const ChatRoute& route = m_room.config();
    if (!route.peerId)
        return std::nullopt;
    if (SystemAccount066::isSystemPeer(route.peerId))
        return SystemAccount066::subtitle;
    return ChatPresence::label(m_peerPresence, m_room.dependencies().now(), m_room.dependencies().zoneNow());
}

void ChatRoomPresence::setPeerPresence(std::optional<PeerPresence> presence)
{
    if (presence == m_peerPresence)
        return;
    m_peerPresence = std::move(presence);
    Q_EMIT peerPresenceChanged();
}

std::optional<PeerPresence> ChatRoomPresence::rememberedPeerPresence(const QString& peerId) const
{
    // The entry the presence lookup keeps, under its own key.
    const std::optional<PeerPresence> remembered = m_room.dependencies().api->presence.rememberedPresence(
        peerId, TaskContext(m_room.requestSession(), CancelToken()));
    // Only the gender is trusted from a remembered answer; the rest comes from the event.
    PeerPresence base;
    if (remembered)
        base.gender = remembered->gender;
    return base;
}

void ChatRoomPresence::applyPresence(const JSONValue& data)
{
    if (!m_room.headerAdmission121())
        return;
    const std::optional<QString>& peerId = m_room.config().peerId;
    std::optional<PeerPresence> current = m_peerPresence;
    if (!current && peerId)
        current = rememberedPeerPresence(*peerId);
    const std::optional<PeerPresence> next = ChatPresence::apply(data, peerId, current);
    if (!next || !peerId)
        return;
    setPeerPresence(next);
    m_room.dependencies().api->presence.rememberPresence(*peerId, *next,
                                                        TaskContext(m_room.requestSession(), CancelToken()));
}

QCoro::Task<void> ChatRoomPresence::refreshPeerPresence()
{
    const std::optional<QString>& peerId = m_room.config().peerId;
    if (!peerId || peerId->isEmpty() || SystemAccount066::isSystemPeer(peerId))
        co_return;
    auto running = m_room.runHeaderTask121(
        [this](ChatHeaderAdmission121 admission, CancelToken cancel) {
            return fetchPeerPresenceUnder(std::move(admission), std::move(cancel));
        },
        CancelToken());
    co_await std::move(running);
}

QCoro::Task<void> ChatRoomPresence::fetchPeerPresenceUnder(ChatHeaderAdmission121 admission, CancelToken cancel)
{
    QPointer<ChatRoomPresence> self(this);
    // A hung request would hold its header task until the header hides; it is given
    // up after the presence store's time-out instead.
    const CancelToken fetch;
    CancelToken::Registration forwarding = cancel.onCancel([fetch] { fetch.cancel(); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &limit, [fetch] { fetch.cancel(); });
    limit.start(m_presenceTimeout);
    std::optional<PeerPresence> answer;
    try {
        auto asking = m_room.dependencies().api->presence.presence(*m_room.config().peerId,
                                                                   TaskContext(admission.session, fetch));
        answer = co_await std::move(asking);
    } catch (const std::exception&) {
        co_return; // the line keeps what it showed
    }
    if (!self || !answer)
        co_return;
    const std::optional<ChatHeaderAdmission121> now = m_room.headerAdmission121();
    if (!now || !(*now == admission))
        co_return;
    setPeerPresence(answer);
    if (answer->blockedByMe && onPeerBlocked)
        onPeerBlocked(*answer->blockedByMe);
}

void ChatRoomPresence::startPeerPresenceRefresh()
{
    const std::optional<QString>& peerId = m_room.config().peerId;
    if (!peerId || peerId->isEmpty() || SystemAccount066::isSystemPeer(peerId))
        return;
    QPointer<ChatRoomPresence> self(this);
    m_room.track([self]() -> QCoro::Task<void> {
        if (self) {
            auto refreshing = self->refreshPeerPresence();
            co_await std::move(refreshing);
        }
    });
}

// --- a group call in the chat ---

void ChatRoomPresence::applyCall(const CallEvent& call)
{
    const bool ongoing = call.kind == CallEvent::Kind::ongoing;
    // A cancelled call keeps the kind of the last one.
    showCallOngoing(ongoing, ongoing ? call.video : m_callOngoingVideo);
}

void ChatRoomPresence::showCallOngoing(bool ongoing, bool video)
{
    if (ongoing == m_callOngoing && video == m_callOngoingVideo)
        return;
    m_callOngoing = ongoing;
    m_callOngoingVideo = video;
    Q_EMIT callOngoingChanged();
}

void ChatRoomPresence::willStartGroupCall()
{
    const ChatRoute& route = m_room.config();
    if (route.readOnly || SystemAccount066::isSystemPeer(route.peerId) || route.systemKey)
        return;
    // The banner inviting to join a running call gives way to the user's own call, also in
    // this chat opened again during it.
    if (RunningGroupCalls* calls = m_room.dependencies().runningCalls)
        calls->forget(route.chatId);
    m_callOngoing = false;
    Q_EMIT callOngoingChanged();
}

void ChatRoomPresence::close()
{
    m_typingSerials.clear();
}

} // namespace qelt
