#include "ChatCompanions/ChatRoomDependencies.h"

namespace qelt {

ChatRoomDependencies ChatRoomDependencies::standard(ChatsAPI& api, ChatStore& store, ChatRoomChatList& chatList,
                                                    SectionUnreadStore* sectionUnread, ChatRoomSocket& socket,
                                                    std::function<std::optional<User>()> me,
                                                    OpenChatRegistry* registry)
{
    ChatRoomDependencies deps;
    deps.api = &api;
    deps.store = &store;
    deps.chatList = &chatList;
    deps.sectionUnread = sectionUnread;
    deps.socket = &socket;
    deps.me = std::move(me);
    deps.registry = registry;
    deps.timing = ChatRoomTiming::standard;
    deps.now = &Date::now;
    // Qt 6.4 has no zone that follows the system setting by itself: the room asks it again.
    deps.timeZone = QTimeZone::systemTimeZone();
    deps.followsSystemZone = true;
    return deps;
}

} // namespace qelt
