#pragma once
// Bookkeeping for a system-call integration: whether each system call carries video,
// the name an outgoing system call is shown under, and the routing of a hold action
// to the room-aware handler or the older one.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

namespace qelt {

struct ChatSummary;

struct CallSystemVideoState {
    QHash<QUuid, bool> live; // video on, per system call identifier

    // The stored value; `initial` is stored and answered only when there is none.
    bool remember(const QUuid& id, bool initial);
    bool video(const QUuid& id, bool initial) const { return live.value(id, initial); }
    // Whether the stored value changed; a first value counts as a change.
    bool update(const QUuid& id, bool video);
    void remove(const QUuid& id) { live.remove(id); }
    void removeAll() { live.clear(); }

    friend bool operator==(const CallSystemVideoState&, const CallSystemVideoState&) = default;
};

struct CallSystemCallerName {
    using LocalName = std::function<std::optional<QString>(const QString& userId)>;

    // The peer's locally known name for a direct call, else the chat's title, else the
    // caller's title.
    static QString outgoing(const QUuid& uuid, const QString& originalTitle, const ChatSummary* knownChat,
                            const std::optional<QUuid>& activeUUID, bool activeIsDirect,
                            const std::optional<QString>& activePeerId, const LocalName& localName);
};

struct CallSystemActionRouting {
    using RoomHandler = std::function<void(const QString& room, bool held)>;
    using LegacyHandler = std::function<void(bool held)>;

    // At most one handler is called: the room-aware one when given.
    static void hold(const QString& room, bool held, const RoomHandler& onRoom, const LegacyHandler& legacy);
};

} // namespace qelt
