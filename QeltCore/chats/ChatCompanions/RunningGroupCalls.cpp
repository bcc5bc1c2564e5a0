/*
 * Keeps a hash from chat id to the video flag of its running call, filled and cleared by apply()
 * and trimmed by forget(). The signal goes out after the hash has changed, so a slot that calls
 * video() reads the new state.
 */
#include "ChatCompanions/RunningGroupCalls.h"

#include "CallModel/CallEvent.h"
#include "Realtime/SocketEvent.h"
#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

RunningGroupCalls::RunningGroupCalls(SocketEventRouter* events, QObject* parent)
    : QObject(parent)
{
    if (events)
        events->subscribeCalls(this, [this](const SocketEvent&, const CallEvent& call) { apply(call); });
}

void RunningGroupCalls::apply(const CallEvent& call)
{
    if (!call.chatId || call.chatId->isEmpty())
        return;
    const QString& chatId = *call.chatId;
    if (call.kind == CallEvent::Kind::ongoing) {
        // A repeated event with the same flag stays silent; one that turns false into true
        // overwrites the entry and signals.
        const auto it = m_video.constFind(chatId);
        if (it != m_video.constEnd() && *it == call.video)
            return;
        m_video.insert(chatId, call.video);
        Q_EMIT changed(chatId);
    } else if (call.kind == CallEvent::Kind::cancelled) {
        if (m_video.remove(chatId))
            Q_EMIT changed(chatId);
    }
}

void RunningGroupCalls::forget(const QString& chatId)
{
    if (m_video.remove(chatId))
        Q_EMIT changed(chatId);
}

std::optional<bool> RunningGroupCalls::video(const QString& chatId) const
{
    const auto it = m_video.constFind(chatId);
    return it == m_video.constEnd() ? std::nullopt : std::optional<bool>(*it);
}

} // namespace qelt
