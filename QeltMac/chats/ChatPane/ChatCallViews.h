#pragma once
// The call buttons of an open chat's header and the strip under it while a group call
// runs there. Both show only for a chat that can be called; a press goes to the
// application's call road, which asks for the media and checks the sign-in. A private
// chat's buttons dim while its person is blocked and still answer (with a notice).

#include "Chats/ChatRoute.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qelt {

class ChatPaneRoom;
class ChatSafetyFlows;
class IconButton;

// What the call views ask of the application.
struct ChatCallLinks {
    // Both tests of the chat; none: only the route's own rules.
    std::function<bool(const ChatRoute&)> canCall;
    // A press: the medium and whether it is a group call.
    std::function<void(bool video, bool group)> place;
};

class ChatCallButtons final : public QWidget {
    Q_OBJECT
public:
    static inline const QString videoHelp = QStringLiteral("Видеозвонок");
    static inline const QString audioHelp = QStringLiteral("Позвонить");
    static constexpr double blockedOpacity = 0.35;
    static constexpr double groupVideoOpacity = 0.7;

    explicit ChatCallButtons(ChatRoute route, QWidget* parent = nullptr);

    // Without a place link there is nothing to press and nothing shows.
    void setLinks(ChatCallLinks links);
    // The block list the private chat's buttons dim by.
    void setSafety(ChatSafetyFlows* safety);
    // Shown again as the chat and the block list are now.
    void refresh();

    IconButton* videoButton() const { return m_video; }
    IconButton* audioButton() const { return m_audio; }
    bool shown() const { return m_shown; }
    void placeCall(bool video, bool group);

private:
    ChatRoute m_route;
    ChatCallLinks m_links;
    ChatSafetyFlows* m_safety = nullptr;
    QMetaObject::Connection m_blocks;
    IconButton* m_video = nullptr;
    IconButton* m_audio = nullptr;
    bool m_shown = false;
};

class ChatCallBanner final : public QWidget {
    Q_OBJECT
public:
    static inline const QString text = QStringLiteral("Идёт групповой звонок");
    static inline const QString joinText = QStringLiteral("Присоединиться");
    static constexpr int barHeight = 40;

    ChatCallBanner(ChatRoute route, ChatPaneRoom* room, QWidget* parent = nullptr);

    void setLinks(ChatCallLinks links);
    // Shown while a group call runs in a chat that takes group calls.
    bool wanted() const;
    QPushButton* joinButton() const { return m_join; }
    QLabel* label() const { return m_label; }
    QWidget* symbol() const { return m_icon; }
    void join();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void restyle();

    ChatRoute m_route;
    QPointer<ChatPaneRoom> m_room;
    ChatCallLinks m_links;
    QWidget* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_join = nullptr;
};

} // namespace qelt
