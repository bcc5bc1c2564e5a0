#pragma once
// The one road from a press to a call: whether the chat can be called at all, the
// sign-in of the moment taken before anything waits, the microphone (and camera) asked
// for, the sign-in checked again after that wait, then the call center. The chat
// header's buttons, the group-call banner, the chat-info tiles, the person card and the
// calls pane all go through it. One press of a chat at a time: a second press while the
// first still waits for the media does nothing. Main thread only.

#include "Api/APIRequestSession.h"
#include "Chats/ChatRoute.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

enum class ChatCallOutcome {
    started,       // handed to the call center, which may still refuse it silently
    notCallable,   // the system or feedback account, the user's own chat, a read-only chat
    blocked,       // the user blocked the peer of a private chat
    noPermission,  // the microphone or the camera may not be used
    signInChanged, // the sign-in moved while the media was asked for
};

// Where the privacy settings open when a refusal was there before the press.
enum class ChatCallPrivacyPane { microphone, camera };

// The microphone and camera as a call start sees them.
class ChatCallMedia {
public:
    struct Refusals {
        bool microphone = false;
        bool camera = false;
    };
    virtual ~ChatCallMedia() = default;
    // What is refused already, read before anything is asked.
    virtual Refusals refusals(bool video) const = 0;
    // True when the microphone, and with `video` the camera, may be used; asks the user
    // first where the system does.
    virtual QCoro::Task<bool> requestAccess(bool video) = 0;
    virtual void openSettings(ChatCallPrivacyPane pane) = 0;
};

struct ChatCallRequest {
    QString chatId;
    std::optional<QString> peerId;
    std::optional<QString> title;
    bool video = false;
    bool group = false;
    // A private call: true; a chat without a peer: none.
    std::optional<bool> direct;
    // From an open chat: its route's own rules count too, and a private call to a
    // blocked peer is refused.
    std::optional<ChatRoute> route;
    // A refusal from before the press opens the privacy settings.
    bool openSettingsOnRefusal = false;
    // Runs once access is granted, right before the call center is asked.
    std::function<void()> beforeStart;

    static ChatCallRequest fromRoute(const ChatRoute& route, bool video, bool group);
    // A call from the chat info's tiles or the person card: a chat without a peer is a
    // group call, and the call is one-to-one exactly when the chat's type is "direct".
    static ChatCallRequest fromInfoRoute(const ChatRoute& route, bool video);
};

class ChatCallStarter {
public:
    struct Ports {
        std::function<APIRequestSession()> session;
        std::function<bool(const APIRequestSession&)> isCurrent;
        // The list's test of the chat and peer (the feedback account, the user's own chat,
        // a listed chat the user cannot call).
        std::function<bool(const QString& chatId, const std::optional<QString>& peerId)> listAllows;
        std::function<bool(const QString& userId)> isBlocked;
        std::shared_ptr<ChatCallMedia> media;
        std::function<void(const QString& chatId, bool video, const std::optional<QString>& title,
                           std::optional<bool> direct)>
            startCall;
    };

    explicit ChatCallStarter(Ports ports);

    // Both tests of a chat; a route's own rules (read-only, system key, system peer) first.
    bool callable(const ChatRoute& route) const;
    bool callable(const QString& chatId, const std::optional<QString>& peerId) const;
    bool isBlocked(const std::optional<QString>& userId) const;
    // Everything up to the media wait runs before the first suspension.
    QCoro::Task<ChatCallOutcome> start(ChatCallRequest request);

private:
    Ports m_ports;
};

} // namespace qelt
