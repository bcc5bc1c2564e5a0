/*
 * Lets a test drive the pane's commands and then read back what they did. CommandRoom keeps a
 * working reply, edit and selection and signals each change, so widgets can react to it, while its
 * history, typers and pins stay empty. NotedOperations writes most operations down as a line of
 * text and answers queries from public fields the test fills. The two share no state: a selection
 * made in the room does not appear in the operations.
 */
#pragma once
// A room whose reply, edit and selection the test sets, and operations that only
// note what they were asked to do; for the pane's dialogs and commands.

#include "ChatPane/ChatRoomOperations.h"
#include "ChatRoom/ChatRoomPort.h"

#include <QtCore/QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace qelt::test {

// The counters go up on each cancel or clear, even when there was nothing to drop, so they count
// calls and not changes.
class CommandRoom final : public ChatRoomPort {
public:
    const std::vector<ChatMessage>& messages() const override { return m_messages; }
    quint64 revision() const override { return 0; }
    bool hasMoreOlder() const override { return false; }
    bool loadingLatest() const override { return false; }
    bool loadingOlder() const override { return false; }
    const std::vector<ChatTyper>& typers() const override { return m_typers; }
    const std::optional<ChatMessage>& replyTo() const override { return m_replyTo; }
    const std::optional<ChatMessage>& editing() const override { return m_editing; }
    // The accessor returns a reference, so a member that stays empty backs it.
    const std::optional<QString>& highlightId() const override { return m_noId; }
    bool highlightOn() const override { return false; }
    const QSet<QString>& selected() const override { return m_selected; }
    std::vector<PinnedMessage> pins() const override { return {}; }
    qint64 pinIndex() const override { return 0; }

    // Takes any text, keeps none of it and leaves a running edit in place.
    bool sendText(const QString&) override { return true; }
    void requestOlder() override {}
    // The state is set before the signal, so a slot that reads replyTo() sees the new message. The
    // other changes here keep the same order.
    void startReply(const ChatMessage& message) override
    {
        m_replyTo = message;
        Q_EMIT replyToChanged();
    }
    void cancelReply() override
    {
        ++cancelledReplies;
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
        ++cancelledEdits;
        m_editing.reset();
        Q_EMIT editingChanged();
    }
    void toggleSelected(const QString& id) override
    {
        // remove returns true when the id was there, so the insert runs only for an id that was
        // not selected: the first call for m1 adds it, the second takes it out.
        if (!m_selected.remove(id))
            m_selected.insert(id);
        Q_EMIT selectedChanged();
    }
    void clearSelection() override
    {
        ++clearedSelections;
        m_selected.clear();
        Q_EMIT selectedChanged();
    }
    void showNextPin() override {}
    void updateReadViewport(const QSet<QString>&, bool) override {}

    int cancelledReplies = 0;
    int cancelledEdits = 0;
    int clearedSelections = 0;

private:
    std::vector<ChatMessage> m_messages;
    std::vector<ChatTyper> m_typers;
    std::optional<ChatMessage> m_replyTo;
    std::optional<ChatMessage> m_editing;
    std::optional<QString> m_noId;
    QSet<QString> m_selected;
};

class NotedOperations final : public ChatRoomOperations {
public:
    void retryPending() override { noted.push_back(QStringLiteral("retry")); }
    void openDirectChat(const ChatMessage& m) override { noted.push_back(QStringLiteral("direct ") + m.id); }
    void deleteMessage(const ChatMessage& m) override { noted.push_back(QStringLiteral("delete ") + m.id); }
    void pin(const ChatMessage& m, const PinDuration& d) override
    {
        // For message m1 and 24 hours the note is "pin m1 24".
        noted.push_back(QStringLiteral("pin ") + m.id + QLatin1Char(' ') + QString::number(d.hours));
    }
    void unpin(const ChatMessage& m) override { noted.push_back(QStringLiteral("unpin ") + m.id); }
    std::vector<ChatSummary> forwardTargets() const override { return targets; }
    // A makeBatch set by the test takes precedence; batchesMade counts both ways.
    std::unique_ptr<RecipientBatch> forwardBatch(std::vector<ChatMessage> messages) override
    {
        ++batchesMade;
        if (makeBatch)
            return makeBatch(std::move(messages));
        // Sends nowhere; notes each pair.
        auto* sent = &this->sent;
        // The batch keeps a plain pointer to the list, so this object must outlive it. Message m1
        // sent to chat c1 is noted as c1|m1.
        return std::make_unique<RecipientBatch>(
            std::move(messages), [] { return true; }, [](QString) -> QCoro::Task<bool> { co_return true; },
            [sent](QString chatId, ChatMessage item, QString) -> QCoro::Task<void> {
                sent->push_back(chatId + QLatin1Char('|') + item.id);
                co_return;
            });
    }
    // Filled by the test, not by the room's selected(), so a test that needs both sets both.
    std::vector<ChatMessage> selectedMessages() const override { return selection; }
    ChatDeletePlan deletePlan() const override { return plan; }
    // Only noted: selection and plan stay as they were.
    void deleteSelected() override { noted.push_back(QStringLiteral("delete selection")); }

    QStringList noted;
    QStringList sent;
    int batchesMade = 0;
    std::vector<ChatSummary> targets;
    std::vector<ChatMessage> selection;
    ChatDeletePlan plan = ChatDeletePlan::nothing();
    std::function<std::unique_ptr<RecipientBatch>(std::vector<ChatMessage>)> makeBatch;
};

} // namespace qelt::test
