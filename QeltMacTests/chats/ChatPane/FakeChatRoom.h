#pragma once
// A room the pane's widgets can be shown against: state the test sets, operations it
// counts. Given a log, it carries out the room's message actions and writes each
// operation it was asked for there.

#include "PaneTestSupport.h"
#include "Values/Trimming.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <functional>

#include <vector>

namespace qelt::test {

class FakeChatRoom final : public FakeRoomState {
public:
    // Counts each text; as the room does, refuses a blank one before anything else and
    // takes the others only while `acceptSends` is set. A taken text ends the edit.
    bool sendText(const QString& text) override
    {
        asked.push_back(text);
        if (trimmed(text).isEmpty())
            return false;
        sent.push_back(text);
        if (acceptSends && m_editing)
            cancelEdit();
        return acceptSends;
    }
    void toggleSelected(const QString& messageId) override { toggled.push_back(messageId); }
    void clearSelection() override {}
    // As the room does: on to the next pin, after the last back to the first.
    void pinnedBarTapped() override
    {
        ++pinnedBarTaps;
        if (!m_pins.empty())
            setPins(m_pins, (m_pinIndex + 1) % qint64(m_pins.size()));
    }
    void textDidChange(bool hasText) override { typingNotices.push_back(hasText); }

    bool carriesOut(ChatMessageAction::Kind kind) const override
    {
        using Kind = ChatMessageAction::Kind;
        return log && (kind == Kind::retry || kind == Kind::dropPending || kind == Kind::openDirectChat
                       || kind == Kind::unpin);
    }
    void requestRetry() override { note(u"retry"_qs); }
    void dropPending(const ChatMessage& m) override { note(u"drop "_qs + m.id); }
    void requestDirectChat(const ChatMessage& m) override { note(u"direct "_qs + m.id); }
    void requestUnpin(const ChatMessage& m) override { note(u"unpin "_qs + m.id); }
    void showHighlight(const QString& id) override { note(u"highlight "_qs + id); }
    // Each reveal asked for, with the time it was given; `revealAnswer` decides how it
    // ends (without one: shown when the window holds the message).
    QCoro::Task<ChatRevealOutcome> reveal(QString id, std::optional<Date> at) override
    {
        reveals.push_back({id, at});
        const ChatRevealOutcome outcome = revealAnswer ? revealAnswer(id) : std::any_of(m_messages.begin(), m_messages.end(), [&](const ChatMessage& m) { return m.id == id; }) ? ChatRevealOutcome::shown : ChatRevealOutcome::missing;
        if (outcome == ChatRevealOutcome::shown)
            showHighlight(id);
        co_return outcome;
    }
    void setScreenVisible(bool visible) override { note(visible ? u"shown"_qs : u"hidden"_qs); }
    void appDidBecomeActive() override { note(u"active"_qs); }

    void setMessages(std::vector<ChatMessage> messages)
    {
        m_messages = std::move(messages);
        ++m_revision;
        Q_EMIT messagesChanged();
    }
    void setTypers(std::vector<ChatTyper> typers)
    {
        m_typers = std::move(typers);
        Q_EMIT typersChanged();
    }
    void setPins(std::vector<PinnedMessage> pins, qint64 index = 0)
    {
        m_pins = std::move(pins);
        m_pinIndex = index;
        Q_EMIT pinsChanged();
    }

    QStringList* log = nullptr;
    std::vector<std::pair<QString, std::optional<Date>>> reveals;
    std::function<ChatRevealOutcome(const QString& id)> revealAnswer;
    int pinnedBarTaps = 0;
    std::vector<QString> toggled;
    std::vector<bool> typingNotices;
    bool acceptSends = true;
    std::vector<QString> sent;
    // Every text the room was asked to send, blank ones included.
    std::vector<QString> asked;

private:
    void note(const QString& what)
    {
        if (log)
            *log << what;
    }
};

} // namespace qelt::test
