/*
 * Finishes a newest page that has been saved and shown: fills the gap below it, closes that gap in
 * the database and brings back older stored messages of the base window. completeHistory runs
 * these steps in that order and checks between them that the window and its sign-in still stand.
 * confirmAdmission is the check made before that, ending the work with CancellationError when the
 * database names another claim of the chat's window.
 */
#include "ChatRoom/ChatRoomWindow.h"
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatStore.h"

#include "ChatCompanions/ChatPersistQueue.h"

namespace qelt {

QCoro::Task<void> ChatRoomWindow::confirmAdmission(QString admission)
{
    QPointer<ChatRoomWindow> self(this);
    // The admission decides whether a page is written to the database.
    if (m_room.isClosed() || !m_room.isCurrentSession())
        throw CancellationError();
    auto reading = m_room.dependencies().store->history().visibleAdmission076(m_room.config().chatId);
    const std::optional<QString> current = co_await std::move(reading);
    // A chat with no admission in the database differs from the given one too, so it also ends in
    // cancellation.
    if (!self || m_room.isClosed() || !m_room.isCurrentSession() || current != admission)
        throw CancellationError();
}

QCoro::Task<void> ChatRoomWindow::completeHistory(std::vector<ChatMessage> page, HistoryLatestTicket076 ticket,
                                                 std::vector<ChatMessage> base, std::optional<Date> boundary,
                                                 bool openGap, std::optional<QString> gapTicket, bool close,
                                                 std::optional<Date> reached, double startedAt)
{
    QPointer<ChatRoomWindow> self(this);
    ChatStore& store = *m_room.dependencies().store;
    const QString chatId = m_room.config().chatId;
    // self is tested first because the lambda reaches m_room through this, which is gone once self
    // is null.
    const auto ensureCurrent = [&] {
        // Each step below writes the page or the gap to the database.
        if (!self || m_room.isClosed() || !m_room.isCurrentSession())
            throw CancellationError();
    };

    if (openGap) {
        auto filling = fillGapBelowLatest(page, boundary, ticket.admission, gapTicket);
        std::vector<ChatMessage> history = co_await std::move(filling);
        ensureCurrent();
        // The history runs oldest first, so its front tells how far down the filling got. With the
        // boundary at 10:00, a front of 09:58 closes the gap with reached = 09:58, while a front
        // of 10:05 leaves it open.
        if (boundary && !history.empty() && !(*boundary < history.front().createdAt)) {
            close = true;
            reached = history.front().createdAt;
        }
        publish(mergeLatestPage(m_messages, history));
        persistWindow();
    }
    // Window saves already handed to the lane land before the gap is closed and the boundary is
    // read.
    auto flushing = m_room.lane().flush();
    co_await std::move(flushing);
    ensureCurrent();

    if (close && gapTicket) {
        auto closing = store.history().closeHistoryGap076(chatId, *gapTicket, ticket.admission, m_room.storeGeneration(), authCapture());
        const bool closed = co_await std::move(closing);
        ensureCurrent();
        if (closed && boundary && reached) {
            // The base window's older messages below the collected history come back in
            // their stored form; one the database no longer holds stays out.
            QSet<QString> candidates;
            // Only the tail of base is considered: 500 messages under a limit of 200 would start
            // at index 300. Comparing first keeps the unsigned subtraction from wrapping.
            const size_t from = base.size() > size_t(historyBeforePushLimit) ? base.size() - historyBeforePushLimit : 0;
            for (size_t i = from; i < base.size(); ++i) {
                const ChatMessage& m = base[i];
                if (!m.isLocal() && !(*boundary < m.createdAt) && m.createdAt < *reached && !hasMessage(m.id))
                    candidates.insert(m.id);
            }
            if (!candidates.isEmpty()) {
                auto loading = m_room.lane().load(store, chatId);
                const std::vector<ChatMessage> stored = co_await std::move(loading);
                ensureCurrent();
                std::vector<ChatMessage> next = m_messages.copy();
                bool any = false;
                for (const ChatMessage& m : stored) {
                    // A message may have been deleted here while the rows were loading, so the
                    // deletions are consulted after the await.
                    if (candidates.contains(m.id) && !m_deletedLiveIds.contains(m.id)) {
                        next.push_back(m);
                        any = true;
                    }
                }
                if (any) {
                    publish(next);
                    persistWindow();
                    auto reflushing = m_room.lane().flush();
                    co_await std::move(reflushing);
                    ensureCurrent();
                }
            }
        }
    }

    auto reading = store.history().historyBoundary(chatId);
    const std::optional<Date> left = co_await std::move(reading);
    if (!self)
        throw CancellationError();
    // No boundary left means no gap, so the window set aside is dropped. Otherwise it stays, as
    // the base of the next syncFromServer.
    if (!left) {
        m_historyBeforePush.reset();
        reportTiming(ChatStageTiming::Stage::historyComplete, startedAt, qint64(m_messages.size()));
    }
}

} // namespace qelt
