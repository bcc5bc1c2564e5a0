#pragma once
// The services and settings every open chat's model is made with. The pointers are
// not owned: the composition root keeps each service for the life of the process,
// except the registry, which belongs to the sign-in's scope and may go first.

#include "Account/User.h"
#include "ChatCompanions/ChatRoomTiming.h"
#include "ChatCompanions/OpenChatRegistry.h"
#include "ChatCompanions/RunningGroupCalls.h"
#include "Chats/AttachmentLimit.h"
#include "Values/Date.h"

#include <QtCore/QPointer>
#include <QtCore/QTimeZone>
#include <QtCore/QtGlobal>

#include <functional>
#include <optional>

namespace qelt {

class ChatRoomChatList;
class ChatRoomSocket;
class ChatsAPI;
class ChatStore;
class SectionUnreadStore;
class SocketEventRouter;

struct ChatRoomDependencies {
    static constexpr qint64 standardAttachmentLimitBytes = qelt::standardAttachmentLimitBytes;

    ChatsAPI* api = nullptr;
    ChatStore* store = nullptr;
    ChatRoomChatList* chatList = nullptr;
    SectionUnreadStore* sectionUnread = nullptr; // may be absent
    ChatRoomSocket* socket = nullptr;
    // The process's reader of the socket's events, so that the chat takes each event as
    // the list took it; without one the chat reads the socket through a router of its own.
    SocketEventRouter* events = nullptr;
    // The signed-in user at the moment of the call; main thread.
    std::function<std::optional<User>()> me;
    // The signed-in account's; a chat that outlives its sign-in finds it gone.
    QPointer<OpenChatRegistry> registry;
    // The account's running group calls, so that a chat opened during one shows it; none:
    // only the calls announced while the chat is open.
    QPointer<RunningGroupCalls> runningCalls;
    qint64 attachmentLimitBytes = standardAttachmentLimitBytes;
    ChatRoomTiming timing;
    // Callable from any thread.
    std::function<Date()> now = &Date::now;
    QTimeZone timeZone;
    // The system's zone asked again at each use (`timeZone` is then the one in force when
    // the set was made), so that a change of the system setting reaches an open chat.
    bool followsSystemZone = false;
    QTimeZone zoneNow() const { return followsSystemZone ? QTimeZone::systemTimeZone() : timeZone; }

    // The set the application hands every chat pane: the account's registry, the standard
    // limit and timing, the system clock and the system's current time zone.
    static ChatRoomDependencies standard(ChatsAPI& api, ChatStore& store, ChatRoomChatList& chatList,
                                         SectionUnreadStore* sectionUnread, ChatRoomSocket& socket,
                                         std::function<std::optional<User>()> me, OpenChatRegistry* registry);
};

} // namespace qelt
