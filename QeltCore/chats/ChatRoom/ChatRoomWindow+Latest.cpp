/*
 * Brings a chat's newest messages from the server into the database and the shown window. load
 * opens the chat, either from a fresh prefetched window or by showing stored rows while the page
 * is fetched; syncFromServer refreshes it later through syncLatestPage. Pages from either go
 * through applyLatestPage, which saves them under a claim, merges and publishes them, then hands
 * over to completeHistory. m_refreshing keeps the two from overlapping, and a forced sync asked
 * for meanwhile runs afterwards. A save lost to a newer claim gets one more claim and page. An
 * await can outlive the window, so self is checked before members are used again.
 */
#include "ChatRoom/ChatRoomWindow.h"
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatStore.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/RuntimeSample071.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatRoom/ChatRoomPresence.h"
#include "ChatRoom/ChatRoomReading.h"
#include "ChatRoom/ChatRoomSending.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/OutboxNotes.h"
#include "Values/JSONValue.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRoomLatest, "ru.soluvan.qelt.room.latest")

namespace qelt {

namespace {

// The save of a newest page lost to a newer claim of the chat's window.
struct SupersededLatest089 : std::exception {
    const char* what() const noexcept override { return "superseded newest page"; }
};

// Not among the transport's named codes.
constexpr qint64 dnsLookupFailed = -1006;

// A page of the gap that is not older than the history collected so far.
[[noreturn]] Q_NEVER_INLINE void inconsistentPage()
{
    // Callers see the same kind of error as a server failure, an HTTP 500 with a null body, and
    // need no case of their own for it.
    throw APIError(APIError::Http{500, JSONValue(nullptr)});
}

// The freshness of a prefetched inbox window, in seconds.
constexpr double inboxFreshness = 60.0;

} // namespace

// Logs the stage and passes it to the callback if one is set. Seconds become milliseconds: a start
// at 12.0 and a clock at 12.35 give 350.
void ChatRoomWindow::reportTiming(ChatStageTiming::Stage stage, double startedAt, qint64 count) const
{
    const ChatStageTiming timing{stage, (uptimeSeconds() - startedAt) * 1000.0, count};
    timing.log();
    if (m_onTiming)
        m_onTiming(timing);
}

// Read from the steady clock, so a change of the system time does not distort a measured duration.
// The value only has meaning as a difference from another one.
double ChatRoomWindow::uptimeSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Made anew for each store call from the room's own request session, so the writes are tied to the
// sign-in the room was made in.
CapturedAuthCommit084 ChatRoomWindow::authCapture() const
{
    return m_room.dependencies().api->frame.api().commitCapture(m_room.requestSession());
}

// Rethrows the stored exception to learn its type. A 503 or a timeout counts as transient; a 404,
// an exception of another type or a null pointer does not. fetchLatestPage repeats its request
// only for a transient failure.
bool ChatRoomWindow::isTransientFailure(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const APIError& e) {
        if (const auto* http = e.as<APIError::Http>())
            return http->status == 500 || http->status == 502 || http->status == 503 || http->status == 504;
        if (const auto* transport = e.as<APIError::Transport>()) {
            const qint64 c = transport->code;
            return c == URLErrorCode::timedOut || c == URLErrorCode::networkConnectionLost
                || c == URLErrorCode::notConnectedToInternet || c == URLErrorCode::cannotConnectToHost
                || c == URLErrorCode::cannotFindHost || c == dnsLookupFailed;
        }
    } catch (...) {
    }
    return false;
}

void ChatRoomWindow::setLoadingLatest(bool value)
{
    if (m_loadingLatest == value)
        return;
    // The value is stored before the signal, so a slot that reads it back sees the new state. An
    // unchanged value emits nothing.
    m_loadingLatest = value;
    Q_EMIT loadingLatestChanged();
}

void ChatRoomWindow::setHasMoreOlder(bool value)
{
    if (m_hasMoreOlder == value)
        return;
    m_hasMoreOlder = value;
    Q_EMIT hasMoreOlderChanged();
}

QCoro::Task<void> ChatRoomWindow::load()
{
    QPointer<ChatRoomWindow> self(this);
    // The load writes the newest page to the database across its awaits.
    if (m_room.isClosed() || !m_room.isCurrentSession() || m_refreshing)
        co_return;
    // Set with no await between the check and this line, so two loads, or a load and a sync,
    // cannot both get past it.
    m_refreshing = true;
    const double startedAt = uptimeSeconds();
    ChatStore& store = *m_room.dependencies().store;
    const QString chatId = m_room.config().chatId;
    // The peer's presence is asked whatever becomes of the page.
    m_presence.startPeerPresenceRefresh();

    // Ends the load. An exit that left it out while the window lives would leave m_refreshing set,
    // and load and syncFromServer would return early from then on.
    const auto finish = [self]() {
        if (!self)
            return;
        // Cleared before the requested sync is started, which would otherwise find the window
        // still refreshing and only set the request again.
        self->m_refreshing = false;
        if (self->m_refreshRequested && !self->m_room.isClosed()) {
            self->m_refreshRequested = false;
            self->trackOwn(&ChatRoomWindow::syncFromServer, true);
        }
    };

    // Fast path: the inbox prefetch completed this chat's window a moment ago.
    if (!m_room.config().highlightMessageId) {
        auto checking = store.inbox().isInboxWindowFresh120(chatId, m_room.dependencies().now(), std::nullopt, inboxFreshness);
        const bool fresh = co_await std::move(checking);
        if (!self)
            co_return;
        // A fresh window needs neither a claim nor a page request: the stored rows are shown and
        // the opening ends here.
        if (fresh) {
            auto reloading = reloadFromStore();
            co_await std::move(reloading);
            if (!self)
                co_return;
            setLoading(false);
            setLoadingLatest(false);
            // Counts as a sync, so an unforced syncFromServer within the sync window is skipped.
            m_lastSync = m_room.dependencies().now();
            auto reading = m_reading.loadStored();
            co_await std::move(reading);
            if (!self)
                co_return;
            // No page follows to mark what is in view: an empty chat is read here too.
            m_reading.attemptRead();
            m_reading.startReadStateRefresh();
            m_host.reloadPins();
            m_sending.startRetry(false);
            finish();
            co_return;
        }
    }

    // Slow path: claim the window, show what the database holds, then the server's page.
    std::optional<HistoryLatestTicket076> ticket;
    // A claim that fails and one that is refused both leave the ticket empty. Without a ticket
    // nothing could be saved, so the load ends below with its loading flags cleared.
    try {
        auto claiming = store.history().beginVisibleWindow076(chatId, m_room.storeGeneration(), authCapture());
        ticket = co_await std::move(claiming);
    } catch (const std::exception& e) {
        qCDebug(lcRoomLatest) << "claiming the window failed:" << e.what();
    }
    if (!self)
        co_return;
    if (!ticket) {
        setLoading(false);
        setLoadingLatest(false);
        finish();
        co_return;
    }

    // The page request runs while the stored window is read and shown.
    struct Fetch {
        // Unset when the request failed. A chat without messages gives a set but empty page, which
        // is still applied.
        std::optional<std::vector<ChatMessage>> page;
        std::exception_ptr error;
        bool done = false;
        std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    };
    // Shared between load and the request's task, because either of them can end first.
    auto fetch = std::make_shared<Fetch>();
    fetch->promise->start();
    const CancelToken fetchCancel;
    // The lambda captures nothing and takes what it needs as parameters, which are copied into the
    // coroutine's frame. Captures would live in the lambda object, a local of load that may be
    // gone while the request is still running.
    const auto fetching = [](QPointer<ChatRoomWindow> self, std::shared_ptr<Fetch> out,
                             CancelToken cancel) -> QCoro::Task<void> {
        try {
            if (!self)
                throw CancellationError();
            auto task = self->fetchLatestPage(cancel);
            out->page = co_await std::move(task);
        } catch (...) {
            // Nobody awaits this task, so a failure is kept in the shared state and the promise is
            // finished either way. Otherwise load would wait for it without end.
            out->error = std::current_exception();
        }
        out->done = true;
        out->promise->finish();
    };
    // A QCoro task runs at once up to its first suspension and goes on when its handle is dropped.
    // Some of the request's code has therefore run by the next line, hence the check of self.
    fetching(self, fetch, fetchCancel);
    if (!self)
        co_return;

    auto readingState = m_reading.loadStored();
    co_await std::move(readingState);
    if (!self)
        co_return;
    auto loadingStored = m_room.lane().load(store, chatId);
    std::vector<ChatMessage> storedWindow = co_await std::move(loadingStored);
    if (!self)
        co_return;
    auto admitting = admitLoadedWindow(std::move(storedWindow));
    std::vector<ChatMessage> base = co_await std::move(admitting);
    if (!self)
        co_return;
    // Several awaits have passed since the load began, so the session is confirmed again before
    // anything is published.
    auto confirming = m_room.confirmSession();
    const bool current = co_await std::move(confirming);
    if (!self)
        co_return;
    if (m_room.isClosed() || !current) {
        // Nothing will show its page: the request goes, and the load ends once it has.
        fetchCancel.cancel();
        if (!fetch->done) {
            QFuture<void> done = fetch->promise->future();
            co_await done;
        }
        finish();
        co_return;
    }
    if (!base.empty()) {
        auto learning = learnAccepted(base);
        co_await std::move(learning);
        if (!self)
            co_return;
        // Stored rows are added to what the window already holds, since messages may have arrived
        // during the awaits. A row already shown keeps its present form, and one deleted here does
        // not come back.
        std::vector<ChatMessage> shown = m_messages.copy();
        for (const ChatMessage& m : base) {
            if (!hasMessage(m.id) && !m_deletedLiveIds.contains(m.id))
                shown.push_back(m);
        }
        // The view moves to the bottom only when the window was empty and no message is to be
        // highlighted; otherwise the reader's position would be lost.
        const bool quiet = m_room.config().highlightMessageId || !m_messages.empty();
        publish(shown, quiet ? std::nullopt : std::optional(ChatScrollIntent::bottom()));
        // Only the first loading state ends here. m_loadingLatest stays as it is until the
        // server's page is applied or has failed.
        setLoading(false);
    }
    reportTiming(ChatStageTiming::Stage::cache, startedAt, qint64(base.size()));

    if (!fetch->done) {
        QFuture<void> done = fetch->promise->future();
        co_await done;
        if (!self)
            co_return;
    }
    // Stored rows have already set the scroll position, so the page scrolls to the bottom only
    // when there were none and no message is highlighted.
    const std::optional<ChatScrollIntent> scroll =
        (m_room.config().highlightMessageId || !base.empty()) ? std::nullopt : std::optional(ChatScrollIntent::bottom());
    bool succeeded = false;
    bool superseded = false;
    // The admission of the last claim this opening made.
    QString claimed = ticket->admission;
    if (fetch->page) {
        try {
            auto applying = applyLatestPage(*fetch->page, *ticket, base, scroll, startedAt);
            co_await std::move(applying);
            succeeded = true;
        } catch (const SupersededLatest089&) {
            superseded = true;
        } catch (const std::exception& e) {
            qCDebug(lcRoomLatest) << "the newest page was not applied:" << e.what();
        }
    }
    if (!self)
        co_return;
    // The reclaim writes the window to the database.
    if (superseded && !m_room.isClosed() && m_room.isCurrentSession()) {
        // One more claim and page; its outcome is final.
        try {
            // The new claim comes before the new request, so the page saved under it was fetched
            // after the claim was made.
            auto reclaiming = store.history().beginVisibleWindow076(chatId, m_room.storeGeneration(), authCapture());
            const std::optional<HistoryLatestTicket076> again = co_await std::move(reclaiming);
            if (!self)
                co_return;
            if (again) {
                claimed = again->admission;
                auto refetching = m_room.dependencies().api->messages.messages(chatId, std::nullopt, std::nullopt,
                                                                TaskContext(m_room.requestSession(), CancelToken()));
                std::vector<ChatMessage> page = co_await std::move(refetching);
                if (!self)
                    co_return;
                auto reapplying = applyLatestPage(std::move(page), *again, base, scroll, startedAt);
                co_await std::move(reapplying);
                succeeded = true;
            }
        } catch (const std::exception& e) {
            qCDebug(lcRoomLatest) << "the second newest page was not applied:" << e.what();
        }
    }
    if (!self)
        co_return;
    // A page that lost the window to a newer claim, at its save or after it, leaves the
    // window to that claim, which the window's observation shows; the header is still
    // this room's to load.
    bool overtaken = false;
    if (!succeeded && !m_room.isClosed()) {
        auto reading = store.history().visibleAdmission076(chatId);
        const std::optional<QString> admission = co_await std::move(reading);
        if (!self)
            co_return;
        // If this opening claimed A and the database now names B, or no admission at all, the
        // window belongs to someone else. If it still names A, the page simply failed, and the
        // pins and read state are not asked for.
        overtaken = admission != claimed;
    }
    if (succeeded || (overtaken && !m_room.isClosed())) {
        m_host.reloadPins();
        m_reading.startReadStateRefresh();
    }
    if (!succeeded) {
        // Forgetting the last sync lets the next unforced one run at once instead of waiting out
        // the sync window.
        m_lastSync.reset();
        if (!m_room.isClosed()) {
            setLoading(false);
            setLoadingLatest(false);
        }
    }
    // The seek comes after the page whether or not it was applied. m_refreshing is still set, so a
    // forced sync asked for meanwhile waits for finish.
    if (m_room.config().highlightMessageId && !m_room.isClosed()) {
        auto seeking = seek(*m_room.config().highlightMessageId, m_room.config().highlightAt,
                            QStringLiteral("Не удалось открыть это сообщение — возможно, его удалили"));
        co_await std::move(seeking);
        if (!self)
            co_return;
    }
    finish();
}

// Requests the newest page and, after a transient failure, once more a quarter of a second later.
// Other failures, and a failure of the second request, reach the caller unchanged.
QCoro::Task<std::vector<ChatMessage>> ChatRoomWindow::fetchLatestPage(CancelToken cancel)
{
    QPointer<ChatRoomWindow> self(this);
    ChatsAPI& api = *m_room.dependencies().api;
    const QString chatId = m_room.config().chatId;
    const APIRequestSession session = m_room.requestSession();
    // Kept outside the handler because C++ does not allow co_await inside a catch block, and the
    // pause before the second request needs one.
    std::exception_ptr failure;
    try {
        auto first = api.messages.messages(chatId, std::nullopt, std::nullopt, TaskContext(session, cancel));
        co_return co_await std::move(first);
    } catch (...) {
        failure = std::current_exception();
    }
    if (cancel.isCancelled() || !self || m_room.isClosed() || !m_room.isCurrentSession()
        || !isTransientFailure(failure))
        std::rethrow_exception(failure);
    auto pausing = m_room.sleep(0.25);
    co_await std::move(pausing);
    // The load may have cancelled the request, or the room may have closed, during the pause; the
    // second request is then not sent.
    if (cancel.isCancelled() || !self || m_room.isClosed() || !m_room.isCurrentSession())
        throw CancellationError();
    auto second = api.messages.messages(chatId, std::nullopt, std::nullopt, TaskContext(session, cancel));
    co_return co_await std::move(second);
}

// Saves the page first and shows it after, so that a page whose claim was lost is never published.
// Throws SupersededLatest089 when the save is refused, which callers answer with one more claim,
// and CancellationError when the window, room or session is gone or a later claim has taken over.
// The page is expected oldest first.
QCoro::Task<void> ChatRoomWindow::applyLatestPage(std::vector<ChatMessage> page, HistoryLatestTicket076 ticket,
                                                 std::vector<ChatMessage> base, std::optional<ChatScrollIntent> scroll,
                                                 double startedAt)
{
    QPointer<ChatRoomWindow> self(this);
    ChatStore& store = *m_room.dependencies().store;
    const QString chatId = m_room.config().chatId;
    auto confirming = m_room.confirmSession();
    if (!co_await std::move(confirming) || !self || m_room.isClosed())
        throw CancellationError();

    const int count = int(page.size());
    const bool full = count >= pageSize;
    reportTiming(ChatStageTiming::Stage::latestHTTP, startedAt, count);
    std::vector<const ChatMessage*> cached;
    for (const ChatMessage& m : m_messages) {
        if (!m.isLocal() && !m_liveIds.contains(m.id))
            cached.push_back(&m);
    }
    // Finds where the cached rows stop below the page when its oldest message is not among them.
    // With cached rows at 11:00, 11:40 and 12:10 and a page starting at 12:00, the edge is 11:40.
    // If the oldest message is cached, the two overlap and there is no edge.
    std::optional<Date> edge;
    if (!page.empty()) {
        const bool meets = std::any_of(cached.begin(), cached.end(),
                                       [&](const ChatMessage* m) { return m->id == page.front().id; });
        if (!meets) {
            for (const ChatMessage* m : cached) {
                if (m->createdAt < page.front().createdAt && (!edge || m->createdAt > *edge))
                    edge = m->createdAt;
            }
        }
    }
    // A boundary already in the database takes precedence over the edge just computed, so a gap
    // left by an earlier page is not forgotten.
    auto readingBoundary = store.history().historyBoundary(chatId);
    std::optional<Date> boundary = co_await std::move(readingBoundary);
    if (!self)
        throw CancellationError();
    if (!boundary)
        boundary = edge;
    if (!boundary) {
        for (const ChatMessage* m : cached) {
            if (!boundary || m->createdAt > *boundary)
                boundary = m->createdAt;
        }
    }
    // A gap opens only below a full page: with the boundary at 11:40 and a page from 12:00,
    // messages between the two may be missing. A short page opens none.
    const bool openGap = full && boundary && *boundary < page.front().createdAt;
    // A short page under a claim that carries a gap must not replace the window; it is merged only
    // within the stored range further down.
    const bool keepWindow = ticket.gap.has_value() && !full;

    LatestPage076 latest;
    for (const ChatMessage& m : page) {
        if (!m_deletedLiveIds.contains(m.id))
            latest.messages.push_back(m);
    }
    // Copied before latest is moved into the save, as the accepted rows and the media signal still
    // need these messages.
    const std::vector<ChatMessage> fresh = latest.messages;
    latest.boundaryDate = boundary;
    latest.openGap = openGap;
    latest.keepWindow = keepWindow;
    latest.keepIds = m_liveIds;
    if (full)
        latest.scanFrom = page.front().createdAt;
    auto saving = store.history().saveLatestPage076(chatId, ticket, std::move(latest), authCapture());
    const bool saved = co_await std::move(saving);
    if (!self)
        throw CancellationError();
    if (!saved)
        throw SupersededLatest089();

    std::optional<QString> gapTicket = ticket.gap;
    // The claim's ticket was issued before this gap was opened, so the ticket is read again after
    // the save. completeHistory saves the gap's pages and closes the gap with it.
    if (openGap) {
        auto readingTicket = store.history().historyBoundaryTicket076(chatId);
        gapTicket = co_await std::move(readingTicket);
        if (!self)
            throw CancellationError();
    }
    // Set before the merge, because mergeLatestPage reads it to decide whether cached rows older
    // than the page stay visible above an open gap.
    m_hideCachedOlderThanPage = openGap;
    auto replacing = swapAcceptedRows(store, fresh);
    co_await std::move(replacing);
    if (!self)
        throw CancellationError();
    auto learning = learnAccepted(m_messages.copy());
    co_await std::move(learning);
    if (!self)
        throw CancellationError();
    auto reconfirming = m_room.confirmSession();
    if (!co_await std::move(reconfirming) || !self || m_room.isClosed())
        throw CancellationError();

    std::vector<ChatMessage> next;
    if (keepWindow) {
        auto merging = mergeWithinVisibleWindow(page);
        next = co_await std::move(merging);
        if (!self || m_room.isClosed())
            throw CancellationError();
    } else {
        next = mergeLatestPage(m_messages, page);
    }
    publish(next, scroll);
    setLoading(false);
    setLoadingLatest(false);
    // A full page suggests there is more above it. A short one does not, unless the window was
    // kept, where any message already on the server is enough to keep paging possible.
    setHasMoreOlder(full || (keepWindow && std::any_of(m_messages.begin(), m_messages.end(),
                                                       [](const ChatMessage& m) { return !m.isLocal(); })));
    m_host.keepSelectionShown();
    // Comes after publish because it writes the shown messages, which have to be the merged ones
    // by now.
    persistWindow();
    reportTiming(ChatStageTiming::Stage::latestPublished, startedAt, count);

    // A newer claim of the window owns it now: nothing more of this page is ours.
    auto admitted = confirmAdmission(ticket.admission);
    co_await std::move(admitted);
    if (!self)
        throw CancellationError();
    Q_EMIT committedMedia090(fresh, m_room.requestSession());
    // Slots connected directly run inside the emit and may have destroyed the window or changed
    // the claim, so both are checked again.
    if (!self)
        throw CancellationError();
    auto readmitted = confirmAdmission(ticket.admission);
    co_await std::move(readmitted);
    if (!self)
        throw CancellationError();
    m_reading.attemptRead();
    QPointer<ChatRoomWindow> again(this);
    // Tracked rather than awaited, so completing the history does not wait for unsent messages.
    // The pointer is tested again because the window may be gone when the task runs.
    m_room.track([again]() -> QCoro::Task<void> {
        if (again) {
            auto retrying = again->m_sending.retryPending(false);
            co_await std::move(retrying);
        }
    });

    // A page that opened no gap closes the stored one when the full page spans its boundary.
    bool close = false;
    std::optional<Date> reached;
    // With a boundary at 10:00, a page from 09:40 to 10:20 covers it and closes the gap with
    // reached = 09:40. A page from 09:40 to 09:55 ends below the boundary and closes nothing.
    if (!openGap && full && ticket.gap && boundary && page.front().createdAt < *boundary
        && !(page.back().createdAt < *boundary)) {
        close = true;
        reached = page.front().createdAt;
    }
    auto completing = completeHistory(page, ticket, std::move(base), boundary, openGap, gapTicket, close, reached,
                                      startedAt);
    co_await std::move(completing);
}

// Builds the new window in order: cached rows older than the page, the page, live messages at or
// after its end, then unsent local ones. It changes no state, so the caller decides when to
// publish the result.
std::vector<ChatMessage> ChatRoomWindow::mergeLatestPage(std::span<const ChatMessage> current,
                                                        const std::vector<ChatMessage>& page) const
{
    // A local message is answered when the page holds the owner's message with its id as clientId:
    // a local c7 is dropped once the page has a message with clientId c7. Without an owner id no
    // message is matched this way.
    QSet<QString> answered;
    if (m_room.ownerId()) {
        for (const ChatMessage& m : page) {
            if (m.clientId && m.senderId == *m_room.ownerId())
                answered.insert(*m.clientId);
        }
    }
    std::vector<ChatMessage> pending;
    QHash<QString, const ChatMessage*> byId;
    for (const ChatMessage& m : current) {
        byId.insert(m.id, &m);
        if (m.isLocal() && !answered.contains(m.id) && !m_acceptedCopies.contains(m.id))
            pending.push_back(m);
    }
    std::vector<ChatMessage> merged;
    QSet<QString> mergedIds;
    for (const ChatMessage& m : page) {
        if (m_deletedLiveIds.contains(m.id))
            continue;
        const auto live = byId.constFind(m.id);
        // For a message that is live here, the shown copy wins over the page's, which may have
        // been read by the server before a later change arrived.
        merged.push_back(m_liveIds.contains(m.id) && live != byId.constEnd() ? **live : m);
        mergedIds.insert(m.id);
    }
    std::vector<ChatMessage> out;
    // With nothing left of the page, only live and unsent messages stay; other cached rows are
    // dropped.
    if (merged.empty()) {
        for (const ChatMessage& m : current) {
            if (!m.isLocal() && m_liveIds.contains(m.id))
                out.push_back(m);
        }
        out.insert(out.end(), pending.begin(), pending.end());
        return out;
    }
    const Date first = merged.front().createdAt;
    const Date last = merged.back().createdAt;
    // Older cached rows stay only if the merged page is full and no unfilled gap hides them.
    // Otherwise the window starts at the page.
    if (int(merged.size()) >= pageSize && !m_hideCachedOlderThanPage) {
        for (const ChatMessage& m : current) {
            if (!m.isLocal() && !mergedIds.contains(m.id) && m.createdAt < first)
                out.push_back(m);
        }
    }
    out.insert(out.end(), merged.begin(), merged.end());
    // Live messages the page does not contain may have arrived while it was on its way. One dated
    // exactly like the page's last message is kept too.
    for (const ChatMessage& m : current) {
        if (!m.isLocal() && !mergedIds.contains(m.id) && m_liveIds.contains(m.id) && !(m.createdAt < last))
            out.push_back(m);
    }
    out.insert(out.end(), pending.begin(), pending.end());
    return out;
}

// Takes from the page only what falls between the stored window's floor and ceiling, both
// included, and leaves the other shown messages as they are. Without a known range the window
// comes back unchanged.
QCoro::Task<std::vector<ChatMessage>> ChatRoomWindow::mergeWithinVisibleWindow(std::vector<ChatMessage> page)
{
    QPointer<ChatRoomWindow> self(this);
    auto reading = m_room.dependencies().store->inbox().cachedWindow120(m_room.config().chatId, 0);
    const std::optional<CachedWindow120> range = co_await std::move(reading);
    if (!self)
        co_return {};
    std::vector<ChatMessage> inRange;
    QSet<QString> inRangeIds;
    if (range && range->floor && range->ceiling) {
        for (const ChatMessage& m : page) {
            if (m_deletedLiveIds.contains(m.id) || m.createdAt < *range->floor || *range->ceiling < m.createdAt)
                continue;
            // Looked up after the await, so the index belongs to the messages as they are now.
            const auto index = indexOfMessage(m.id);
            inRange.push_back(m_liveIds.contains(m.id) && index ? m_messages[size_t(*index)] : m);
            inRangeIds.insert(m.id);
        }
    }
    std::vector<ChatMessage> out;
    for (const ChatMessage& m : m_messages) {
        if (!inRangeIds.contains(m.id))
            out.push_back(m);
    }
    out.insert(out.end(), inRange.begin(), inRange.end());
    co_return out;
}

// Walks back from the page, one request at a time, until the history reaches the floor, the server
// has no more or maxGapPages requests are spent. Returns the page with the older messages in
// front. m_hideCachedOlderThanPage tells the following merge whether the cached rows below now
// join up.
QCoro::Task<std::vector<ChatMessage>> ChatRoomWindow::fillGapBelowLatest(std::vector<ChatMessage> page,
                                                                        std::optional<Date> floor,
                                                                        std::optional<QString> admission,
                                                                        std::optional<QString> ticket)
{
    QPointer<ChatRoomWindow> self(this);
    if (int(page.size()) < pageSize)
        co_return page;
    std::optional<Date> edge = floor;
    if (!edge) {
        for (const ChatMessage& m : m_messages) {
            if (!m.isLocal() && !m_liveIds.contains(m.id) && (!edge || m.createdAt > *edge))
                edge = m.createdAt;
        }
    }
    // A page that already reaches the edge has nothing below it to fill.
    if (!edge || !(*edge < page.front().createdAt))
        co_return page;

    ChatStore& store = *m_room.dependencies().store;
    ChatsAPI& api = *m_room.dependencies().api;
    const QString chatId = m_room.config().chatId;
    const APIRequestSession session = m_room.requestSession();
    std::vector<ChatMessage> history = page;
    for (int pass = 0; pass < maxGapPages; ++pass) {
        auto fetching = api.messages.messages(chatId, ISODate::string(history.front().createdAt), std::nullopt,
                                              TaskContext(session, CancelToken()));
        std::vector<ChatMessage> older = co_await std::move(fetching);
        // The gap's pages are written to the database after this await.
        if (!self || m_room.isClosed() || !m_room.isCurrentSession())
            throw CancellationError();
        if (older.empty()) {
            if (ticket) {
                auto saving = store.history().savePage076({}, chatId, admission, *ticket, m_room.storeGeneration(), authCapture());
                if (!co_await std::move(saving) || !self)
                    throw CancellationError();
            }
            m_hideCachedOlderThanPage = true;
            break;
        }
        // Each page must start earlier than the history so far; otherwise the next request would
        // ask for the same date again and make no progress.
        if (!(older.front().createdAt < history.front().createdAt))
            inconsistentPage();
        std::vector<ChatMessage> kept;
        for (const ChatMessage& m : older) {
            if (!m_deletedLiveIds.contains(m.id))
                kept.push_back(m);
        }
        if (ticket) {
            // Saved page by page, so what has been fetched stays in the database if a later
            // request fails. A refused save means the claim or the gap's ticket no longer holds,
            // and the filling stops.
            auto saving = store.history().savePage076(kept, chatId, admission, *ticket, m_room.storeGeneration(), authCapture());
            if (!co_await std::move(saving) || !self)
                throw CancellationError();
        }
        auto replacing = swapAcceptedRows(store, kept);
        co_await std::move(replacing);
        if (!self)
            throw CancellationError();
        // Pages are asked for by date, so messages sharing a date can come back twice; those
        // already collected are left out.
        QSet<QString> have;
        for (const ChatMessage& m : history)
            have.insert(m.id);
        std::vector<ChatMessage> front;
        for (const ChatMessage& m : kept) {
            if (!have.contains(m.id))
                front.push_back(m);
        }
        history.insert(history.begin(), front.begin(), front.end());
        // With the edge at 10:00, a history starting at 11:00 goes on to the next page, and one
        // starting at 09:50 stops here. The cached rows then follow without a hole and may be
        // shown again.
        if (!(*edge < history.front().createdAt)) {
            m_hideCachedOlderThanPage = false;
            break;
        }
        // The pages ran out before the edge was reached, so the older cached rows stay hidden
        // rather than appear next to messages they do not adjoin.
        if (int(older.size()) < pageSize || pass == maxGapPages - 1) {
            m_hideCachedOlderThanPage = true;
            break;
        }
    }
    co_return history;
}

// Claims the window, fetches the page and applies it, at most twice. Only a lost save leads to the
// second attempt; a failed claim, request or merge goes straight to the caller.
QCoro::Task<void> ChatRoomWindow::syncLatestPage(std::vector<ChatMessage> base, double startedAt)
{
    QPointer<ChatRoomWindow> self(this);
    ChatStore& store = *m_room.dependencies().store;
    const QString chatId = m_room.config().chatId;
    for (int attempt = 0;; ++attempt) {
        auto claiming = store.history().beginVisibleWindow076(chatId, m_room.storeGeneration(), authCapture());
        const std::optional<HistoryLatestTicket076> ticket = co_await std::move(claiming);
        if (!self || !ticket)
            throw CancellationError();
        auto fetching = m_room.dependencies().api->messages.messages(chatId, std::nullopt, std::nullopt,
                                                      TaskContext(m_room.requestSession(), CancelToken()));
        std::vector<ChatMessage> page = co_await std::move(fetching);
        if (!self)
            throw CancellationError();
        try {
            // base is copied, not moved, because a second attempt needs it again.
            auto applying = applyLatestPage(std::move(page), *ticket, base, ChatScrollIntent::followBottom(), startedAt);
            co_await std::move(applying);
            co_return;
        } catch (const SupersededLatest089&) {
            // One more claim and page after a lost save; its outcome is final.
            if (attempt > 0)
                throw;
            // The second claim writes the window to the database.
            if (!self || m_room.isClosed() || !m_room.isCurrentSession())
                throw CancellationError();
        }
    }
}

QCoro::Task<void> ChatRoomWindow::syncFromServer(bool force)
{
    QPointer<ChatRoomWindow> self(this);
    // The sync writes the pages it fetches to the database.
    if (m_room.isClosed() || !m_room.isCurrentSession() || m_seeking)
        co_return;
    // However many forced syncs arrive during a refresh, they become a single one after it.
    // Unforced ones are dropped.
    if (m_refreshing) {
        if (force)
            m_refreshRequested = true;
        co_return;
    }
    const Date now = m_room.dependencies().now();
    // With a syncWindow of 30, an unforced call 12 seconds after the last sync returns: 12000000
    // microseconds divided by 1e6 is 12.
    if (!force && m_lastSync
        && double(now.microsecondsSinceEpoch - m_lastSync->microsecondsSinceEpoch) / 1e6 < m_room.dependencies().timing.syncWindow)
        co_return;
    m_refreshing = true;
    // Recorded at the start, so the window is counted from there, and taken back below if the sync
    // fails.
    m_lastSync = now;
    const double startedAt = uptimeSeconds();
    // The run's sample is reported under the scope it started in.
    const JSONDiskCache::Scope scope = m_room.dependencies().api->frame.sessionScope();
    // After a push-target window the window set aside is the base of the newest page.
    std::vector<ChatMessage> base = m_historyBeforePush ? *m_historyBeforePush : m_messages.copy();
    std::exception_ptr failure;
    try {
        auto syncing = syncLatestPage(std::move(base), startedAt);
        co_await std::move(syncing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Measured before unsent messages are retried, so the sample covers the sync alone.
    const qint64 elapsed = qint64((uptimeSeconds() - startedAt) * 1000.0);
    m_room.dependencies().api->frame.recordSync071(elapsed, failure ? runtimeOutcome(failure) : RuntimeSample071::Outcome::ok,
                                    scope.user, scope.generation);
    if (failure)
        m_lastSync.reset();
    // Unsent messages are retried even after a failed sync. m_refreshing is still set, so a sync
    // asked for in the meantime waits until this is done.
    if (!m_room.isClosed() && m_room.isCurrentSession()) {
        auto retrying = m_sending.retryPending(false);
        co_await std::move(retrying);
        if (!self)
            co_return;
    }
    m_refreshing = false;
    if (m_refreshRequested && !m_room.isClosed() && m_room.isCurrentSession()) {
        m_refreshRequested = false;
        trackOwn(&ChatRoomWindow::syncFromServer, true);
    }
}

} // namespace qelt
