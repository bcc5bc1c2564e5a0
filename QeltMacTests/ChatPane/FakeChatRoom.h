/*
 * Backs widget tests with a room whose messages, typers and pins are pushed in through setters,
 * each of which signals its change. Calls from the widgets go the other way, into public lists and
 * a counter the test reads. Reply, edit and pins respond to calls by changing state, while
 * toggling a selection only logs the id and selected() stays empty.
 */
#pragma once
// A room the pane's widgets can be shown against: state the test sets, operations it
// counts.

#include "ChatRoom/ChatRoomPort.h"

#include <vector>

namespace qelt::test {

class FakeChatRoom final : public ChatRoomPort {
public:
    const std::vector<ChatMessage>& messages() const override { return m_messages; }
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

    // Counts each text; takes it only while `acceptSends` is set. A taken text ends
    // the edit, as the room does.
    bool sendText(const QString& text) override
    {
        // Noted before the decision, so a refused text is in sent too.
        sent.push_back(text);
        // The edit ends, with its signal, before the caller gets the result. A refused text leaves
        // the edit open for another try.
        if (acceptSends && m_editing)
            cancelEdit();
        return acceptSends;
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
    void toggleSelected(const QString& messageId) override { toggled.push_back(messageId); }
    void clearSelection() override {}
    // As the room does: on to the next pin, after the last back to the first.
    void showNextPin() override
    {
        // Counted even without pins; the guard below keeps the modulo from dividing by zero. With
        // three pins, index 2 goes to (2 + 1) % 3 = 0.
        ++nextPinCalls;
        if (!m_pins.empty())
            setPins(m_pins, (m_pinIndex + 1) % qint64(m_pins.size()));
    }
    void updateReadViewport(const QSet<QString>&, bool) override {}
    void textDidChange(bool hasText) override { typingNotices.push_back(hasText); }

    void setMessages(std::vector<ChatMessage> messages)
    {
        m_messages = std::move(messages);
        // The revision moves before the signal, so a listener that compares revisions sees a new
        // one.
        ++m_revision;
        Q_EMIT messagesChanged();
    }
    void setTypers(std::vector<ChatTyper> typers)
    {
        m_typers = std::move(typers);
        Q_EMIT typersChanged();
    }
    // Leaving out the index goes back to the first pin. The index is stored as given, so the
    // caller keeps it within the list.
    void setPins(std::vector<PinnedMessage> pins, qint64 index = 0)
    {
        m_pins = std::move(pins);
        m_pinIndex = index;
        Q_EMIT pinsChanged();
    }

    int nextPinCalls = 0;
    std::vector<QString> toggled;
    std::vector<bool> typingNotices;
    // Clear it to play a room that refuses texts.
    bool acceptSends = true;
    std::vector<QString> sent;

private:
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

} // namespace qelt::test
