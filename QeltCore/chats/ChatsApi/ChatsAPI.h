#pragma once
// The one object through which the core makes its chat REST calls: the shared
// frame (sessions, guards, remembered answers, write refusals) and a handle over
// it for each concern.

#include "ChatsApi/ChatListAPI.h"
#include "ChatsApi/ChatMembersAPI.h"
#include "ChatsApi/ChatMessagesAPI.h"
#include "ChatsApi/ChatPendingAPI.h"
#include "ChatsApi/ChatPinsAPI.h"
#include "ChatsApi/ChatPresenceAPI.h"
#include "ChatsApi/ChatUploadsAPI.h"
#include "ChatsApi/ChatsFrame.h"

namespace qelt {

class ChatsAPI {
public:
    ChatsAPI(APIClient& api, UploadProgress& progress, ChatsFrame::SentMediaHandler sentMedia = {},
             ChatsFrame::ScopedSentMediaHandler084 scopedSentMedia084 = {})
        : frame(api, progress, std::move(sentMedia), std::move(scopedSentMedia084))
    {
    }
    ChatsAPI(const ChatsAPI&) = delete;
    ChatsAPI& operator=(const ChatsAPI&) = delete;

    ChatsFrame frame;
    ChatListAPI list{frame};
    ChatMessagesAPI messages{frame};
    ChatUploadsAPI uploads{frame};
    ChatPinsAPI pins{frame};
    ChatMembersAPI members{frame};
    ChatPresenceAPI presence{frame};
    ChatPendingAPI pending{frame, messages, uploads};
};

} // namespace qelt
