#pragma once
// What the pane tests' fake rooms share: the chat's facts and state the test sets,
// answered by the getters, a reply and an edit that start and end as the room's do; and
// the peer's text message.

#include "ChatRoom/ChatPaneRoom.h"

#include <functional>
#include <vector>

namespace qelt::test {

class FakeRoomState : public ChatPaneRoom {
public:
    // A direct chat in the system's zone; the test may name the user and give a menu.
    std::optional<QString> me;
    std::function<std::optional<ChatMessageMenu>(const ChatMessage&)> menu;

    std::optional<QString> myId() const override { return me; }
    QTimeZone timeZone() const override { return QTimeZone::systemTimeZone(); }
    bool groupLayout() const override { return false; }
    bool isDirect() const override { return true; }
    bool openedAtMessage() const override { return false; }
    std::optional<ChatMessageMenu> messageMenu(const ChatMessage& message) const override
    {
        return menu ? menu(message) : std::nullopt;
    }

    std::span<const ChatMessage> messages() const override { return m_messages; }
    quint64 revision() const override { return m_revision; }
    bool hasMoreOlder() const override { return false; }
    bool loadingLatest() const override { return false; }
    bool loadingOlder() const override { return false; }
    const std::vector<ChatTyper>& typers() const override { return m_typers; }
    const std::optional<ChatMessage>& replyTo() const override { return m_replyTo; }
    const std::optional<ChatMessage>& editing() const override { return m_editing; }
    const std::optional<QString>& highlightId() const override { return m_noId; }
    bool highlightOn() const override { return false; }
    const QSet<QString>& selected() const override { return m_selected; }
    std::vector<PinnedMessage> pins() const override { return m_pins; }
    qint64 pinIndex() const override { return m_pinIndex; }

    // A group call running in the chat, as the test sets it; the starts it was told of.
    bool ongoing = false;
    bool ongoingVideo = false;
    int groupCallStarts = 0;
    bool callOngoing() const override { return ongoing; }
    bool callOngoingVideo() const override { return ongoingVideo; }
    void setCallOngoing(bool running, bool video)
    {
        ongoing = running;
        ongoingVideo = video;
        Q_EMIT callOngoingChanged();
    }
    void willStartGroupCall() override
    {
        ++groupCallStarts;
        setCallOngoing(false, ongoingVideo);
    }

    void requestOlder() override {}
    void startReply(const ChatMessage& message) override
    {
        m_replyTo = message;
        Q_EMIT replyToChanged();
    }
    void cancelReply() override
    {
        m_replyTo.reset();
        Q_EMIT replyToChanged();
    }
    void startEdit(const ChatMessage& message) override
    {
        m_editing = message;
        Q_EMIT editingChanged();
    }
    void cancelEdit() override
    {
        m_editing.reset();
        Q_EMIT editingChanged();
    }
    void pinnedBarTapped() override {}
    void updateReadViewport121(bool, const QSet<QString>&) override {}

protected:
    std::vector<ChatMessage> m_messages;
    quint64 m_revision = 0;
    std::vector<ChatTyper> m_typers;
    std::optional<ChatMessage> m_replyTo;
    std::optional<ChatMessage> m_editing;
    std::optional<QString> m_noId;
    QSet<QString> m_selected;
    std::vector<PinnedMessage> m_pins;
    qint64 m_pinIndex = 0;
};

// A text from "u2" (Аня) in chat "c1".
inline ChatMessage message(const QString& id, const QString& text = u"привет"_qs)
{
    ChatMessage m;
    m.id = id;
    m.chatId = u"c1"_qs;
    m.senderId = u"u2"_qs;
    m.senderName = u"Аня"_qs;
    m.text = text;
    m.createdAt = Date{1'800'000'000'000'000};
    return m;
}

} // namespace qelt::test
