/*
 * Connects the room to the chat list's feed and shows the pages fetched for a pushed message. A
 * push goes to the list, which answers through the feed with status changes and pages; a push
 * without a message id becomes a request for the latest messages instead. Pages are merged into
 * the shown messages, and under a history gap the shown server messages older than the push window
 * give way. The feed connections are kept in m_feedConnections, which close() disconnects.
 */
#include "ChatRoom/ChatRoomWindow.h"
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatStore.h"

#include "ChatCompanions/ChatRoomChatList.h"
#include "Push/PushIdentifier.h"

namespace qelt {

void ChatRoomWindow::connectListFeed()
{
    QPointer<ChatRoomWindow> self(this);
    ChatRoomListFeed* feed = m_room.dependencies().chatList ? m_room.dependencies().chatList->roomFeed() : nullptr;
    if (!feed)
        return;
    // The feed is shared by chats, so each handler compares the chat id before acting.
    m_feedConnections.push_back(
        QObject::connect(feed, &ChatRoomListFeed::latestRequested, this, [self](const QString& chatId) {
            if (!self || chatId != self->m_room.config().chatId)
                return;
            self->trackOwn(&ChatRoomWindow::syncFromServer, true);
        }));
    m_feedConnections.push_back(QObject::connect(
        feed, &ChatRoomListFeed::pushTargetPage, this,
        [self](const QString& chatId, const std::vector<ChatMessage>& page) {
            if (self && chatId == self->m_room.config().chatId)
                self->applyPushTargetPage(page);
        }));
    // The handler takes no chat id, so it looks up this chat's own status each time. The list is
    // there whenever the feed was found, which is why it is used without a check.
    const auto statusChanged = [self]() {
        if (!self)
            return;
        const std::optional<PushTargetStatus076> status =
            self->m_room.dependencies().chatList->pushTargetStatus076(self->m_room.config().chatId);
        // Repeated equal values are dropped.
        if (status == self->m_lastPushTargetStatus)
            return;
        self->m_lastPushTargetStatus = status;
        self->pushTargetStatusChanged(status);
    };
    m_feedConnections.push_back(QObject::connect(feed, &ChatRoomListFeed::pushTargetStatesChanged, this, statusChanged));
    // The published map is read once on subscribing.
    statusChanged();
}

// With an id, the list is asked to fetch that message, but only if it knows the signed-in user and
// both ids have the accepted form; otherwise the push is dropped.
void ChatRoomWindow::messagePushReceived(const std::optional<QString>& messageId)
{
    ChatRoomChatList* list = m_room.dependencies().chatList;
    if (!list)
        return;
    if (!messageId) {
        // The chat's own subscription turns this into a forced sync.
        if (ChatRoomListFeed* feed = list->roomFeed())
            Q_EMIT feed->latestRequested(m_room.config().chatId);
        return;
    }
    const std::optional<QString> owner = list->myId();
    if (!owner)
        return;
    if (!isPushIdentifier(m_room.config().chatId) || !isPushIdentifier(*messageId))
        return;
    list->receivePushTarget076(m_room.config().chatId, *messageId, *owner);
}

void ChatRoomWindow::setLoadingPushTarget(bool value)
{
    if (m_loadingPushTarget == value)
        return;
    m_loadingPushTarget = value;
    Q_EMIT loadingPushTargetChanged();
}

void ChatRoomWindow::pushTargetStatusChanged(std::optional<PushTargetStatus076> status)
{
    if (!status || m_room.isClosed() || !m_room.isCurrentSession())
        return;
    // Any status other than loading ends the spinner, the gap included.
    setLoadingPushTarget(*status == PushTargetStatus076::loading);
    if (*status == PushTargetStatus076::loading) {
        // A new push-target window begins.
        m_pushWindowStart.reset();
    } else if (*status == PushTargetStatus076::historyGap && !m_refreshing) {
        trackOwn(&ChatRoomWindow::syncFromServer, true);
    }
}

void ChatRoomWindow::applyPushTargetPage(const std::vector<ChatMessage>& page)
{
    // A page of a sign-in that is over is not this window's.
    if (m_room.isClosed() || !m_room.isCurrentSession())
        return;
    // Keeps the earliest start over all pages of one push window, taking each page as oldest
    // first: pages starting at 300, 200 and 400 leave 200.
    if (!page.empty()) {
        const Date first = page.front().createdAt;
        if (!m_pushWindowStart || first < *m_pushWindowStart)
            m_pushWindowStart = first;
    }
    // The gap boundary and the accepted copies are read on the database's worker.
    QPointer<ChatRoomWindow> self(this);
    // The page is captured by value, since the caller's reference may be gone by the time the
    // database answers.
    m_room.track([self, page]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto reading = self->m_room.dependencies().store->history().historyBoundary(self->m_room.config().chatId);
        const std::optional<Date> boundary = co_await std::move(reading);
        // The sign-in may have ended while the database answered.
        if (!self || self->m_room.isClosed() || !self->m_room.isCurrentSession())
            co_return;
        // Without a boundary there is no gap, and everything shown stays.
        const bool keepAll = !boundary;
        // Taken once, before the first page under a gap thins the list, and kept until it is
        // reset, as in close(). Only the newest rows are copied: with 130 shown and a limit of
        // 100, the copy would start at index 30.
        if (!keepAll && !self->m_historyBeforePush) {
            const auto& now = self->m_messages;
            const size_t from = now.size() > size_t(historyBeforePushLimit) ? now.size() - historyBeforePushLimit : 0;
            self->m_historyBeforePush = std::vector<ChatMessage>(now.begin() + qsizetype(from), now.end());
        }
        std::vector<ChatMessage> kept;
        QHash<QString, size_t> at;
        // A repeated id keeps its place but takes the later copy: a and b shown, then b and c from
        // the page, give a, the page's b, and c. publish() keeps the first copy of an id, so
        // without this the older b would stay.
        const auto keep = [&](const ChatMessage& m) {
            const auto found = at.constFind(m.id);
            if (found != at.constEnd()) {
                kept[*found] = m;
            } else {
                at.insert(m.id, kept.size());
                kept.push_back(m);
            }
        };
        // Under a gap only local messages and those from the window's start on remain: with a
        // start of 200, a server message at 150 goes and one at 250 stays.
        for (const ChatMessage& m : self->m_messages) {
            if (m.isLocal() || keepAll || (self->m_pushWindowStart && !(m.createdAt < *self->m_pushWindowStart)))
                keep(m);
        }
        for (const ChatMessage& m : page) {
            if (self->m_deletedLiveIds.contains(m.id))
                continue;
            keep(m);
            // Marked live, the message is kept by a later reload even outside the visible range,
            // as long as the stored window holds it and is not hidden.
            self->markLive(m.id);
        }
        // learnAccepted() works on its own copy of the list, so kept is still whole for the loop
        // below.
        auto learning = self->learnAccepted(kept);
        co_await std::move(learning);
        if (!self || self->m_room.isClosed() || !self->m_room.isCurrentSession())
            co_return;
        // A local message whose server copy is known gives way to it.
        std::vector<ChatMessage> shown;
        for (const ChatMessage& m : kept) {
            if (!m.isLocal() || !self->m_acceptedCopies.contains(m.id))
                shown.push_back(m);
        }
        // The scroll to the bottom is requested only if the shown list really changed; the same
        // page delivered again does not move the view.
        self->publish(shown, ChatScrollIntent::followBottom());
        self->setLoading(false);
    });
}

} // namespace qelt
