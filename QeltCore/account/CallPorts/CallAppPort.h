#pragma once
// What the call engine asks of the application: the kind of a room, the signed-in user,
// and opening the call screen.

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct CallIdentity {
    std::optional<QString> id;
    std::optional<QString> name;
    friend bool operator==(const CallIdentity&, const CallIdentity&) = default;
};

class CallAppPort {
public:
    virtual ~CallAppPort() = default;

    // A one-to-one chat.
    virtual bool isDirectRoom(const QString& room) const = 0;
    // The other participant of a one-to-one room; none unless the application knows it.
    virtual std::optional<QString> callPeerID(const QString& room) const;
    virtual void openCallScreen(const QString& roomId, bool video, const QString& title) = 0;
    // The signed-in user as the application sees it, or none.
    virtual std::optional<CallIdentity> myIdentity() const = 0;
    // Whether the signed-in user's id is `id` (none: nobody, or a user without one). Asked
    // for every call event: an application may answer without making the whole identity.
    virtual bool isMyIdentityID(const std::optional<QString>& id) const;
};

} // namespace qelt
