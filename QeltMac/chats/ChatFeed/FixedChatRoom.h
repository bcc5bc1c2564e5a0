#pragma once
// A room whose state is set from outside: the screenshot program, the benchmarks and
// the view tests show the feed with it. It records what the feed asks of it.

#include "ChatRoom/ChatPaneRoom.h"
#include "ChatRoom/ShownMessages.h"

#include <functional>

namespace qelt {

class FixedChatRoom : public ChatPaneRoom {
    Q_OBJECT

public:
    using ChatPaneRoom::ChatPaneRoom;

    // --- the chat, set from outside before a view is made ---
    struct Facts {
        std::optional<QString> myId;
        QTimeZone zone = QTimeZone::systemTimeZone();
        bool groupLayout = false;
        bool direct = true;
        bool openedAtMessage = false;
        // Defaults: the message's own status; no menu.
        std::function<ChatDelivery(const ChatMessage&)> delivery;
        std::function<std::optional<ChatMessageMenu>(const ChatMessage&)> menu;
    };
    Facts facts;

    std::optional<QString> myId() const override { return facts.myId; }
    QTimeZone timeZone() const override { return facts.zone; }
    bool groupLayout() const override { return facts.groupLayout; }
    bool isDirect() const override { return facts.direct; }
    bool openedAtMessage() const override { return facts.openedAtMessage; }
    ChatDelivery delivery(const ChatMessage& message) const override
    {
        return facts.delivery ? facts.delivery(message) : ChatPaneRoom::delivery(message);
    }
    std::optional<ChatMessageMenu> messageMenu(const ChatMessage& message) const override
    {
        return facts.menu ? facts.menu(message) : std::nullopt;
    }

    std::span<const ChatMessage> messages() const override { return m_messages.rows(); }
    quint64 revision() const override { return m_revision; }
    quint64 messagesMark() const override { return m_messages.changes(); }
    size_t messagesKeptSince(quint64 mark) const override { return m_messages.keptSince(mark); }
    bool hasMoreOlder() const override { return m_hasMoreOlder; }
    bool loadingLatest() const override { return m_loadingLatest; }
    bool loadingOlder() const override { return m_loadingOlder; }
    const std::vector<ChatTyper>& typers() const override { return m_typers; }
    const std::optional<ChatMessage>& replyTo() const override { return m_replyTo; }
    const std::optional<ChatMessage>& editing() const override { return m_editing; }
    const std::optional<QString>& highlightId() const override { return m_highlightId; }
    bool highlightOn() const override { return m_highlightOn; }
    const QSet<QString>& selected() const override { return m_selected; }
    std::vector<PinnedMessage> pins() const override { return {}; }
    qint64 pinIndex() const override { return 0; }

    bool sendText(const QString& text) override;
    void requestOlder() override;
    void startReply(const ChatMessage& message) override;
    void cancelReply() override;
    void startEdit(const ChatMessage& message) override;
    void cancelEdit() override;
    void toggleSelected(const QString& messageId) override;
    void clearSelection() override;
    void pinnedBarTapped() override {}
    void updateReadViewport121(bool visible, const QSet<QString>& visibleIds) override;
    void updateReplySourceDemand122(const QSet<QString>& visibleRowIds, bool includeComposer, bool active) override;

    // --- set from outside ---
    // The messages kept from the start stay; the rest are taken out and the new ones put
    // after them, as a room's change of the end of its window does.
    void setMessages(std::vector<ChatMessage> messages);
    void setHasMoreOlder(bool value);
    void setLoadingLatest(bool value);
    void setLoadingOlder(bool value);
    void setTypers(std::vector<ChatTyper> typers);
    void setHighlight(std::optional<QString> id, bool on);
    void setSelected(QSet<QString> ids);
    // What requestOlder() does; by default nothing (the room declines).
    std::function<void(FixedChatRoom&)> onRequestOlder;

    // --- what the feed asked ---
    struct ViewportReport {
        QSet<QString> ids;
        bool visible = false;
        friend bool operator==(const ViewportReport&, const ViewportReport&) = default;
    };
    std::vector<ViewportReport> reports;
    struct ReplyDemand {
        QSet<QString> ids;
        bool includeComposer = false;
        bool active = false;
        friend bool operator==(const ReplyDemand&, const ReplyDemand&) = default;
    };
    std::vector<ReplyDemand> replyDemands;
    int olderRequests = 0;
    QStringList toggled;

private:
    ShownMessages m_messages;
    quint64 m_revision = 0;
    bool m_hasMoreOlder = false;
    bool m_loadingLatest = false;
    bool m_loadingOlder = false;
    std::vector<ChatTyper> m_typers;
    std::optional<ChatMessage> m_replyTo;
    std::optional<ChatMessage> m_editing;
    std::optional<QString> m_highlightId;
    bool m_highlightOn = false;
    QSet<QString> m_selected;
};

} // namespace qelt
