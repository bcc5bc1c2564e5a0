/*
 * Takes a press on a call button through its checks and starts the call only when they pass.
 * start() tests whether the chat can be called, whether the peer is blocked, media access and the
 * sign-in, in that order, and each refusal returns its own outcome. The ports are optional: an
 * absent one skips its step. Only the media request waits, so what is needed after it is copied
 * beforehand.
 */
#include "CallHistory/ChatCallStarter.h"

#include "Chats/SystemAccount066.h"

namespace qelt {

ChatCallRequest ChatCallRequest::fromRoute(const ChatRoute& route, bool video, bool group)
{
    ChatCallRequest request;
    request.chatId = route.chatId;
    request.peerId = route.peerId;
    request.title = route.title;
    request.video = video;
    request.group = group;
    // True with a peer id, otherwise absent rather than false, as a missing id alone does not
    // settle it.
    request.direct = route.peerId ? std::optional<bool>(true) : std::nullopt;
    request.route = route;
    request.openSettingsOnRefusal = true;
    return request;
}

ChatCallRequest ChatCallRequest::fromInfoRoute(const ChatRoute& route, bool video)
{
    ChatCallRequest request = fromRoute(route, video, !route.peerId);
    // Replaces the value from fromRoute() with a definite yes or no from the chat type, while
    // group still follows from the missing peer id.
    request.direct = route.type == u"direct";
    return request;
}

ChatCallStarter::ChatCallStarter(Ports ports) : m_ports(std::move(ports)) {}

bool ChatCallStarter::callable(const ChatRoute& route) const
{
    // The system account test needs a route; a request without one is checked against the list
    // alone.
    return SystemAccount066::canCall(route) && callable(route.chatId, route.peerId);
}

bool ChatCallStarter::callable(const QString& chatId, const std::optional<QString>& peerId) const
{
    return !m_ports.listAllows || m_ports.listAllows(chatId, peerId);
}

bool ChatCallStarter::isBlocked(const std::optional<QString>& userId) const
{
    return userId && !userId->isEmpty() && m_ports.isBlocked && m_ports.isBlocked(*userId);
}

QCoro::Task<ChatCallOutcome> ChatCallStarter::start(ChatCallRequest request)
{
    // Taken at the press, before anything waits.
    const std::optional<APIRequestSession> session =
        m_ports.session ? std::optional<APIRequestSession>(m_ports.session()) : std::nullopt;
    const bool allowed = request.route ? callable(*request.route) : callable(request.chatId, request.peerId);
    if (!allowed)
        co_return ChatCallOutcome::notCallable;
    if (request.route && !request.group && isBlocked(request.peerId))
        co_return ChatCallOutcome::blocked;
    // Each press asks on its own: the call center opens or raises the one call window.
    const std::shared_ptr<ChatCallMedia> media = m_ports.media;
    // After the wait the coroutine uses these copies and not m_ports, so it does not depend on the
    // starter still existing.
    const auto isCurrent = m_ports.isCurrent;
    const auto startCall = m_ports.startCall;
    // Read before access is requested, so it holds the refusals that already stood. Someone who
    // declines in the prompt just now is not sent to the settings as well.
    const ChatCallMedia::Refusals refused = media ? media->refusals(request.video) : ChatCallMedia::Refusals{};
    bool granted = true;
    if (media) {
        auto access = media->requestAccess(request.video);
        granted = co_await std::move(access);
    }
    if (!granted) {
        if (request.openSettingsOnRefusal && media) {
            // One pane at most: with both refused on a video call, the microphone's opens. A
            // refused camera does not matter to an audio call.
            if (refused.microphone)
                media->openSettings(ChatCallPrivacyPane::microphone);
            else if (request.video && refused.camera)
                media->openSettings(ChatCallPrivacyPane::camera);
        }
        co_return ChatCallOutcome::noPermission;
    }
    // The prompt can stay open for long, and the account may change under it; the call must not
    // start under a different sign-in from the one at the press.
    if (session && isCurrent && !isCurrent(*session))
        co_return ChatCallOutcome::signInChanged;
    // Runs after the last check, so a refused press never triggers it.
    if (request.beforeStart)
        request.beforeStart();
    if (startCall)
        startCall(request.chatId, request.video, request.title, request.direct);
    co_return ChatCallOutcome::started;
}

} // namespace qelt
