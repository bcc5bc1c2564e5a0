#pragma once
// The chat-info column of an open chat: the last column of the chat pane's row, which the
// conversation makes room for, holding a hairline and the 350-wide panel. It follows the
// pane's panels: open while their info flag is set. Each opening has the wiring make a new
// port (bound to the sign-in of that moment) and makes a new panel that starts on its main
// page, and fetches the port's state once the panel is shown; closing lets both go. While
// open it keeps the port's messages in step with the room, its starred marks with the
// app-wide notice, and the person's block mark with what the server's card says.

#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatInfo/ChatInfoPanel.h"
#include "ChatInfo/ChatMediaPanel.h"
#include "ChatsApi/PeerPresence.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QVariantAnimation;

namespace qelt {

class ChatPaneRoom;
class ChatPanels;

class ChatInfoSide : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = ChatInfoPanel::panelWidth;
    // The conversation's least width beside the column: in a narrower pane the column
    // takes the conversation's place, as wide as the pane, until it closes.
    static constexpr int leastConversationWidth = 320;
    // Each opening and closing slides the column in or out (ease in and out), unless the
    // desktop asks for reduced motion.
    static constexpr int slideMilliseconds = 200;

    static inline const QString messageGoneText =
        QStringLiteral("Не удалось открыть это сообщение — возможно, его удалили");

    // A new port over the chat, with what the open chat knows of the peer's presence.
    using MakePort = std::function<ChatInfoPort*(std::optional<PeerPresence> presence, QObject* parent)>;
    // What the server's card says of the peer (blocked or not), for the local block list.
    using NoteBlocked = std::function<void(const QString& peerId, bool blocked, const QString& name)>;

    // What to tell the block list when the card's mark goes from `before` to `now`: only a
    // new value of a chat with a peer is news.
    static std::optional<bool> blockNews(std::optional<bool> before, std::optional<bool> now, bool hasPeer);

    // Takes the user to the item's message in the room: pages back until it is loaded,
    // then highlights it; the room tells when it cannot be found.
    static ChatMediaPanel::ShowInChat seekInRoom(ChatPaneRoom* room);

    ChatInfoSide(ChatRoute route, MakePort makePort, ChatPaneRoom* room, ChatPanels* panels,
                 ChatMediaPanel::ShowInChat showInChat, QWidget* parent = nullptr);
    ~ChatInfoSide() override;

    // Whether the column is open or opening; it changes at once, the width follows. A
    // closing column keeps its panel and port until it has slid out, and a reopening on the
    // way turns back from where it is with both.
    bool isOpen() const { return m_open; }
    // The panels follow.
    void setOpen(bool open);
    void toggle() { setOpen(!isOpen()); }
    bool sliding() const;

    // What the application gives each new panel (calls, opening chats, new chats).
    void setPanelSetup(std::function<void(ChatInfoPanel&)> setup);
    void setNoteBlocked(NoteBlocked note) { m_noteBlocked = std::move(note); }
    // The container's media context (it outlives the column): each panel's media page
    // opens the viewer and loads its pictures through it, and the starred marks follow its notice.
    void setMedia(const ChatMediaContext* media);

    ChatInfoPort* info() const { return m_store; }
    ChatInfoPanel* panel() const { return m_panel; }
    // How many times this opening's port was asked to fetch (once per opening).
    int loads() const { return m_loads; }

Q_SIGNALS:
    void openChanged(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleReload();
    void followCard();
    // A new port and panel; false when there is no port to show.
    bool build();
    // Lets the panel and the port go once the column has slid out.
    void tearDown();
    void slideTo(int width);
    void slideEnded();
    // The open column's width: beside the conversation or, in a narrow pane, the pane's.
    int openWidth() const;
    // Beside the conversation or in its place, as the pane's width allows.
    void fit();

    ChatRoute m_route;
    MakePort m_makePort;
    QPointer<ChatPaneRoom> m_room;
    QPointer<ChatPanels> m_panels;
    ChatMediaPanel::ShowInChat m_showInChat;
    std::function<void(ChatInfoPanel&)> m_setup;
    NoteBlocked m_noteBlocked;
    const ChatMediaContext* m_media = nullptr;
    ChatInfoPort* m_store = nullptr;
    ChatInfoPanel* m_panel = nullptr;
    QVariantAnimation* m_slide = nullptr;
    std::optional<bool> m_blockedSeen;
    bool m_open = false;
    bool m_reloadPending = false;
    bool m_loaded = false;
    int m_loads = 0;
};

} // namespace qelt
