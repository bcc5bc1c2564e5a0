#pragma once
// The quick actions under the chat-info panel's head: call and video (dimmed for a person
// the user blocked, yet still calling), adding people, and the chat's search. The add
// tile only asks: the members card opens its sheet.

#include "ChatInfo/ChatInfoValues.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QAbstractButton;

namespace qelt {

class ChatInfoPort;
class ChatPaneRoom;
class ChatPanels;
class ChatSafetyFlows;

class ChatInfoTiles : public QWidget {
    Q_OBJECT

public:
    enum class Tile { call, video, add, search };

    static inline const QString callsLaterText = QStringLiteral("Скоро в версии для Linux");

    // Starts a call of the chat; none: calls are not in this version yet.
    using StartCall = std::function<void(const ChatRoute& route, bool video)>;

    ChatInfoTiles(ChatInfoPort* info, ChatPanels* panels, ChatPaneRoom* room, QWidget* parent = nullptr);

    void setCallStarter(StartCall start) { m_startCall = std::move(start); }
    // The application's safety flows: "blocked" follows their block list.
    void setSafety(ChatSafetyFlows* safety);
    // The peer blocked by the user: the block list's answer, the server's card while there
    // are no safety flows; never for a chat without a peer.
    bool peerBlocked() const;

    // The call tiles' action.
    void startCall(bool video);

    QAbstractButton* tile(Tile tile) const;
    double tileOpacity(Tile tile) const;

Q_SIGNALS:
    void addRequested();

private:
    void refresh();
    void toast(const QString& text);

    QPointer<ChatInfoPort> m_info;
    QPointer<ChatPanels> m_panels;
    QPointer<ChatPaneRoom> m_room;
    ChatSafetyFlows* m_safety = nullptr;
    StartCall m_startCall;
    QList<QAbstractButton*> m_tiles;
};

} // namespace qelt
