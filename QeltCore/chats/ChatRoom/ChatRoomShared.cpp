#include "ChatRoom/ChatRoomShared.h"

#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatStore/MessageAction084.h"

namespace qelt {

QCoro::Task<void> ChatRoomShared::writeOwnChanges(ChatRoomShared* room, ConfirmOwnChange confirm, OwnChanges changes,
                                                  std::function<void()> show)
{
    if (room) {
        if (show && !room->isClosed())
            show();
        // Shown first, so that every later window save carries the change.
        auto flushing = room->lane().flush();
        co_await std::move(flushing);
        // The room may be gone from here on.
    }
    if (!confirm)
        co_return;
    // Handed to the ingest together, awaited in turn.
    std::vector<QCoro::Task<bool>> writing;
    writing.reserve(changes.size());
    for (auto& [action, message] : changes)
        writing.push_back(confirm(std::move(action), std::move(message)));
    for (QCoro::Task<bool>& write : writing)
        co_await std::move(write);
}

} // namespace qelt
