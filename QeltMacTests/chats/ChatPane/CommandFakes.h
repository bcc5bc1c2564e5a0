#pragma once
// A room whose reply, edit and selection the test sets, and whose operations only note
// what they were asked to do; for the pane's dialogs and commands.

#include "ChatRoom/RecipientBatch.h"
#include "PaneTestSupport.h"

#include <QtCore/QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace qelt::test {

class CommandRoom final : public FakeRoomState {
public:
    bool sendText(const QString&) override { return true; }
    void cancelReply() override
    {
        ++cancelledReplies;
        FakeRoomState::cancelReply();
    }
    void cancelEdit() override
    {
        ++cancelledEdits;
        FakeRoomState::cancelEdit();
    }
    void toggleSelected(const QString& id) override
    {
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

    void requestRetry() override { noted.push_back(QStringLiteral("retry")); }
    void requestDirectChat(const ChatMessage& m) override { noted.push_back(QStringLiteral("direct ") + m.id); }
    void requestDelete(const ChatMessage& m) override { noted.push_back(QStringLiteral("delete ") + m.id); }
    void requestPin(const ChatMessage& m, const PinDuration& d) override
    {
        noted.push_back(QStringLiteral("pin ") + m.id + QLatin1Char(' ') + QString::number(d.hours));
    }
    void requestUnpin(const ChatMessage& m) override { noted.push_back(QStringLiteral("unpin ") + m.id); }
    std::vector<ChatSummary> forwardTargets() const override { return targets; }
    std::unique_ptr<RecipientBatch> forwardBatch(std::vector<ChatMessage> messages) override
    {
        ++batchesMade;
        if (makeBatch)
            return makeBatch(std::move(messages));
        // Sends nowhere; notes each pair.
        auto* sent = &this->sent;
        return std::make_unique<RecipientBatch>(
            std::move(messages), [] { return true; }, [](QString) -> QCoro::Task<bool> { co_return true; },
            [sent](QString chatId, ChatMessage item, QString) -> QCoro::Task<void> {
                sent->push_back(chatId + QLatin1Char('|') + item.id);
                co_return;
            });
    }
    std::vector<ChatMessage> selectedMessages() const override { return selection; }
    ChatDeletePlan deletePlan() const override { return plan; }
    void requestDeleteSelected() override { noted.push_back(QStringLiteral("delete selection")); }

    int cancelledReplies = 0;
    int cancelledEdits = 0;
    int clearedSelections = 0;
    QStringList noted;
    QStringList sent;
    int batchesMade = 0;
    std::vector<ChatSummary> targets;
    std::vector<ChatMessage> selection;
    ChatDeletePlan plan = ChatDeletePlan::nothing();
    std::function<std::unique_ptr<RecipientBatch>(std::vector<ChatMessage>)> makeBatch;
};

} // namespace qelt::test
