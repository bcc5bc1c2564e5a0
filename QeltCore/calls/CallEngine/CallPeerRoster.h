#pragma once
// What the server says of the people of a call: the name and the avatar each user id goes
// by. It is kept for the whole call, beyond a person's connection: a connection made before
// the name arrives, or anew after its person left and came back, takes the name known.

#include "CallModel/CallServerEvent.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

class CallPeerRoster {
public:
    std::optional<QString> name(const QString& userId) const;
    std::optional<QString> avatarURL(const QString& userId) const;
    // The given name, else the one known.
    std::optional<QString> nameFor(const QString& userId, std::optional<QString> given) const
    {
        return given ? given : name(userId);
    }

    // The server's roster on admission: each name it gives, and each avatar.
    void admitted(const std::vector<CallPeerInfo>& peers);
    void setName(const QString& userId, const QString& name) { m_names.insert(userId, name); }
    // An empty address says nothing: the avatar known stays.
    void setAvatarURL(const QString& userId, const QString& url);
    // The call is over.
    void clear();

private:
    QHash<QString, QString> m_names;
    QHash<QString, QString> m_avatars;
};

} // namespace qelt
