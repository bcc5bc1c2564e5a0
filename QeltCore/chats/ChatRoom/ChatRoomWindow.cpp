#include "ChatRoom/ChatRoomWindow.h"
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatStore.h"

#include "Api/APIClient.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatRoom/ChatRoomReading.h"
#include "ChatRoom/ChatRoomSending.h"
#include "ChatsApi/ChatsAPI.h"

#include <algorithm>
#include <span>
#include <utility>

namespace qelt {

namespace {

bool serverBefore(const ChatMessage& a, const ChatMessage& b)
{
    return ShownMessages::before(a, b);
}

// The id of the newest of `messages` the user sent, if any.
std::optional<QString> lastSentBy(std::span<const ChatMessage> messages, const std::optional<User>& me)
{
    if (me)
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->senderId == me->id)
                return it->id;
    return std::nullopt;
}

} // namespace

ChatRoomWindow::ChatRoomWindow(ChatRoomShared& room, ChatRoomWindowHost& host, ChatRoomReading& reading,
                               ChatRoomPresence& presence, ChatRoomSending& sending, QObject* parent)
    : QObject(parent), m_room(room), m_host(host), m_reading(reading), m_presence(presence), m_sending(sending)
{
}

void ChatRoomWindow::touch()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

void ChatRoomWindow::close()
{
    ++m_highlightSerial;
    setLoadingLatest(false);
    // A page still on its way may no longer end the older-history spinner.
    setLoadingOlder(false);
    m_windowObservation.reset();
    // What shows ahead of its write is not stored yet, and a closed chat hears no more of it.
    if (!m_shownAhead.isEmpty()) {
        std::vector<ChatMessage> next = m_messages.copy();
        std::erase_if(next, [this](const ChatMessage& m) { return m_shownAhead.contains(m.id); });
        m_shownAhead.clear();
        publish(next);
    }
    for (const QMetaObject::Connection& connection : m_feedConnections)
        QObject::disconnect(connection);
    m_feedConnections.clear();
    m_historyBeforePush.reset();
    setLoadingPushTarget(false);
}

// --- publication ---

void ChatRoomWindow::publish(const std::vector<ChatMessage>& candidates, std::optional<ChatScrollIntent> scroll)
{
    std::vector<ChatMessage> kept;
    kept.reserve(candidates.size());
    QSet<QString> ids;
    ids.reserve(qsizetype(candidates.size()));
    for (const ChatMessage& candidate : candidates) {
        const ChatMessage* chosen = &candidate;
        if (candidate.isLocal()) {
            if (!m_room.ownerId() || candidate.senderId != *m_room.ownerId())
                continue;
            const auto accepted = m_acceptedCopies.constFind(candidate.id);
            if (accepted != m_acceptedCopies.constEnd())
                chosen = &accepted.value();
        }
        if (ids.contains(chosen->id))
            continue;
        ids.insert(chosen->id);
        kept.push_back(*chosen);
    }
    std::stable_sort(kept.begin(), kept.end(), serverBefore);

    const std::optional<QString> lastMine = lastSentBy(kept, m_room.dependencies().me ? m_room.dependencies().me() : std::nullopt);

    const bool changed = !std::ranges::equal(kept, m_messages.rows());
    if (changed) {
        m_messages.assign(std::move(kept), true);
        m_host.keepSelectionShown();
    }
    if (lastMine != m_lastMineId) {
        m_lastMineId = lastMine;
        Q_EMIT lastMineIdChanged();
    }
    if (changed) {
        ++m_revision;
        Q_EMIT messagesChanged();
        Q_EMIT revisionChanged();
        if (scroll)
            Q_EMIT scrollRequested(*scroll);
    } else if (scroll && scroll->kind == ChatScrollIntent::Kind::message) {
        Q_EMIT scrollRequested(*scroll);
    }
}

QCoro::Task<void> ChatRoomWindow::paintStored()
{
    QPointer<ChatRoomWindow> self(this);
    // A sign-in that changed since the room was made paints nothing of the old one.
    if (!m_room.isCurrentSession())
        co_return;
    auto windowRead = m_room.dependencies().store->inbox().cachedWindow120(m_room.config().chatId, firstPaintLimit);
    const std::optional<CachedWindow120> window = co_await std::move(windowRead);
    if (!self || !window || m_room.isClosed())
        co_return;
    keepWindowState(*window);
    std::vector<ChatMessage> admitted = admitCachedWindow(*window);
    auto learning = learnAccepted(admitted);
    co_await std::move(learning);
    if (!self)
        co_return;
    if (!admitted.empty()) {
        publish(admitted);
        setLoading(false);
    }
}

QCoro::Task<void> ChatRoomWindow::swapAcceptedRows(ChatStore& store, const std::vector<ChatMessage>& page)
{
    for (const ChatMessage& m : page)
        m_room.lane().replace(store, m.clientId.value_or(QString()), m);
    return m_room.lane().flush();
}

QCoro::Task<void> ChatRoomWindow::learnAccepted(std::vector<ChatMessage> candidates)
{
    QPointer<ChatRoomWindow> self(this);
    ChatStore& store = *m_room.dependencies().store;
    for (ChatMessage& candidate : candidates) {
        if (!candidate.isLocal() || m_acceptedCopies.contains(candidate.id))
            continue;
        const QString localId = candidate.id;
        auto asking = store.pendingRows().accepted(std::move(candidate));
        const std::optional<ChatMessage> copy = co_await std::move(asking);
        if (!self)
            co_return;
        if (copy && !copy->isLocal())
            m_acceptedCopies.insert(localId, *copy);
    }
}

std::vector<ChatMessage> ChatRoomWindow::admitCachedWindow(const CachedWindow120& window) const
{
    if (window.generation != m_room.storeGeneration())
        return {};
    if (window.owner && (!m_room.ownerId() || *m_room.ownerId() != *window.owner))
        return {};
    std::vector<ChatMessage> list;
    list.reserve(window.messages.size());
    for (const ChatMessage& message : window.messages) {
        if (message.isLocal() && (!m_room.ownerId() || message.senderId != *m_room.ownerId()))
            continue;
        list.push_back(message);
    }
    const auto onlyLocal = [&] {
        std::vector<ChatMessage> local;
        for (const ChatMessage& message : list) {
            if (message.isLocal())
                local.push_back(message);
        }
        return local;
    };
    if (window.hidden)
        return onlyLocal();
    const bool beyondBoundary = window.boundary && std::any_of(list.begin(), list.end(), [&](const ChatMessage& m) {
        return !m.isLocal() && m.createdAt > *window.boundary;
    });
    if (!beyondBoundary)
        return list;
    if (!window.floor || !window.ceiling)
        return onlyLocal();
    std::vector<ChatMessage> ranged;
    for (const ChatMessage& message : list) {
        if (message.isLocal() || (message.createdAt >= *window.floor && message.createdAt <= *window.ceiling))
            ranged.push_back(message);
    }
    return ranged;
}

QCoro::Task<std::vector<ChatMessage>> ChatRoomWindow::admitLoadedWindow(std::vector<ChatMessage> messages)
{
    QPointer<ChatRoomWindow> self(this);
    std::vector<ChatMessage> list;
    for (ChatMessage& message : messages) {
        if (message.isLocal() && (!m_room.ownerId() || message.senderId != *m_room.ownerId()))
            continue;
        list.push_back(std::move(message));
    }
    std::optional<Date> boundary;
    try {
        auto reading = m_room.dependencies().store->history().historyBoundary(m_room.config().chatId);
        boundary = co_await std::move(reading);
    } catch (const std::exception&) {
        boundary.reset();
    }
    if (!self || !boundary)
        co_return list;
    const bool beyond = std::any_of(list.begin(), list.end(),
                                    [&](const ChatMessage& m) { return !m.isLocal() && m.createdAt > *boundary; });
    if (!beyond)
        co_return list;
    std::optional<CachedWindow120> range;
    auto ranging = m_room.dependencies().store->inbox().cachedWindow120(m_room.config().chatId, 0);
    range = co_await std::move(ranging);
    if (self && range)
        keepWindowState(*range);
    std::vector<ChatMessage> out;
    for (const ChatMessage& message : list) {
        if (message.isLocal()
            || (range && range->floor && range->ceiling && message.createdAt >= *range->floor
                && message.createdAt <= *range->ceiling))
            out.push_back(message);
    }
    co_return out;
}

QCoro::Task<void> ChatRoomWindow::reloadFromStore()
{
    QPointer<ChatRoomWindow> self(this);
    if (m_room.isClosed())
        co_return;
    auto confirming = m_room.confirmSession();
    if (!co_await std::move(confirming) || !self || m_room.isClosed())
        co_return;
    auto reading = m_room.dependencies().store->inbox().cachedWindow120(m_room.config().chatId, reloadLimit);
    std::optional<CachedWindow120> window = co_await std::move(reading);
    if (!self || !window || m_room.isClosed())
        co_return;
    auto applying = applyStoredWindow(std::move(*window));
    co_await std::move(applying);
}

QCoro::Task<void> ChatRoomWindow::reloadObserved()
{
    if (m_room.isClosed() || !m_observedWindow)
        co_return;
    const std::optional<WindowChange120> change = std::exchange(m_observedWindow, std::nullopt);
    // Read in one access with the window: what the session's check would have read.
    m_host.windowReadAt(change->kept->generation);
    if (!m_room.isCurrentSession()) {
        // The next change follows from a window not taken.
        m_agreedWindow.reset();
        co_return;
    }
    if (takeWindowChange(*change))
        co_return;
    auto applying = applyStoredWindow(change->window());
    co_await std::move(applying);
}

bool ChatRoomWindow::appendNewest(ChatMessage& message, const std::optional<QString>& myId)
{
    if (message.isLocal() || (!m_messages.empty() && !serverBefore(m_messages.back(), message)))
        return false;
    const std::optional<QString> lastMine =
        myId && message.senderId == *myId ? std::optional<QString>(message.id) : m_lastMineId;
    m_messages.push_back(std::move(message));
    tellLiveInsert(lastMine);
    return true;
}

// The shown list took one live message: what a publication of it tells.
void ChatRoomWindow::tellLiveInsert(const std::optional<QString>& lastMine)
{
    if (lastMine != m_lastMineId) {
        m_lastMineId = lastMine;
        Q_EMIT lastMineIdChanged();
    }
    // The messages of a burst the list wrote go on together: told of once, after the last.
    if (m_takingLiveChanges) {
        m_liveInsertsUntold = true;
        return;
    }
    publishLiveInserts();
}

void ChatRoomWindow::publishLiveInserts()
{
    ++m_revision;
    Q_EMIT messagesChanged();
    Q_EMIT revisionChanged();
    Q_EMIT scrollRequested(ChatScrollIntent::followBottom());
}

// What publishing the shown messages with this one added would show, without sorting
// and copying them all again: a burst of live messages into a long chat reaches here
// once per message. Only while the shown list is what a publication leaves (in order,
// no one else's pending copy, no pending copy whose accepted one waits to replace it);
// otherwise the caller publishes.
bool ChatRoomWindow::insertShown(const ChatMessage& message)
{
    if (message.isLocal())
        return false;
    for (auto it = m_messages.rbegin(); it != m_messages.rend() && it->isLocal(); ++it)
        if (!m_room.ownerId() || it->senderId != *m_room.ownerId() || m_acceptedCopies.contains(it->id))
            return false;
    if (!m_messages.isSorted())
        return false;
    const auto at = std::upper_bound(m_messages.begin(), m_messages.end(), message, serverBefore);
    m_messages.insert(size_t(at - m_messages.begin()), message);
    // Someone else's message leaves the newest of the user's own where it was.
    const std::optional<User> me = m_room.dependencies().me ? m_room.dependencies().me() : std::nullopt;
    tellLiveInsert(me && message.senderId == me->id ? lastSentBy(m_messages, me) : m_lastMineId);
    return true;
}

bool ChatRoomWindow::takeWindowChange(const WindowChange120& change)
{
    // A change left to the reload leaves no window the shown messages agree with.
    if (takeWindowChangeInPlace(change))
        return true;
    m_agreedWindow.reset();
    return false;
}

bool ChatRoomWindow::takeWindowChangeInPlace(const WindowChange120& change)
{
    const CachedWindow120& window = *change.kept;
    const WindowChange120::Rows& held = *change.rows;
    // What the reload rules decide on (hidden, another account) goes the whole way; so
    // does a change before the first reload.
    if (change.bookkeeping || !m_windowState || window.hidden || window.generation != m_room.storeGeneration()
        || (window.owner && window.owner != m_room.ownerId()))
        return false;
    QSet<QString> named;
    // A burst's change names a hundred ids or more: sized once, not rehashed as it grows.
    named.reserve(change.inserted.size() + change.changed.size());
    for (const QString& id : change.inserted)
        named.insert(id);
    for (const QString& id : change.changed)
        named.insert(id);
    if (named.isEmpty() && change.removed.isEmpty())
        return true;
    // The named rows as the window holds them, oldest first; new rows are the newest, so
    // the walk starts at the end.
    std::vector<const ChatMessage*> rows;
    for (auto it = held.rbegin(); it != held.rend() && rows.size() < size_t(named.size()); ++it)
        if (named.contains((*it)->id))
            rows.push_back(it->get());
    if (rows.size() != size_t(named.size()))
        return false;
    std::reverse(rows.begin(), rows.end());
    // Under a gap (every live message newer than the stored ones opens one) the reload
    // shows the rows the window holds in its visible range, all of them while none is
    // newer than the gap, and the live ones; a shown row the window no longer holds goes.
    // The change is taken in place only where that is what it shows.
    std::vector<size_t> dropped;
    QSet<QString> unshown;
    if (window.boundary) {
        const std::optional<bool> followed = followGapWindow(change, named, rows, dropped, unshown);
        if (followed == false)
            return false;
        if (!followed) {
            dropped.clear();
            unshown.clear();
            if (!walkGapWindow(window, held, named, dropped, unshown))
                return false;
        }
    } else {
        m_agreedWindow.reset();
        if (!change.removed.isEmpty()) {
            // Rows that left a full window at its old end stay shown, as a reload keeps
            // them; any other row gone takes the reload.
            const ChatMessage* oldest = nullptr;
            int serverCount = 0;
            for (const std::shared_ptr<const ChatMessage>& row : held) {
                const ChatMessage& message = *row;
                if (message.isLocal())
                    continue;
                if (!oldest)
                    oldest = &message;
                if (++serverCount == pageSize)
                    break;
            }
            if (serverCount < pageSize)
                return false;
            for (const QString& id : change.removed) {
                const std::optional<size_t> at = m_messages.indexOf(id);
                if (!at)
                    continue;
                const ChatMessage& gone = m_messages[*at];
                if (gone.isLocal() || !(gone.createdAt < oldest->createdAt) || m_deletedLiveIds.contains(id)
                    || (window.clearedAt && !(gone.createdAt > *window.clearedAt)))
                    return false;
            }
        }
    }
    std::vector<std::pair<size_t, const ChatMessage*>> replaced;
    std::vector<const ChatMessage*> appended;
    for (const ChatMessage* row : rows) {
        if (row->isLocal())
            return false;
        if (m_deletedLiveIds.contains(row->id) || unshown.contains(row->id))
            continue;
        if (const std::optional<size_t> at = m_messages.indexOf(row->id)) {
            if (m_messages[*at] != *row)
                replaced.emplace_back(*at, row);
            continue;
        }
        const ChatMessage* last = appended.empty() ? (m_messages.empty() ? nullptr : &m_messages.back()) : appended.back();
        if (last && !serverBefore(*last, *row))
            return false;
        appended.push_back(row);
    }
    CachedWindow120 state;
    state.generation = window.generation;
    state.owner = window.owner;
    state.boundary = window.boundary;
    state.floor = window.floor;
    state.ceiling = window.ceiling;
    state.hidden = window.hidden;
    state.clearedAt = window.clearedAt;
    m_windowState = std::move(state);
    // What the next change is checked against from here: this window, and what touches
    // the shown messages or the live ids after this (not the changes below).
    const bool agreed = m_agreedWindow.has_value();
    m_messages.stopJournal();
    const auto agreeHere = [&] {
        if (agreed) {
            m_agreedWindow->markedLive.clear();
            m_messages.startJournal();
        }
    };
    if (replaced.empty() && appended.empty() && dropped.empty()) {
        agreeHere();
        return true;
    }
    const std::optional<User> me = m_room.dependencies().me ? m_room.dependencies().me() : std::nullopt;
    // The newest of the user's own moves only with one of theirs leaving or coming.
    bool ownLeft = !dropped.empty() && !me;
    for (const size_t i : dropped)
        ownLeft = ownLeft || m_messages[i].senderId == me->id || m_messages[i].id == m_lastMineId;
    for (const auto& [at, row] : replaced)
        m_messages.replace(at, *row);
    for (const ChatMessage* row : appended)
        m_messages.push_back(*row);
    m_messages.remove(dropped);
    agreeHere();
    if (!dropped.empty())
        m_host.keepSelectionShown();
    if (ownLeft) {
        // Found again, as a publication does.
        const std::optional<QString> lastMine = lastSentBy(m_messages, me);
        if (lastMine != m_lastMineId) {
            m_lastMineId = lastMine;
            Q_EMIT lastMineIdChanged();
        }
    } else if (me) {
        for (auto it = appended.rbegin(); it != appended.rend(); ++it)
            if ((*it)->senderId == me->id) {
                if (m_lastMineId != (*it)->id) {
                    m_lastMineId = (*it)->id;
                    Q_EMIT lastMineIdChanged();
                }
                break;
            }
    }
    ++m_revision;
    Q_EMIT messagesChanged();
    Q_EMIT revisionChanged();
    if (!appended.empty())
        Q_EMIT scrollRequested(ChatScrollIntent::followBottom());
    setLoading(false);
    return true;
}

bool ChatRoomWindow::walkGapWindow(const CachedWindow120& window, const WindowChange120::Rows& rows,
                                  const QSet<QString>& named, std::vector<size_t>& dropped, QSet<QString>& unshown)
{
    m_agreedWindow.reset();
    AgreedWindow agreed;
    agreed.rows.reserve(qsizetype(rows.size()));
    for (const std::shared_ptr<const ChatMessage>& row : rows) {
        const ChatMessage& message = *row;
        if (message.isLocal())
            return false;
        if (m_deletedLiveIds.contains(message.id))
            continue;
        agreed.rows.insert(message.id, message.createdAt);
        if (message.createdAt > *window.boundary)
            ++agreed.beyondGap;
    }
    const bool beyond = agreed.beyondGap > 0;
    agreed.admitsByRange = beyond;
    const auto admitted = [&](const ChatMessage& message) {
        return !beyond
               || (window.floor && window.ceiling && message.createdAt >= *window.floor
                   && message.createdAt <= *window.ceiling);
    };
    // The shown rows the window holds, marked by their place (a long chat's window is
    // up to a thousand rows).
    std::vector<bool> held(m_messages.size(), false);
    for (const std::shared_ptr<const ChatMessage>& row : rows) {
        const ChatMessage& message = *row;
        if (m_deletedLiveIds.contains(message.id))
            continue;
        const std::optional<size_t> at = m_messages.indexOf(message.id);
        if (at)
            held[*at] = true;
        const bool isShown = at.has_value();
        const bool kept = admitted(message) || m_liveIds.contains(message.id);
        // A row of the change that the reload would not show stays out (or goes); a
        // row the change did not name keeps its showing, or the reload decides.
        if (named.contains(message.id)) {
            if (!kept)
                unshown.insert(message.id);
        } else if (kept != isShown) {
            return false;
        }
    }
    for (size_t i = 0; i < m_messages.size(); ++i) {
        if (m_messages[i].isLocal())
            return false;
        // A repeated id is found at its first place: held with it.
        bool isHeld = held[i];
        if (!isHeld) {
            const std::optional<size_t> first = m_messages.indexOf(m_messages[i].id);
            isHeld = first && *first != i && held[*first];
        }
        if (!isHeld || unshown.contains(m_messages[i].id))
            dropped.push_back(i);
    }
    m_agreedWindow = std::move(agreed);
    return true;
}

std::optional<bool> ChatRoomWindow::followGapWindow(const WindowChange120& change, const QSet<QString>& named,
                                                   const std::vector<const ChatMessage*>& rows,
                                                   std::vector<size_t>& dropped, QSet<QString>& unshown)
{
    // Every row the change does not name was in the agreed window as it is now: it is
    // still shown exactly when the reload shows it, unless what decides that moved for
    // it (shown or taken out since, marked live since), or for all (a row newer than the
    // gap came in first or the last such left: the visible range then admits, or no longer).
    if (!m_agreedWindow || !m_messages.touched() || m_messages.hasRepeats())
        return std::nullopt;
    const CachedWindow120& window = *change.kept;
    const Date boundary = *window.boundary;
    AgreedWindow& agreed = *m_agreedWindow;
    for (const QString& id : change.removed) {
        const auto it = agreed.rows.find(id);
        if (it == agreed.rows.end())
            continue;
        agreed.beyondGap -= *it > boundary ? 1 : 0;
        agreed.rows.erase(it);
    }
    for (const ChatMessage* row : rows) {
        if (m_deletedLiveIds.contains(row->id))
            continue;
        const qsizetype before = agreed.rows.size();
        Date& at = agreed.rows[row->id];
        if (agreed.rows.size() == before)
            agreed.beyondGap -= at > boundary ? 1 : 0;
        at = row->createdAt;
        agreed.beyondGap += at > boundary ? 1 : 0;
    }
    const bool beyond = agreed.beyondGap > 0;
    if (beyond != agreed.admitsByRange)
        return std::nullopt;
    // What the whole walk decides for one row; an id looked at twice is decided alike.
    const auto look = [&](const QString& id, bool isNamed) {
        const std::optional<size_t> at = m_messages.indexOf(id);
        if (at && m_messages[*at].isLocal())
            return false;
        const auto row = agreed.rows.constFind(id);
        bool goes = row == agreed.rows.cend();
        if (!goes) {
            const bool kept = !beyond
                              || (window.floor && window.ceiling && *row >= *window.floor && *row <= *window.ceiling)
                              || m_liveIds.contains(id);
            if (isNamed) {
                if (!kept) {
                    unshown.insert(id);
                    goes = true;
                }
            } else if (kept != at.has_value()) {
                return false;
            }
        }
        if (at && goes)
            dropped.push_back(*at);
        return true;
    };
    const auto lookUnnamed = [&](const auto& ids) {
        for (const QString& id : ids)
            if (!named.contains(id) && !look(id, false))
                return false;
        return true;
    };
    for (const ChatMessage* row : rows)
        if (!look(row->id, true))
            return false;
    if (!lookUnnamed(change.removed) || !lookUnnamed(*m_messages.touched()) || !lookUnnamed(agreed.markedLive))
        return false;
    std::sort(dropped.begin(), dropped.end());
    dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
    return true;
}

void ChatRoomWindow::markDeletedLive(const QSet<QString>& ids)
{
    m_deletedLiveIds.unite(ids);
    // Every later window leaves them out: the one agreed on is not followed past this.
    m_agreedWindow.reset();
}

QCoro::Task<void> ChatRoomWindow::applyStoredWindow(CachedWindow120 read)
{
    QPointer<ChatRoomWindow> self(this);
    const CachedWindow120* window = &read;
    // The list's writes tell the chat of their messages and no read of the window follows
    // them: what the chat takes live while this one is applied is newer than it.
    const quint64 takenAtRead = m_liveTakenDropped + m_liveTaken.size();
    m_agreedWindow.reset();
    keepWindowState(*window);
    auto learning = learnAccepted(window->messages);
    co_await std::move(learning);
    if (!self || m_room.isClosed())
        co_return;
    // The shown ones the window did not hold: a copy accepted since the question above
    // is written, and that write's observation reloads again.
    QSet<QString> asked;
    for (const ChatMessage& message : window->messages)
        if (message.isLocal())
            asked.insert(message.id);
    std::vector<ChatMessage> shown;
    for (const ChatMessage& message : m_messages)
        if (message.isLocal() && !asked.contains(message.id))
            shown.push_back(message);
    auto learningCurrent = learnAccepted(std::move(shown));
    co_await std::move(learningCurrent);
    if (!self || m_room.isClosed())
        co_return;

    m_host.prunePinsToWindow();
    CachedWindow120 visible = *window;
    std::erase_if(visible.messages, [&](const ChatMessage& m) { return m_deletedLiveIds.contains(m.id); });
    std::vector<ChatMessage> kept = admitCachedWindow(visible);
    QSet<QString> keptIds;
    for (const ChatMessage& message : kept)
        keptIds.insert(message.id);
    // Every live message the window holds, whether shown now or not: the window handed
    // here may have been read before the write of a message already shown live (the
    // list's answer can come first), and a message it left out must come back with the
    // window that holds it.
    if (!window->hidden) {
        for (const ChatMessage& message : window->messages) {
            if (message.isLocal() || !m_liveIds.contains(message.id) || keptIds.contains(message.id)
                || m_deletedLiveIds.contains(message.id))
                continue;
            kept.push_back(message);
            keptIds.insert(message.id);
        }
    }
    if (!window->hidden && !window->boundary) {
        const ChatMessage* oldest = nullptr;
        int serverCount = 0;
        for (const ChatMessage& message : window->messages) {
            if (message.isLocal())
                continue;
            if (!oldest)
                oldest = &message;
            ++serverCount;
        }
        if (serverCount >= pageSize) {
            const Date cut = oldest->createdAt;
            for (const ChatMessage& message : m_messages) {
                if (message.isLocal() || !(message.createdAt < cut) || keptIds.contains(message.id)
                    || m_deletedLiveIds.contains(message.id))
                    continue;
                if (window->clearedAt && !(message.createdAt > *window->clearedAt))
                    continue;
                kept.push_back(message);
                keptIds.insert(message.id);
            }
        }
    }
    // What the chat took live meanwhile stays as it shows, held by the window or not.
    const size_t from = size_t(std::max<qint64>(qint64(takenAtRead) - qint64(m_liveTakenDropped), 0));
    for (size_t i = from; i < m_liveTaken.size(); ++i) {
        const QString& id = m_liveTaken[i];
        const std::optional<size_t> at = m_messages.indexOf(id);
        if (!at || m_deletedLiveIds.contains(id))
            continue;
        if (keptIds.contains(id)) {
            const auto stale = std::find_if(kept.begin(), kept.end(), [&](const ChatMessage& m) { return m.id == id; });
            if (stale != kept.end())
                *stale = m_messages[*at];
            continue;
        }
        kept.push_back(m_messages[*at]);
        keptIds.insert(id);
    }
    // Messages still being saved exist only here until the database holds them.
    for (const ChatMessage& message : m_messages) {
        if (message.isLocal() && !keptIds.contains(message.id) && !m_acceptedCopies.contains(message.id))
            kept.push_back(message);
    }
    // A save of this chat still on the lane writes the shown copies of the user's pending
    // messages: the window, read before it, holds older ones (a failure shown would go
    // back to sending until the save's own change comes).
    if (m_savesOnLane->load(std::memory_order_acquire) > 0) {
        for (ChatMessage& message : kept) {
            if (!message.isLocal())
                continue;
            const std::optional<size_t> at = m_messages.indexOf(message.id);
            if (at && m_messages[*at].isLocal())
                message = m_messages[*at];
        }
    }
    publish(kept);
    if (!kept.empty())
        setLoading(false);
}

void ChatRoomWindow::keepWindowState(const CachedWindow120& window)
{
    CachedWindow120 state = window;
    state.messages.clear();
    m_windowState = std::move(state);
}

std::optional<CachedWindow120> ChatRoomWindow::currentWindow() const
{
    if (!m_windowState || !m_room.isCurrentSession() || m_windowState->generation != m_room.storeGeneration())
        return std::nullopt;
    if (m_windowState->owner && m_windowState->owner != m_room.ownerId())
        return std::nullopt;
    return m_windowState;
}

// --- highlight and seeking ---

void ChatRoomWindow::showHighlight(const QString& messageId)
{
    m_highlightId = messageId;
    setHighlightOn(true);
    Q_EMIT highlightChanged();
    Q_EMIT scrollRequested(ChatScrollIntent::message(messageId));
    // A later highlight supersedes this one's end.
    const quint64 serial = ++m_highlightSerial;
    const auto ending = [](QPointer<ChatRoomWindow> self, quint64 serial, QCoro::Task<void> waiting) -> QCoro::Task<void> {
        co_await std::move(waiting);
        if (self && self->m_highlightSerial == serial)
            self->setHighlightOn(false);
    };
    ending(QPointer<ChatRoomWindow>(this), serial, m_room.sleep(m_room.dependencies().timing.highlight));
}

void ChatRoomWindow::setSeeking(bool value)
{
    if (m_seeking == value)
        return;
    m_seeking = value;
    Q_EMIT seekingChanged();
}

QCoro::Task<ChatRoomWindow::Reach> ChatRoomWindow::reach(QString messageId, std::optional<Date> at)
{
    QPointer<ChatRoomWindow> self(this);
    int attempt = 0;
    for (; attempt < seekAttempts && !hasMessage(messageId); ++attempt) {
        const std::optional<Date> oldest = oldestServerAt();
        if (at && oldest && !(*at < *oldest))
            break; // the loaded history already reaches the message's time
        if (m_loadingOlder) {
            auto waiting = m_room.sleep(m_room.dependencies().timing.seekPoll);
            co_await std::move(waiting);
            if (!self)
                co_return Reach::closed;
        } else {
            auto paging = loadOlder();
            const bool loaded = co_await std::move(paging);
            if (!self)
                co_return Reach::closed;
            if (!loaded)
                break;
        }
        if (m_room.isClosed())
            co_return Reach::closed;
    }
    if (m_room.isClosed())
        co_return Reach::closed;
    if (hasMessage(messageId))
        co_return Reach::loaded;
    // Every attempt paged in more, yet the history still starts after the message.
    const std::optional<Date> oldest = oldestServerAt();
    if (attempt == seekAttempts && at && oldest && *at < *oldest)
        co_return Reach::tooFar;
    co_return Reach::missing;
}

QCoro::Task<ChatRevealOutcome> ChatRoomWindow::reveal(QString messageId, std::optional<Date> at)
{
    QPointer<ChatRoomWindow> self(this);
    auto reaching = reach(messageId, at);
    const Reach reached = co_await std::move(reaching);
    // A sign-out under way cancels the pages: what they did not bring is not missing.
    if (!self || reached == Reach::closed || !m_room.isCurrentSession())
        co_return ChatRevealOutcome::closed;
    if (reached == Reach::missing || reached == Reach::tooFar)
        co_return ChatRevealOutcome::missing;
    showHighlight(messageId);
    co_return ChatRevealOutcome::shown;
}

void ChatRoomWindow::requestSeek(const QString& messageId, std::optional<Date> at, const QString& failureText)
{
    if (m_room.isClosed())
        return;
    QPointer<ChatRoomWindow> self(this);
    m_room.track([self, messageId, at, failureText]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto seeking = self->seek(messageId, at, failureText);
        co_await std::move(seeking);
    });
}

QCoro::Task<void> ChatRoomWindow::seek(QString messageId, std::optional<Date> at, QString failureText)
{
    QPointer<ChatRoomWindow> self(this);
    const bool loaded = hasMessage(messageId);
    if (!loaded)
        setSeeking(true);
    auto reaching = reach(messageId, at);
    const Reach reached = co_await std::move(reaching);
    if (!self || reached == Reach::closed)
        co_return;
    if (!loaded)
        setSeeking(false);
    if (reached == Reach::loaded)
        showHighlight(messageId);
    else if (m_room.isCurrentSession()) // a sign-out under way cancelled the pages
        Q_EMIT effect(ChatRoomEffect::toast(reached == Reach::tooFar ? seekTooFarText : failureText, false));
}

std::optional<qsizetype> ChatRoomWindow::indexOfMessage(const QString& id) const
{
    if (const std::optional<size_t> at = m_messages.indexOf(id))
        return qsizetype(*at);
    return std::nullopt;
}


void ChatRoomWindow::setLoading(bool value)
{
    if (m_loading == value)
        return;
    m_loading = value;
    Q_EMIT loadingChanged();
}

void ChatRoomWindow::setHighlightOn(bool value)
{
    if (m_highlightOn == value)
        return;
    m_highlightOn = value;
    Q_EMIT highlightChanged();
}


void ChatRoomWindow::noteLiveTaken(const QString& id)
{
    if (m_liveTaken.size() >= size_t(liveIdLimit)) {
        const size_t drop = m_liveTaken.size() / 2;
        m_liveTaken.erase(m_liveTaken.begin(), m_liveTaken.begin() + qsizetype(drop));
        m_liveTakenDropped += drop;
    }
    m_liveTaken.push_back(id);
}

bool ChatRoomWindow::markLive(const QString& id)
{
    // Past the limit the set starts afresh; a reload then keeps what the database holds.
    if (m_liveIds.size() > liveIdLimit) {
        m_liveIds.clear();
        // The rows of those that a window holds may no longer show: looked at all again.
        m_agreedWindow.reset();
    }
    // One look-up for both the question and the insertion.
    const qsizetype known = m_liveIds.size();
    m_liveIds.insert(id);
    if (m_liveIds.size() == known)
        return false;
    if (m_agreedWindow)
        m_agreedWindow->markedLive.push_back(id);
    return true;
}

void ChatRoomWindow::persistWindow(QStringList removed)
{
    // The window is written to the database on the lane.
    if (!m_room.isCurrentSession())
        return;
    m_hideCachedOlderThanPage = false;
    m_savesOnLane->fetch_add(1, std::memory_order_relaxed);
    m_room.lane().save(*m_room.dependencies().store, m_room.config().chatId, m_messages.copy(), std::move(removed), false);
    m_room.lane().run([waiting = m_savesOnLane] { waiting->fetch_sub(1, std::memory_order_release); });
}

void ChatRoomWindow::keepClosed(const std::vector<ChatMessage>& messages)
{
    for (const ChatMessage& message : messages)
        m_messages.push_back(message);
    persistWindow();
}



} // namespace qelt
