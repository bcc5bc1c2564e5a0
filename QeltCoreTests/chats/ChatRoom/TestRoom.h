#pragma once
// The chat room model with its own steps in reach, for the tests that drive them one
// by one. The application's rooms are made by an account's scope; this one is made
// without a scope, over the dependencies and the lane the test gives it.

#include "ChatRoom/ChatRoomModel.h"

namespace qelt::test {

class TestRoom : public ChatRoomModel {
public:
    // The lane must outlive the room.
    TestRoom(ChatRoute route, ChatRoomDependencies deps, ChatPersistQueue& lane, QObject* parent = nullptr)
        : ChatRoomModel(std::move(route), std::move(deps), lane, parent)
    {
    }

    using ChatRoomModel::publish;
    using ChatRoomModel::reportFailure;
    using ChatRoomModel::failureText;
    using ChatRoomModel::persistWindow;
    using ChatRoomModel::resetHeader121;
    using ChatRoomModel::refreshPins;
    using ChatRoomModel::pinAction;
    using ChatRoomModel::isPinned;
    using ChatRoomModel::visiblePins;
    using ChatRoomModel::applyPins;
    using ChatRoomModel::removePin;
    using ChatRoomModel::prunePins;
    using ChatRoomModel::pruneSelection;
    using ChatRoomModel::trackOwn;
    using ChatRoomModel::handleRouted;
    using ChatRoomModel::deletedLiveIds;
    using ChatRoomModel::markLive;
    using ChatRoomModel::catchUp;
    using ChatRoomModel::HeaderOperation;
    using ChatRoomModel::runHeaderTask121;
    using ChatRoomModel::setHeaderVisible121;
    using ChatRoomModel::headerVisible;
    using ChatRoomModel::headerTaskCount;
    using ChatRoomModel::indexById;
};

} // namespace qelt::test
