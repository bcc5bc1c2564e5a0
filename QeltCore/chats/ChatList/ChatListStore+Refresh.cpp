#include "ChatList/ChatListStore.h"
#include "ChatStore/ChatMessageLookups.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatReadStateRows.h"
#include "ChatStore/ChatRows.h"

#include "Api/APIClient.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/ChatsAPI.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include "ChatList/NextSignal.h"

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcChatList)

namespace qelt {

namespace {
QString avatarPath(const QString& chatId) { return QStringLiteral("/chats/") + chatId + QStringLiteral("/avatar"); }
} // namespace

void ChatListStore::refreshSoon() { startRefresh(m_binding); }

void ChatListStore::refreshSoon(const APIRequestSession& expectedSession)
{
    const std::optional<APIRequestSession> outer = m_binding;
    m_binding = expectedSession;
    startRefresh(m_binding);
    m_binding = outer;
}

void ChatListStore::startRefresh(std::optional<APIRequestSession> bound)
{
    if (m_refreshTask) {
        m_pendingRefresh = true;
        return;
    }
    RefreshRun run{++m_refreshSerial, CancelToken()};
    m_refreshTask = run;
    runRefresh(run.id, m_sessionRevision, std::move(bound), run.cancel);
}

QCoro::Task<void> ChatListStore::runRefresh(quint64 run, quint64 epoch, std::optional<APIRequestSession> bound,
                                            CancelToken cancel)
{
    QPointer<ChatListStore> self(this);
    auto loading = loadServerList122(bound, cancel, run);
    co_await std::move(loading);
    if (!self)
        co_return;
    if (m_sessionRevision == epoch) {
        m_refreshTask.reset();
        if (m_pendingRefresh) {
            m_pendingRefresh = false;
            startRefresh(bound);
        }
    }
    Q_EMIT refreshRunEnded(run);
}

QCoro::Task<void> ChatListStore::refresh()
{
    QPointer<ChatListStore> self(this);
    // A load begun now would be a second one beside the start's, and its answer would
    // come in while the stored list is still being shown.
    bool afterStart = false;
    if (m_runningStart) {
        const quint64 epoch = m_sessionRevision;
        while (self && m_runningStart) {
            NextSignal ended(this, &ChatListStore::startEnded);
            co_await std::move(ended);
        }
        if (!self || m_sessionRevision != epoch)
            co_return;
        afterStart = true;
    }
    if (!m_refreshTask) {
        auto loading = loadServerList122(m_binding, CancelToken());
        co_await std::move(loading);
        co_return;
    }
    // A load that has asked already answers with the list as it was before this call (a
    // chat the caller just made would be missing): the follow-up it folds into asks after.
    quint64 awaited = m_refreshTask->id;
    // The start's load began after this call, even when it has asked by the time this
    // goes on: it is the one to wait for.
    if (m_refreshTask->asked && !afterStart) {
        m_pendingRefresh = true;
        ++awaited;
    }
    // Done once that load is no longer running or to come: it ended, or a reset dropped it.
    while (self && m_refreshTask && m_refreshTask->id <= awaited) {
        NextSignal ended(this, &ChatListStore::refreshRunEnded);
        co_await std::move(ended);
    }
}

QCoro::Task<void> ChatListStore::loadServerList122(std::optional<APIRequestSession> bound, CancelToken cancel,
                                                   quint64 run)
{
    QPointer<ChatListStore> self(this);
    const quint64 epoch = m_sessionRevision;
    const quint64 visibility = m_visibilityRevision120;
    const APIRequestSession session = bound ? *bound : client().requestSession();
    auto generationRead = m_store.sessionGeneration();
    const qint64 generation = co_await std::move(generationRead);
    if (!self)
        co_return;
    const std::optional<QString> owner = ownerFor(session);
    if (!client().isCurrent(session) || m_sessionRevision != epoch)
        co_return;
    const QHash<QString, quint64> avatarRevisions = m_avatarRevisions;
    const quint64 readRevision = m_readRevision121;
    const quint64 manualRevision = m_manualUnreadRevision122;
    const quint64 request = m_listRequest122++;

    // The apply gate, asked after every wait.
    auto gateHolds = [&](qint64 generationNow) {
        return self && m_sessionRevision == epoch && m_visibilityRevision120 == visibility
            && client().isCurrent(session) && generationNow == generation && ownerFor(session) == owner
            && !cancel.isCancelled() && m_appliedListRequest122 <= request;
    };

    if (run != 0 && m_refreshTask && m_refreshTask->id == run)
        m_refreshTask->asked = true;
    std::optional<std::vector<ChatSummary>> answer;
    // Ended by the caller's token or by the store's end, whichever comes first.
    CancelToken fetchCancel;
    const CancelToken::Registration byCaller = cancel.onCancel([fetchCancel] { fetchCancel.cancel(); });
    const CancelToken::Registration byStore = m_lifetime.onCancel([fetchCancel] { fetchCancel.cancel(); });
    try {
        auto fetching = m_api.list.myChats(TaskContext(session, fetchCancel));
        answer = co_await std::move(fetching);
    } catch (const std::exception& e) {
        qCDebug(lcChatList) << "the chat list did not load:" << e.what();
    }
    if (!self)
        co_return;
    auto generationAgain = m_store.sessionGeneration();
    const qint64 generationNow = co_await std::move(generationAgain);
    if (!gateHolds(generationNow))
        co_return;

    if (!answer) {
        if (m_chats) {
            std::vector<ChatSummary> rows = *m_chats;
            for (ChatSummary& row : rows)
                row.peerHasStory114 = false;
            publishChats(std::move(rows));
        }
        co_return;
    }

    std::vector<ChatSummary> rows = std::move(*answer);
    // A row equal to the one shown at its place takes the shown one's texts: the answer's
    // are copies of their own (a start shows the stored rows first), which the chat list's
    // rows, made from the shown ones, would otherwise keep beside these for the session.
    if (m_chats)
        for (size_t i = 0; i < std::min(rows.size(), m_chats->size()); ++i)
            if (const ChatSummary& was = (*m_chats)[i]; rows[i].id == was.id && ChatSummary::same(rows[i], was))
                rows[i] = was;
    const auto keepConfirmedRead = [&](ChatSummary& row) {
        if (const auto read = m_confirmedReads121.constFind(row.id); read != m_confirmedReads121.cend()
            && read->revision > readRevision && read->tail.intent == readIntent121(row.id)
            && read->tail.stillHolds(row)) {
            row.unread = 0;
            row.markedUnread = false;
        }
    };
    const auto keepManualMark = [&](ChatSummary& row) {
        if (const auto mark = m_manualUnread122.constFind(row.id); mark != m_manualUnread122.cend()
            && mark->intent == readIntent121(row.id) && (mark->revision > manualRevision || mark->pending))
            row.markedUnread = mark->marked;
    };
    // 1-3: local avatars, confirmed reads and manual marks newer than the request win.
    // A pair asked twice (a chat named twice) only reads the same rows again: no set of
    // the pairs asked is kept for that.
    std::vector<std::pair<QString, QString>> senderLookups;
    senderLookups.reserve(rows.size());
    for (ChatSummary& row : rows) {
        if (avatarRevisions.value(row.id, 0) != m_avatarRevisions.value(row.id, 0)
            || avatarRevisions.contains(row.id) != m_avatarRevisions.contains(row.id)) {
            if (const auto local = m_avatarUpdates.constFind(row.id); local != m_avatarUpdates.cend()) {
                row.avatarURL = local->avatarURL;
            } else if (const std::optional<JSONValue> remembered = client().remembered(avatarPath(row.id), {},
                                                                                        TaskContext(session, cancel))) {
                const std::optional<ChatAvatarUpdate> update = ChatAvatarUpdate::fromJSON(*remembered);
                if (update && update->chatId == row.id)
                    row.avatarURL = update->avatarURL;
            }
        }
        keepConfirmedRead(row);
        keepManualMark(row);
        if (!row.isDirect() && row.lastSenderId && !row.lastSenderId->isEmpty())
            senderLookups.emplace_back(row.id, *row.lastSenderId);
    }

    // 4: sender names, all in one read of the database.
    if (!senderLookups.empty()) {
        auto naming = m_store.lookups().senderNames(std::move(senderLookups), 200);
        const QHash<QString, QString> names = co_await std::move(naming);
        if (!self)
            co_return;
        auto generationCheck = m_store.sessionGeneration();
        const qint64 generationThen = co_await std::move(generationCheck);
        if (!gateHolds(generationThen))
            co_return;
        // The shown row of a chat (the first of its id, as publishedRow finds it). A list
        // mostly comes in the order shown: while the shown list names each chat once, the
        // row at the same place is the one; the table by id is made only when that fails.
        QHash<QString, const ChatSummary*> shownRows;
        bool shownByIdMade = false;
        const auto shownRow = [&](const ChatSummary& row, size_t at) -> const ChatSummary* {
            if (!m_chats)
                return nullptr;
            if (m_chatsIdsUnique && at < m_chats->size() && (*m_chats)[at].id == row.id)
                return &(*m_chats)[at];
            if (!shownByIdMade) {
                shownByIdMade = true;
                shownRows.reserve(qsizetype(m_chats->size()));
                bool unique = true;
                for (const ChatSummary& shown : *m_chats) {
                    if (shownRows.contains(shown.id))
                        unique = false;
                    else
                        shownRows.insert(shown.id, &shown);
                }
                m_chatsIdsUnique = unique;
            }
            return shownRows.value(row.id, nullptr);
        };
        QString key;
        for (size_t i = 0; i < rows.size(); ++i) {
            ChatSummary& row = rows[i];
            if (row.isDirect() || !row.lastSenderId || row.lastSenderId->isEmpty())
                continue;
            // Most chats hold no stored messages, and then there are no names to look up.
            auto name = names.cend();
            if (!names.isEmpty()) {
                key.resize(0);
                key.append(row.id).append(u'|').append(*row.lastSenderId);
                name = names.constFind(key);
            }
            if (name != names.cend() && !name->isEmpty()) {
                row.lastSenderName = *name;
            } else if (const ChatSummary* shown = shownRow(row, i);
                       shown && shown->lastSenderId && *shown->lastSenderId == *row.lastSenderId) {
                row.lastSenderName = shown->lastSenderName;
            }
        }
    }

    // 5: the clear dates shown before this list, wanted only when a row of it has one.
    QHash<QString, std::optional<Date>> shownClears;
    const bool clears = std::any_of(rows.cbegin(), rows.cend(), [](const ChatSummary& row) { return row.clearedAt.has_value(); });
    if (m_chats && clears)
        for (const ChatSummary& row : *m_chats)
            if (!shownClears.contains(row.id))
                shownClears.insert(row.id, row.clearedAt);

    // 6: one guarded write; the lease is taken inside it. The rows go to the database's
    // worker and come back from it, so that the list is not copied.
    std::optional<std::vector<ChatSummary>> saved;
    try {
        ChatStore::Expected expected(generation, owner, client().commitCapture(session));
        auto saving = m_store.chatRows().saveChangedChats(std::move(rows), std::move(expected));
        saved = co_await std::move(saving);
    } catch (const std::exception& e) {
        qCDebug(lcChatList) << "the chat list was not stored:" << e.what();
    }
    if (!self || !saved)
        co_return;
    rows = std::move(*saved);
    auto generationSaved = m_store.sessionGeneration();
    const qint64 generationAfter = co_await std::move(generationSaved);
    if (!gateHolds(generationAfter))
        co_return;

    // 7-9: applied; remember and publish the avatars, then the list.
    m_appliedListRequest122 = request + 1;
    QHash<QString, ChatAvatarUpdate> updates = m_avatarUpdates;
    // While neither the list nor the entries were published again since the last load
    // left every row's avatar among the entries, a row with the id and avatar of the
    // shown row at its place has its entry.
    const bool avatarsHeld = m_chats && m_avatarsOfChats == std::pair(m_chatsRevision, m_avatarUpdatesRevision);
    for (size_t i = 0; i < rows.size(); ++i) {
        const ChatSummary& row = rows[i];
        if (avatarsHeld && i < m_chats->size() && (*m_chats)[i].id == row.id
            && (*m_chats)[i].avatarURL == row.avatarURL)
            continue;
        // An entry this store wrote since the sign-in began is remembered already.
        if (const auto known = m_avatarUpdates.constFind(row.id); known != m_avatarUpdates.cend()
            && known->chatId == row.id && known->avatarURL == row.avatarURL)
            continue;
        const ChatAvatarUpdate update{row.id, row.avatarURL};
        m_api.members.rememberAvatar(update);
        updates.insert(row.id, update);
    }
    const quint64 avatarsAt = publishAvatarUpdates(std::move(updates));
    // A read confirmed or a mark made while this answer was on its way, or while it was
    // being stored, is newer than the answer.
    for (ChatSummary& row : rows) {
        keepConfirmedRead(row);
        keepManualMark(row);
    }

    // 10-11: server-side clears, then the prefetch of the new list. The clears are found
    // before the rows move into the published list.
    std::vector<std::pair<QString, Date>> cleared;
    for (const ChatSummary& row : rows) {
        if (!row.clearedAt)
            continue;
        const auto shown = shownClears.constFind(row.id);
        if (shown == shownClears.cend() || *shown != row.clearedAt)
            cleared.emplace_back(row.id, *row.clearedAt);
    }
    std::vector<std::pair<QString, ChatReadState>> readStates;
    for (const ChatSummary& row : rows)
        if (std::optional<ChatReadState> state = row.lastReadState(owner))
            readStates.emplace_back(row.id, *state);
    if (!readStates.empty())
        storeReadStates(std::move(readStates), generation, owner, session);
    // The save refuses a list that names a chat twice.
    const quint64 chatsAt = publishChats(std::move(rows), true);
    // Each row's avatar now has its entry, unless a chat is named twice (the last row of
    // an id then may not have it) or a listener published again meanwhile.
    if (m_chatsIdsUnique && m_chatsRevision == chatsAt && m_avatarUpdatesRevision == avatarsAt)
        m_avatarsOfChats = std::pair(chatsAt, avatarsAt);
    for (const auto& [chatId, upTo] : cleared)
        pruneCleared(chatId, upTo);
    if (m_chats)
        inbox120().warm(*m_chats, session);
}

QCoro::Task<void> ChatListStore::storeReadStates(std::vector<std::pair<QString, ChatReadState>> states,
                                                 qint64 generation, std::optional<QString> owner,
                                                 APIRequestSession session)
{
    // The open chats follow the stored state, so the row's ticks and the bubble's agree.
    try {
        ChatStore::Expected expected(generation, std::move(owner), client().commitCapture(session));
        auto storing = m_store.readStates().advanceReadStates(std::move(states), std::move(expected));
        co_await std::move(storing);
    } catch (const std::exception& e) {
        qCDebug(lcChatList) << "the read states of the list were not stored:" << e.what();
    }
}

QCoro::Task<void> ChatListStore::pruneCleared(QString chatId, Date upTo)
{
    ++m_visibilityRevision120;
    forgetReadBookkeeping(chatId);
    ++m_readIntents121[chatId];
    auto deleting = m_store.messageRows().deleteMessages(chatId, upTo);
    co_await std::move(deleting);
}

} // namespace qelt
