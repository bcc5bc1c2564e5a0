#pragma once
// One open chat in the detail pane: the header, the pinned strip, the feed over the
// wallpaper layer and, at the bottom, a one-line text field with a send button. The
// pane follows one room; the room outlives the pane's widgets or is closed with it.

#include "ChatFeed/ChatFeedView.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace qelt {

class ChatBackground;
class ChatHeader;
class ChatRoomPort;
class PinnedBar;

class ChatPane final : public QWidget {
    Q_OBJECT

public:
    static inline const QString placeholderText = QStringLiteral("Сообщение");
    static inline const QString sendText = QStringLiteral("Отправить");

    ChatPane(ChatRoute route, ChatRoomPort* room, ChatFeedSetup setup = {}, QWidget* parent = nullptr);
    ~ChatPane() override;

    // Runs once when the pane goes, after the feed let go of the room.
    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

    const ChatRoute& route() const { return m_route; }
    ChatRoomPort* room() const { return m_room; }
    ChatHeader* header() const { return m_header; }
    PinnedBar* pinnedBar() const { return m_pinned; }
    ChatBackground* background() const { return m_background; }
    ChatFeedView* feed() const { return m_feed; }
    QLineEdit* textField() const { return m_field; }
    QPushButton* sendButton() const { return m_send; }

    // Hands the field's text to the room; the field is emptied only when the room took it.
    bool send();

private:
    void updateSendButton();

    ChatRoute m_route;
    QPointer<ChatRoomPort> m_room;
    std::function<void()> m_onClose;
    ChatHeader* m_header = nullptr;
    PinnedBar* m_pinned = nullptr;
    ChatBackground* m_background = nullptr;
    ChatFeedView* m_feed = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_send = nullptr;
};

} // namespace qelt
