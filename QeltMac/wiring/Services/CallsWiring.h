#pragma once
// The application's side of the call road and of the calls section: the one starter
// over the container (the sign-in, the chat list, the block list, the account's media
// and call center), the toasts a refused press shows over the window, and the calls
// section's links and badge.

#include "CallHistory/ChatCallStarter.h"
#include "CallsLog/CallsLogView.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QPointer>

class QWidget;

namespace qelt {

class AppServices;
class ChatPaneRoom;
struct FeatureLinks;
class MainState;
class MainView;

namespace CallsWiring {

// The process's starter; the container outlives every press.
ChatCallStarter& starter(AppServices& services);
// A press in an open chat (the header, the banner, the info tiles, the person card): a
// blocked peer or refused media is told over `over`'s window, else the key or main window;
// a group call clears the chat's banner once the media is granted.
void placeFromChat(AppServices& services, const ChatRoute& route, bool video, bool group,
                   std::function<void()> beforeStart, QPointer<QWidget> over);
// The feature hooks of chat calls (the header, the banner, the info tiles, the person card)
// onto the road.
void installHooks(FeatureLinks& links, AppServices& services);
CallsLogLinks logLinks(AppServices& services, MainState& state);
// The calls section's pane and the rail's missed-calls badge, for the main page of a sign-in.
void install(AppServices& services, MainState& state, MainView& main);

} // namespace CallsWiring

} // namespace qelt
