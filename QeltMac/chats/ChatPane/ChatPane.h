#pragma once
// One open chat in the detail pane: the header, the pinned strip, the feed over the
// wallpaper layer and, at the bottom, the composer bar over the chat's composer state. The
// pane follows one room; the room outlives the pane's widgets or is closed with it.
// It turns what the user picks on a message into the room's operations, panel changes
// and dialogs, and the room's one-shot effects into its toast, navigation and sounds.

#include "ChatCompanions/ChatSoundGate.h"
#include "ChatMedia/ComposerAttachmentsMenu.h"
#include "ChatPane/ChatCallViews.h"
#include "ChatPane/ChatPanels.h"
#include "ChatFeed/ChatFeedView.h"
#include "ChatRoom/ChatMessageMenu.h"
#include "Chats/ChatRoute.h"
#include "ComposerBar/ComposerBar.h"
#include "ComposerBar/ComposerTextView.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace qelt {

class ChatBackground;
class ChatMediaBinder;
class ChatMediaController;
class ComposerBar;
class ComposerState;
class ComposerEmojiMenu;
class ContactShare;
class ChatCallBanner;
class ChatHeader;
class ChatPaneRoom;
class ChatSearchBar;
class PinnedBar;
class Toast;
class VoiceRecordingBar;

// Unsent texts by account and chat, kept for the process: leaving a chat or editing
// a message keeps what was typed.
class ChatDrafts {
public:
    static QString key(const std::optional<QString>& accountId, const QString& chatId);
    QString text(const QString& key) const { return m_texts.value(key); }
    void setText(const QString& key, const QString& text);
    int count() const { return int(m_texts.size()); }

private:
    QHash<QString, QString> m_texts;
};

// What the pane asks of the application; all it asks of the chat goes to its room.
// An empty entry means the service is not there: the message menu leaves its action
// out.
struct ChatPaneLinks {
    std::function<void(const ChatRoute&)> openChat;
    std::function<void(ChatSound)> playSound;
    std::function<void(const QString& messageId)> playIncomingSound;
    // A press of the header's call buttons or the banner's join: the medium and whether
    // it is a group call. Without it the header shows no call buttons.
    std::function<void(bool video, bool group)> call;
    // Whether the chat can be called at all; none: the route's own rules only.
    std::function<bool(const ChatRoute&)> canCall;
    std::function<void(const ChatMessage&)> report;
    // Creating an event, an announcement or a poll from a message.
    std::function<void(ChatMessageAction::Kind, const ChatMessage&)> propose;
    // The announcements proposals chat's message published for everyone; none: `propose`.
    std::function<void(const ChatMessage&)> publishAnnouncement;
    // The composer's camera: shows the camera over the window and hands the file to keep
    // (a copy the pane may send), or nothing when it could not be kept; without it the
    // composer offers no camera.
    std::function<void(QWidget* over, std::function<void(std::optional<QString> file)> use)> openCamera;
    // A pressed video card: the application's player over the pane's window, answering
    // what ends it; without it the video opens in the browser.
    std::function<std::function<void()>(const VideoLink& link, QWidget* over)> openVideo;
    // Where a link clicked in the feed goes; none: the system's handler.
    std::function<void(const QUrl&)> openURL;
    // The member source of the chat for the composer's mentions; none leaves them off.
    MacMentions089::SourceMaker mentionSources;
};

// The confirmations and the forwarding sheet a message action opens.
struct ChatPaneDialogs {
    std::function<void(const ChatMessage&)> confirmDelete;
    std::function<void(const ChatMessage&)> confirmPin;
    std::function<void(const ChatMessage&)> forward;
    // Who got and read one of the user's messages; without it "Данные" is not offered.
    std::function<void(const ChatMessage&)> messageInfo;
};

class ChatPane final : public QWidget {
    Q_OBJECT

public:
    static inline const QString copiedText = QStringLiteral("Скопировано");
    // The composer's attachments: photos and videos, any file, a contact.
    static inline const QString& galleryText = ComposerAttachmentsMenu::galleryText;
    static inline const QString& fileText = ComposerAttachmentsMenu::fileText;
    static inline const QString& contactText = ComposerAttachmentsMenu::contactText;

    ChatPane(ChatRoute route, ChatPaneRoom* room, ChatFeedOptions options = {}, QWidget* parent = nullptr);
    ~ChatPane() override;

    // Runs once when the pane goes, after the feed let go of the room.
    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }
    void setLinks(ChatPaneLinks links);
    void setDialogs(ChatPaneDialogs dialogs) { m_dialogs = std::move(dialogs); }
    // The line under the feed in the moderated chats (the room's at first); none hides it.
    void setModerationHint(const std::optional<QString>& hint);
    QLabel* moderationHint() const { return m_moderationHint; }
    // Puts the chat's kept draft into the field and keeps every change there. The
    // drafts outlive the pane.
    void setDrafts(ChatDrafts* drafts, QString key);

    // The column after the conversation (the chat-info column), which the feed makes
    // room for; the pane takes it as its child.
    void setSideColumn(QWidget* side);
    QWidget* sideColumn() const { return m_side; }
    // The header, the bars, the feed and the composer, top to bottom.
    QWidget* conversation() const { return m_conversation; }
    QVBoxLayout* column() const;

    const ChatRoute& route() const { return m_route; }
    ChatPaneRoom* room() const { return m_room; }
    ChatPanels* panels() const { return m_panels; }
    ChatHeader* header() const { return m_header; }
    // Under the header while a group call runs in the chat; null until one first does.
    ChatCallBanner* callBanner() const { return m_callBanner; }
    // Under the header while the in-chat search is open; none otherwise.
    ChatSearchBar* searchBar() const { return m_searchBar; }
    PinnedBar* pinnedBar() const { return m_pinned; }
    ChatBackground* background() const { return m_background; }
    ChatFeedView* feed() const { return m_feed; }
    ComposerTextView* textField() const;
    // Gives the keys to the text, or to the messages of a chat with no composer.
    void focusField();
    QAbstractButton* sendButton() const;
    // The unsent text of this chat, its selection and focus requests.
    ComposerState* composerState() const { return m_composer; }
    ComposerBar* composer() const { return m_bar; }
    // Puts what `wrap` makes of the composer bar in its place (the gate of a blocked
    // person's chat); nothing in a chat nobody can write in.
    void gateComposer(const std::function<QWidget*(QWidget* composer)>& wrap);
    // The composer bar; hidden where nobody can write.
    QWidget* inputBar() const;
    // "Официальные уведомления VAMO" in place of the field in a read-only chat or the
    // system account's; none where one can write.
    QLabel* readOnlyNote() const { return m_readOnlyNote; }
    // Made at its first use.
    Toast* toast();
    // The chat's media: its intake, send draft and drops on the pane.
    ChatMediaController* media() const { return m_media; }
    // The attachments menu while it is open.
    ComposerAttachmentsMenu* attachMenu() const;
    // The emoji menu while it is open.
    ComposerEmojiMenu* emojiMenu() const;
    // The contact sharing the menu started, once it has been.
    ContactShare* contactShare() const { return m_contacts; }
    std::optional<QString> toastText() const;

    // Hands the composer's text to the room; it is emptied only when the room took it.
    bool send();
    // Whether the pane can carry out an action of the message menu now; the menu it
    // hands the feed holds only those.
    bool canPerform(ChatMessageAction::Kind kind) const;
    void handleAction(const ChatMessageAction& action, const ChatMessage& message);
    void handleEffect(const ChatRoomEffect& effect);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // Where the keys go when the pane takes them: the text, or the messages of a chat
    // with no composer.
    QWidget* keyTarget() const;
    void editingChanged();
    void restoreDraft();
    void restyleNotes();
    void searchChanged();
    void makeCallBanner();
    void showAttachments();
    void showEmoji();

    ChatRoute m_route;
    QPointer<ChatPaneRoom> m_room;
    std::function<void()> m_onClose;
    ChatPaneLinks m_links;
    // Ends the player of the card last pressed.
    std::function<void()> m_endVideo;
    ComposerMediaLinks m_mediaLinks;
    ChatPaneDialogs m_dialogs;
    ChatDrafts* m_drafts = nullptr;
    QString m_draftKey;
    // What was typed before an edit took the field over; it comes back when the edit ends.
    std::optional<QString> m_draftBeforeEdit;
    bool m_shownBefore = false;
    ChatPanels* m_panels = nullptr;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_conversation = nullptr;
    QPointer<QWidget> m_side;
    ChatHeader* m_header = nullptr;
    ChatCallBanner* m_callBanner = nullptr;
    ChatCallLinks m_callLinks;
    ChatSearchBar* m_searchBar = nullptr;
    PinnedBar* m_pinned = nullptr;
    ChatBackground* m_background = nullptr;
    ChatFeedView* m_feed = nullptr;
    ComposerState* m_composer = nullptr;
    ComposerBar* m_bar = nullptr;
    QLabel* m_readOnlyNote = nullptr;
    QLabel* m_moderationHint = nullptr;
    Toast* m_toast = nullptr;
    ChatMediaController* m_media = nullptr;
    ChatMediaBinder* m_mediaBinder = nullptr;
    QPointer<ComposerAttachmentsMenu> m_attachMenu;
    QPointer<ComposerEmojiMenu> m_emojiMenu;
    ContactShare* m_contacts = nullptr;
    QPointer<VoiceRecordingBar> m_recordingBar;
};

} // namespace qelt
