#pragma once
// The open chat in the main view: a room model per opened route over the container's
// clients and stores, shown by a chat pane that closes the room when it goes.

#include "ChatList/StoreRoomChatList.h"
#include "ChatPane/ChatHeaderRules.h"
#include "Chats/ChatRoute.h"
#include "Support/AccountHeld.h"

#include <functional>
#include <memory>

namespace qelt {

class AppServices;
class ChatDrafts;
class ChatListStore;
class ChatRoomModel;
class MainState;
class MainView;
class MacNotificationAudio;

namespace ChatPaneWiring {
// Gives the view its chat panes over the container's database and chat list
// store. The services, the state and the store outlive the view and its panes.
// `names` are the saved contacts' names the header's title takes; none keeps the
// chats' own titles. `drafts` are the unsent texts, kept by the caller across the
// views it builds; none keeps them for this view only.
void install(AppServices& services, MainState& state, ChatListStore& store, MainView& main,
             ChatHeaderRules::NameLookup names = {}, std::shared_ptr<ChatDrafts> drafts = {});
// A room of the chat as the panes open one, made by the signed-in account's scope over
// the container's database and clients and the list; none without a database or while
// nobody is signed in. The list lives as long as the room, which ends with the scope.
AccountHeld<ChatRoomModel> openRoom(AppServices& services, std::shared_ptr<StoreRoomChatList> list,
                                    const ChatRoute& route);
// The process's message sound, shared by the panes and the desktop notifier so that
// a message sounds once whichever of them sees it first.
MacNotificationAudio& messageSound(AppServices& services);
} // namespace ChatPaneWiring

} // namespace qelt
