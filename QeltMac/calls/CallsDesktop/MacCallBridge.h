#pragma once
// The call engine's application port on the desktop: the kind and the other person of a
// room from the account's chat list, the signed-in user from the session, and the call
// screen the coordinator asks for, handed on to the call center. Read at each call,
// nothing cached. Main thread only.

#include "CallPorts/CallAppPort.h"

#include <functional>
#include <vector>

namespace qelt {

class ChatListPort;
class CurrentUserSource;
struct ChatSummary;

class MacCallBridge final : public CallAppPort {
public:
    using OpenCallScreen = std::function<void(const QString& roomId, bool video, const QString& title)>;

    // Both outlive the bridge: the list is the account's, made before its call center.
    MacCallBridge(const ChatListPort& chatList, const CurrentUserSource& auth) : m_chatList(&chatList), m_auth(&auth) {}

    // The account ended: its list and session are no longer asked, and every answer is
    // nothing, for the calls that still leave.
    void detach()
    {
        m_chatList = nullptr;
        m_auth = nullptr;
        onOpenCallScreen = nullptr;
    }

    // Empty until the call center sets it; a request meanwhile opens nothing.
    OpenCallScreen onOpenCallScreen;

    bool isDirectRoom(const QString& room) const override;
    std::optional<QString> callPeerID(const QString& room) const override;
    void openCallScreen(const QString& roomId, bool video, const QString& title) override;
    std::optional<CallIdentity> myIdentity() const override;
    // Without the full name that myIdentity() puts together.
    bool isMyIdentityID(const std::optional<QString>& id) const override;

private:
    std::vector<ChatSummary> chats() const;

    const ChatListPort* m_chatList;
    const CurrentUserSource* m_auth;
};

} // namespace qelt
