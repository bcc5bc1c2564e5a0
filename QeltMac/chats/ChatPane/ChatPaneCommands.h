#pragma once
// The pane's reactions that belong to no one widget: the Esc key stepping back one
// state per press, the main window's request to close the chat and its one-shot
// request to open this chat's info panel, and the small bodies of the message
// actions that only start a room operation. It also holds the pane's dialogs and
// the selection bar.

#include "ChatPane/ChatMessageDialogs.h"
#include "ChatRoom/ChatMessageMenu.h"
#include "MainState/MainState.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>
#include <optional>

namespace qelt {

class ChatPane;
class ChatPanels;
class ChatPaneRoom;
class SelectionBar;

// What one press of Esc finds, and the one step it takes: the first that holds.
struct ChatEscapeFacts {
    bool recording = false;
    bool infoOpen = false;
    bool selecting = false;
    bool replying = false;
    bool editing = false;
};

enum class ChatEscapeStep { cancelRecording, closeInfo, exitSelection, cancelReply, cancelEdit, closeChat };

// A selection is left before the composer's reply or edit, which it hides nothing of,
// and after the recording and the info panel, which lie over it.
ChatEscapeStep chatEscapeStep(const ChatEscapeFacts& facts);

// The voice recording of the pane: its media controller's unless a test sets another.
class ChatVoiceRecording {
public:
    virtual ~ChatVoiceRecording() = default;
    virtual bool recording() const { return false; }
    // Abandons a running recording; nothing otherwise.
    virtual void cancelRecording() {}
};

class ChatPaneCommands final : public QObject {
    Q_OBJECT

public:
    // Lives as the pane's child and acts on the pane's room; without one the pane's
    // commands do nothing to the chat.
    explicit ChatPaneCommands(ChatPane& pane);
    ~ChatPaneCommands() override;

    void setRecording(std::unique_ptr<ChatVoiceRecording> recording) { m_recording = std::move(recording); }

    // Follows the main window's requests and pending info from the pane's first
    // showing on (the value pending then included).
    void follow(MainState& state);

    ChatEscapeFacts escapeFacts() const;
    // Takes one step back and says which.
    ChatEscapeStep escape();

    void handleRequest(MainState::Request request);
    void handlePendingInfo(const std::optional<QString>& chatId);

    // The actions this part carries out; false for the others.
    bool perform(const ChatMessageAction& action, const ChatMessage& message);
    void retry();
    void openDirectChat(const ChatMessage& message);
    void unpin(const ChatMessage& message);

    ChatPanels* panels() const { return m_panels; }
    ChatMessageDialogs* dialogs() const { return m_dialogs; }
    // Null until a message is first selected.
    SelectionBar* selectionBar() const { return m_selectionBar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void subscribe();
    void closeChat();
    void makeSelectionBar();

    ChatPane& m_pane;
    QString m_chatId;
    QPointer<ChatPaneRoom> m_room;
    std::unique_ptr<ChatVoiceRecording> m_recording;
    ChatPanels* m_panels = nullptr;
    ChatMessageDialogs* m_dialogs = nullptr;
    SelectionBar* m_selectionBar = nullptr;
    QPointer<MainState> m_state;
    bool m_subscribed = false;
};

} // namespace qelt
