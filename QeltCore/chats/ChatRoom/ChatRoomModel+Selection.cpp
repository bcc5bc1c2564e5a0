// Selecting messages, whole days of them, and deleting the selection for everyone.

#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/MessageAction084.h"

#include "Api/APIClient.h"
#include "ChatsApi/ChatsAPI.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

namespace qelt {

// Keeps the selection as a set of message ids, changes it one message or one day at a time, and
// deletes the part the user may delete. Full messages are looked up in the window when needed, so
// an id that is no longer shown adds nothing to a plan or a deletion. deleteSelected() copies the
// messages, leaves selection mode, and then works in batches: server first, then window and
// database for what the server confirmed. Day methods count only server messages and share one day
// key, so marks and tallies agree.
Q_DECLARE_LOGGING_CATEGORY(lcRoomChanges)

namespace {

// One server deletion; the id when the server deleted the message.
QCoro::Task<std::optional<QString>> deleteOnServer(ChatsAPI* api, QString chatId, ChatMessage message,
                                                   APIRequestSession session)
{
    // Nothing is sent for a message of another chat; the caller counts it as a failure.
    if (message.chatId != chatId)
        co_return std::nullopt;
    try {
        auto deleting = api->messages.deleteMessage(chatId, message.id, TaskContext(session, CancelToken()));
        co_await std::move(deleting);
    } catch (...) {
        // A failure becomes an empty result instead of an exception, so one refused message does
        // not keep the caller from handling the rest of its batch.
        co_return std::nullopt;
    }
    co_return message.id;
}

} // namespace

// Drops the ids the window no longer has and signals only if some were dropped: {a, b, c} with b
// gone becomes {a, c} with one signal.
void ChatRoomModel::pruneSelection()
{
    if (m_selected.isEmpty())
        return;
    QSet<QString> kept;
    for (const QString& id : std::as_const(m_selected)) {
        if (m_window.hasMessage(id))
            kept.insert(id);
    }
    if (kept != m_selected) {
        m_selected = std::move(kept);
        Q_EMIT selectedChanged();
    }
}

void ChatRoomModel::forgetMessage(const QString& id)
{
    if (m_selected.remove(id))
        Q_EMIT selectedChanged();
    // Runs for an unselected message too, since a pin does not depend on the selection.
    removePin(id);
}

// Returns copies in the window's order, not the order of selecting. deleteSelected() relies on the
// copies once the selection is gone.
std::vector<ChatMessage> ChatRoomModel::selectedMessages() const
{
    std::vector<ChatMessage> out;
    if (m_selected.isEmpty())
        return out;
    for (const ChatMessage& m : m_window.shown()) {
        if (m_selected.contains(m.id))
            out.push_back(m);
    }
    return out;
}

void ChatRoomModel::toggleSelect(const ChatMessage& message)
{
    if (!canSelect(message))
        return;
    if (m_selected.contains(message.id))
        m_selected.remove(message.id);
    else
        m_selected.insert(message.id);
    Q_EMIT selectedChanged();
}

bool ChatRoomModel::canDelete(const ChatMessage& message) const
{
    if (!canSendMessages())
        return false;
    // Comes before the account check, so a call entry can be deleted whoever sent it, provided the
    // chat allows sending.
    if (message.type == u"call")
        return true;
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    if (!me)
        return false;
    return message.senderId == me->id || me->isAdmin;
}

ChatDeletePlan ChatRoomModel::deletePlan() const
{
    const std::vector<ChatMessage> chosen = selectedMessages();
    if (chosen.empty())
        return ChatDeletePlan::nothing();
    int count = 0;
    for (const ChatMessage& m : chosen) {
        if (canDelete(m))
            ++count;
    }
    if (count == 0)
        return ChatDeletePlan::onlyForeign();
    // With five chosen and three deletable this is confirm(3, 2): the second number is what will
    // stay.
    return ChatDeletePlan::confirm(count, int(chosen.size()) - count);
}

QCoro::Task<void> ChatRoomModel::deleteSelected()
{
    QPointer<ChatRoomModel> self(this);
    // The deletes go to the server and the database across awaits.
    if (m_deleting || !isCurrentSession() || m_isClosed)
        co_return;
    const std::vector<ChatMessage> chosen = selectedMessages();
    if (chosen.empty())
        co_return;
    // Rights are asked again here rather than taken from deletePlan(), as they may have changed
    // since the plan was shown.
    std::vector<ChatMessage> deletable;
    for (const ChatMessage& m : chosen) {
        if (canDelete(m))
            deletable.push_back(m);
    }
    if (deletable.empty()) {
        if (!m_isClosed)
            Q_EMIT effect(ChatRoomEffect::toast(onlyOwnDeletableText, false));
        co_return;
    }
    // No await lies between the check of m_deleting and this line, so a second call on the same
    // thread cannot start a parallel run.
    m_deleting = true;
    exitSelection();
    // Cleared on every ending, an early stop included: a stopped run must not block
    // later deletions for the rest of the model's life.
    struct ClearDeleting {
        QPointer<ChatRoomModel> model;
        ~ClearDeleting()
        {
            if (model)
                model->m_deleting = false;
        }
    } clearDeleting{self};

    // Copied into the frame because the batches go on across awaits, during which the room may be
    // destroyed.
    ChatsAPI* api = m_deps.api;
    const QString chatId = m_config.chatId;
    const APIRequestSession session = m_requestSession;
    const ConfirmOwnChange confirm = changeConfirmation();
    const qsizetype total = qsizetype(deletable.size());
    // Counts messages without a confirmed server deletion: a batch of ten with eight deleted adds
    // two.
    qsizetype failures = 0;

    // With 23 messages and a batch size of 10 the ranges are 0–10, 10–20 and 20–23. The session is
    // checked before each batch, so a change of account stops further requests.
    for (qsizetype start = 0; start < total; start += deleteBatchSize) {
        // Each batch is deleted on the server.
        if (!self || !isCurrentSession())
            co_return;
        const qsizetype end = std::min(total, start + qsizetype(deleteBatchSize));
        // The children run at once; awaiting them in turn waits for all of them.
        std::vector<QCoro::Task<std::optional<QString>>> children;
        for (qsizetype i = start; i < end; ++i)
            children.push_back(deleteOnServer(api, chatId, deletable[size_t(i)], session));
        QSet<QString> deleted;
        std::vector<ChatMessage> deletedMessages;
        for (qsizetype i = start; i < end; ++i) {
            // Child k belongs to message start + k: with start 10, i = 12 awaits children[2]. This
            // pairing lets the full message be kept for the database change.
            const std::optional<QString> id = co_await std::move(children[size_t(i - start)]);
            if (id) {
                deleted.insert(*id);
                deletedMessages.push_back(deletable[size_t(i)]);
            }
        }
        // The deleted rows are removed from the database below, also once the chat is gone.
        OwnChanges changes;
        changes.reserve(deletedMessages.size());
        for (ChatMessage& m : deletedMessages)
            changes.emplace_back(MessageAction084::deleted(), std::move(m));
        // With the room gone there is no window to update: this batch is still written, and no
        // further batch is sent.
        if (!self) {
            auto writing = writeOwnChanges(nullptr, confirm, std::move(changes), {});
            co_await std::move(writing);
            co_return;
        }
        if (!isCurrentSession())
            co_return;
        // A message the server deleted counts as deleted whatever the database holds.
        failures += (end - start) - deleted.size();
        if (!deleted.isEmpty()) {
            m_window.markDeletedLive(deleted);
            // Builds the list from what the window shows when it runs, so messages that arrived
            // meanwhile stay. It refers to the local set `deleted`, which lives on because the
            // write is awaited before this scope ends.
            const auto show = [this, &deleted] {
                std::vector<ChatMessage> next;
                next.reserve(m_window.shown().size());
                for (const ChatMessage& m : m_window.shown()) {
                    if (!deleted.contains(m.id))
                        next.push_back(m);
                }
                publish(next);
            };
            // Behind every window save handed in so far; later saves no longer hold them.
            auto writing = writeOwnChanges(this, confirm, std::move(changes), show);
            co_await std::move(writing);
            if (!self)
                co_return;
        }
    }
    // The last batch's writes were awaited: another account is told nothing.
    if (!self || m_isClosed || !isCurrentSession())
        co_return;
    // One message deleted gives no toast. Five of five reports 5, two failures of five reports 2
    // left, and a total failure, a single message included, gets the last text.
    QString text;
    if (failures == 0 && total >= 2)
        text = QStringLiteral("Удалено сообщений: ") + QString::number(total);
    else if (failures > 0 && failures < total)
        text = QStringLiteral("Удалилось не всё: осталось ") + QString::number(failures)
            + QStringLiteral(". Проверьте интернет и попробуйте ещё раз");
    else if (failures == total)
        text = QStringLiteral("Удалить не получилось. Проверьте, пожалуйста, интернет и попробуйте ещё раз");
    if (!text.isEmpty())
        Q_EMIT effect(ChatRoomEffect::toast(text, false));
}

// --- day selection ---

std::vector<ChatMessage> ChatRoomModel::dayMessages(Date date) const
{
    const QTimeZone zone = timeZone();
    ChatDayKeys keys(zone);
    const qint64 key = keys.key(date);
    std::vector<ChatMessage> out;
    for (const ChatMessage& m : m_window.shown()) {
        // Local messages are left out here and in daySelectionStats(), so a message still being
        // sent does not keep a day from counting as fully picked.
        if (!m.isLocal() && keys.key(m.createdAt) == key)
            out.push_back(m);
    }
    return out;
}

std::map<qint64, ChatRoomModel::ChatDayTally> ChatRoomModel::daySelectionStats() const
{
    std::map<qint64, ChatDayTally> out;
    const QTimeZone zone = timeZone();
    ChatDayKeys keys(zone);
    for (const ChatMessage& m : m_window.shown()) {
        if (m.isLocal())
            continue;
        // The first message of a day creates its tally; a day with only local messages gets no
        // entry. Four messages with one selected give total 4 and picked 1.
        ChatDayTally& tally = out[keys.key(m.createdAt)];
        ++tally.total;
        if (m_selected.contains(m.id))
            ++tally.picked;
    }
    return out;
}

ChatDayCheck ChatRoomModel::dayCheck(Date date) const
{
    const std::vector<ChatMessage> day = dayMessages(date);
    qint64 picked = 0;
    for (const ChatMessage& m : day) {
        if (m_selected.contains(m.id))
            ++picked;
    }
    return chatDayCheck(qint64(day.size()), picked);
}

// Older messages load in front of the oldest one, so only that message's day can be incomplete. If
// it was sent on the 12th and more can be loaded, the 12th may lack messages while the 13th is
// whole.
bool ChatRoomModel::dayPartlyLoaded(Date date) const
{
    if (!m_window.hasMoreOlder())
        return false;
    const std::optional<Date> oldest = m_window.oldestServerAt();
    if (!oldest)
        return false;
    const QTimeZone zone = timeZone();
    return ChatDays::dayKey(*oldest, zone) == ChatDays::dayKey(date, zone);
}

// A partly picked day is completed first; only a fully picked one is cleared.
void ChatRoomModel::toggleDay(Date date) { setDay(date, dayCheck(date) != ChatDayCheck::all); }

void ChatRoomModel::selectWholeDay(Date date) { setDay(date, true); }

void ChatRoomModel::setDay(Date date, bool selected)
{
    const std::vector<ChatMessage> day = dayMessages(date);
    if (day.empty()) {
        if (!m_isClosed && isCurrentSession())
            Q_EMIT effect(ChatRoomEffect::toast(nothingToMarkText, false));
        return;
    }
    // Starts from the present selection, so picks on other days stay, and the whole day changes
    // with a single signal.
    QSet<QString> next = m_selected;
    for (const ChatMessage& m : day) {
        if (selected)
            next.insert(m.id);
        else
            next.remove(m.id);
    }
    m_selected = std::move(next);
    Q_EMIT selectedChanged();
    if (selected && dayPartlyLoaded(date) && !m_isClosed && isCurrentSession())
        Q_EMIT effect(ChatRoomEffect::toast(onlyLoadedMarkedText, false));
}

} // namespace qelt
