// Forwarding messages of the open chat: one to one chat, the selection to one chat,
// or a batch to the chats a recipients picker chose.

#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/ChatRows.h"

#include "Api/APIClient.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatRoom/RecipientBatch.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatsAPI.h"

namespace qelt {

namespace {

QString chatTitle(const ChatSummary& chat)
{
    return chat.title ? *chat.title : QStringLiteral("чат");
}

// Tests the peer as well as the flag, so the system account's chat is refused even when its entry
// is not marked read-only.
bool refusesForwards(const ChatSummary& chat)
{
    return chat.readOnly || chat.peerId == SystemAccount066::peerID;
}

} // namespace

// Empty both without a chat list and before the list has its chats, so an empty result does not
// prove that no chat qualifies. The systemKey is tested here only; mayReceive() and
// admitsForward() do not look at it.
std::vector<ChatSummary> ChatRoomModel::forwardTargets() const
{
    std::vector<ChatSummary> out;
    if (!m_deps.chatList)
        return out;
    const std::optional<std::vector<ChatSummary>> chats = m_deps.chatList->chats();
    if (!chats)
        return out;
    for (const ChatSummary& chat : *chats) {
        if (!refusesForwards(chat) && !chat.systemKey)
            out.push_back(chat);
    }
    return out;
}

// Either source can refuse: a chat that looks writable in the list may be read-only in the stored
// rows, and the other way round. A chat that neither of them knows is allowed.
QCoro::Task<bool> ChatRoomModel::mayReceive(QString chatId)
{
    if (m_deps.chatList) {
        if (const auto chats = m_deps.chatList->chats()) {
            for (const ChatSummary& chat : *chats) {
                if (chat.id == chatId && refusesForwards(chat))
                    co_return false;
            }
        }
    }
    // The stored chats are read on the database's worker.
    auto loading = m_deps.store->chatRows().loadChats();
    const std::vector<ChatSummary> stored = co_await std::move(loading);
    for (const ChatSummary& chat : stored) {
        if (chat.id == chatId && refusesForwards(chat))
            co_return false;
    }
    co_return true;
}

// Tests the caller's copy first, which needs no read. The result is also false when the model was
// destroyed or closed during the await, and forward() and forwardSelected() rely on that: they use
// members straight after a true answer without testing self again.
QCoro::Task<bool> ChatRoomModel::admitsForward(ChatSummary chat)
{
    QPointer<ChatRoomModel> self(this);
    if (m_isClosed || refusesForwards(chat))
        co_return false;
    auto asking = mayReceive(chat.id);
    const bool allowed = co_await std::move(asking);
    co_return self && allowed && !m_isClosed;
}

QCoro::Task<void> ChatRoomModel::forward(ChatMessage message, ChatSummary chat)
{
    QPointer<ChatRoomModel> self(this);
    auto admitting = admitsForward(chat);
    if (!co_await std::move(admitting))
        co_return;
    try {
        auto forwarding = m_deps.api->messages.forward(chat.id, message, TaskContext(m_requestSession, CancelToken()));
        co_await std::move(forwarding);
    } catch (...) {
        if (self)
            reportFailure(std::current_exception());
        co_return;
    }
    if (self && !m_isClosed)
        Q_EMIT effect(ChatRoomEffect::toast(QStringLiteral("Переслано: ") + chatTitle(chat), false));
}

QCoro::Task<void> ChatRoomModel::forwardSelected(ChatSummary chat)
{
    QPointer<ChatRoomModel> self(this);
    auto admitting = admitsForward(chat);
    if (!co_await std::move(admitting))
        co_return;
    // Read after the admission's await, so it is the selection as it stands now, which may have
    // changed or emptied since the call.
    const std::vector<ChatMessage> chosen = selectedMessages();
    if (chosen.empty())
        co_return;
    ChatsAPI& api = *m_deps.api;
    const APIRequestSession session = m_requestSession;
    int failures = 0;
    for (const ChatMessage& message : chosen) {
        // Each copy is sent to the server after the previous one's await.
        if (!self || m_isClosed || !isCurrentSession())
            co_return;
        try {
            auto forwarding = api.messages.forward(chat.id, message, TaskContext(session, CancelToken()));
            co_await std::move(forwarding);
        } catch (...) {
            // A failed copy does not stop the rest and is only counted. With five messages chosen
            // and two failing, the toast ends in 2; with none failing it gives 5 and the chat's
            // title.
            ++failures;
        }
    }
    // A sign-out under way cancelled what failed: nothing to tell.
    if (!self || m_isClosed || !isCurrentSession())
        co_return;
    // Reached after a partial failure too, so the selection is not kept for another try at the
    // messages that failed.
    exitSelection();
    const QString text = failures > 0
        ? QStringLiteral("Переслано частично, не ушло: ") + QString::number(failures)
        : QStringLiteral("Переслано (") + QString::number(chosen.size()) + QStringLiteral("): ") + chatTitle(chat);
    Q_EMIT effect(ChatRoomEffect::toast(text, false));
}

// Gives null when there is nothing to send or the room can no longer send, so the caller has to
// test the result. The batch may outlive the room: both callbacks hold a QPointer and answer false
// once the room is gone.
std::unique_ptr<RecipientBatch> ChatRoomModel::forwardBatch(std::vector<ChatMessage> messages)
{
    // The batch sends to the server across awaits, after the room may be gone.
    if (messages.empty() || !m_ownerId || !isCurrentSession() || m_isClosed)
        return nullptr;
    QPointer<ChatRoomModel> self(this);
    const APIRequestSession session = m_deps.api->frame.api().requestSession();
    RecipientBatch::MaySend maySend = [self] { return self && self->isCurrentSession() && !self->m_isClosed; };
    RecipientBatch::MaySendTo maySendTo = [self](QString chatId) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        auto asking = self->mayReceive(std::move(chatId));
        const bool allowed = co_await std::move(asking);
        co_return allowed && self;
    };
    return RecipientBatch::ofMessages(std::move(messages), *m_deps.api, session, std::move(maySend),
                                      std::move(maySendTo));
}

} // namespace qelt
