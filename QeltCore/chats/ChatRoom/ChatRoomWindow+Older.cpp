/*
 * Pages older history into the shown window, started by a scroll near the top or by reach(), which
 * looks for a message further back. loadOlder() asks the server with the time of the oldest server
 * message shown, stores the page, publishes it, and last tries to close the gap in the stored
 * history. The boundary, ticket and admission are read before the request and used once its page
 * is there. The window may be destroyed during any wait, so self is checked after each one.
 * m_loadingOlder keeps a second load from starting meanwhile.
 */
#include "ChatRoom/ChatRoomWindow.h"
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatStore.h"

#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatsApi/ChatsAPI.h"
#include "Values/JSONValue.h"

namespace qelt {

void ChatRoomWindow::setLoadingOlder(bool value)
{
    if (m_loadingOlder == value)
        return;
    m_loadingOlder = value;
    Q_EMIT loadingOlderChanged();
}

// Empty when the window shows nothing or only local messages; loadOlder() then has no time to page
// from and gives up.
std::optional<Date> ChatRoomWindow::oldestServerAt() const
{
    for (const ChatMessage& m : m_messages) {
        if (!m.isLocal())
            return m.createdAt; // the window is ordered: the first server message is the oldest
    }
    return std::nullopt;
}

// A seek pages by itself through reach(), so scrolling starts nothing while one runs.
void ChatRoomWindow::userScrolledNearTop()
{
    if (m_loadingOlder || !m_hasMoreOlder || m_seeking)
        return;
    trackOwn(&ChatRoomWindow::loadOlder);
}

// True only when the page added a message that was not shown yet; reach() stops paging at the
// first false.
QCoro::Task<bool> ChatRoomWindow::loadOlder()
{
    QPointer<ChatRoomWindow> self(this);
    const std::optional<Date> oldest = oldestServerAt();
    if (m_loadingOlder || !m_hasMoreOlder || !oldest || m_room.isClosed()
        || (m_olderRetryAfter && m_room.dependencies().now() < *m_olderRetryAfter))
        co_return false;
    setLoadingOlder(true);
    ChatStore& store = *m_room.dependencies().store;
    ChatsAPI& api = *m_room.dependencies().api;
    const QString chatId = m_room.config().chatId;
    // Holds back the next request after a failure. The delay is in seconds and Date counts
    // microseconds: a delay of 3 at 10,000,000 gives 13,000,000, and calls before that return
    // false at the top.
    const auto pause = [self]() {
        if (self && !self->m_room.isClosed()) {
            self->setLoadingOlder(false);
            self->m_olderRetryAfter = Date{self->m_room.dependencies().now().microsecondsSinceEpoch
                                           + qint64(self->m_room.dependencies().timing.olderRetry * 1e6)};
        }
    };
    // A step that ends without a page: the spinner ends too, whatever happened.
    const auto stop = [self]() {
        if (self)
            self->setLoadingOlder(false);
    };

    auto readingBoundary = store.history().historyBoundary(chatId);
    const std::optional<Date> boundary = co_await std::move(readingBoundary);
    if (!self)
        co_return false;
    auto readingTicket = store.history().historyBoundaryTicket076(chatId);
    const std::optional<QString> ticket = co_await std::move(readingTicket);
    if (!self)
        co_return false;
    // The window's claim as stored now, whoever made it (this chat's newest page, the
    // list's prefetch, a live message): the page is stored only if it holds until then.
    auto readingAdmission = store.history().visibleAdmission076(chatId);
    const std::optional<QString> admission = co_await std::move(readingAdmission);
    if (!self)
        co_return false;

    std::vector<ChatMessage> page;
    bool failed = false;
    try {
        auto fetching = api.messages.messages(chatId, ISODate::string(*oldest), std::nullopt,
                                              TaskContext(m_room.requestSession(), CancelToken()));
        page = co_await std::move(fetching);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return false;
    // pause() does nothing in a closed room, so stop() follows it to end the spinner there too.
    if (failed) {
        pause();
        stop();
        co_return false;
    }
    auto confirming = m_room.confirmSession();
    const bool current = co_await std::move(confirming);
    if (!self)
        co_return false;
    if (m_room.isClosed() || !current) {
        stop();
        co_return false;
    }
    // A message may have been deleted while the page was on its way; storing or showing the page
    // whole would bring it back.
    std::vector<ChatMessage> kept;
    for (const ChatMessage& m : page) {
        if (!m_deletedLiveIds.contains(m.id))
            kept.push_back(m);
    }
    // Without a ticket the page skips this save and goes on to be shown. A refused save drops the
    // page without a retry delay, while an exception sets one.
    if (ticket) {
        bool saved = false;
        bool saveFailed = false;
        try {
            auto saving = store.history().savePage076(kept, chatId, admission, *ticket, m_room.storeGeneration(), authCapture());
            saved = co_await std::move(saving);
        } catch (const std::exception&) {
            saveFailed = true;
        }
        if (!self)
            co_return false;
        if (saveFailed) {
            pause();
            stop();
            co_return false;
        }
        if (!saved) {
            stop();
            co_return false;
        }
    }
    auto replacing = swapAcceptedRows(store, kept);
    co_await std::move(replacing);
    if (!self)
        co_return false;
    // The page is written to the database below.
    if (m_room.isClosed() || !m_room.isCurrentSession()) {
        stop();
        co_return false;
    }
    // Compared with what is shown now, after the waits: live messages may have come in since the
    // request was made.
    std::vector<ChatMessage> older;
    for (const ChatMessage& m : kept) {
        if (!hasMessage(m.id))
            older.push_back(m);
    }
    // The order here need not be exact, as publish() sorts the list and drops repeated ids.
    std::vector<ChatMessage> next = older;
    next.insert(next.end(), m_messages.begin(), m_messages.end());
    publish(next);
    setLoadingOlder(false);
    // An empty page is the start of the history, gap or no gap: asking again would
    // only repeat it without a pause.
    setHasMoreOlder(int(page.size()) >= pageSize || (ticket && !page.empty()));
    // The flush waits for the lane, so the window's save is behind us before the gap is closed.
    persistWindow();
    auto flushing = m_room.lane().flush();
    co_await std::move(flushing);
    // The gap is closed in the database below.
    if (!self || m_room.isClosed() || !m_room.isCurrentSession())
        co_return false;
    // The gap closes only when the page reaches back to the boundary. With a boundary at 100, a
    // page whose first message is at 90 closes it, and one starting at 120 leaves it for a later
    // page.
    if (boundary && ticket && !page.empty() && !(*boundary < page.front().createdAt)) {
        bool closed = false;
        bool closeFailed = false;
        try {
            auto closing = store.history().closeHistoryGap076(chatId, *ticket, admission, m_room.storeGeneration(), authCapture());
            closed = co_await std::move(closing);
        } catch (const std::exception&) {
            closeFailed = true;
        }
        if (!self)
            co_return false;
        if (closeFailed) {
            pause();
            co_return false;
        }
        // With a ticket, even a short page left more to load, because the gap was open. Once it is
        // closed the page's length decides, counted before deleted messages were left out.
        if (closed)
            setHasMoreOlder(int(page.size()) >= pageSize);
    }
    co_return !older.empty();
}

} // namespace qelt
