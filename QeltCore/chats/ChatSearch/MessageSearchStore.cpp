/*
 * Runs the message search of one chat, or one without a chat id, and derives what the bar shows
 * from its state. Typed text goes through a pause, or straight on with searchNow, to a coroutine
 * that takes a new request id and replaces the hits; loading more runs under the present id and
 * appends. Both compare their id after the wait, and that is what drops outdated answers, since
 * the shared cancel token is cancelled only on destruction.
 */
#include "ChatSearch/MessageSearchStore.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/APIResponse.h"
#include "Values/JSONValue.h"
#include "Values/Trimming.h"

#include <QtCore/QPointer>

namespace qelt {

// Items that are no readable hits are skipped, and an answer without a list gives a page without
// hits.
MessageSearchPage MessageSearchPage::fromJSON(const JSONValue& json)
{
    MessageSearchPage page;
    if (const JSONArray* items = json[u"items"].array())
        for (const JSONValue& item : *items)
            if (auto hit = MessageSearchHit::fromJSON(item))
                page.items.push_back(std::move(*hit));
    page.nextBefore = MessageSearchHit::idText(json[u"nextBefore"]);
    return page;
}

// The query goes out even when empty; the store keeps unsearchable texts from getting this far.
APIRequest MessageSearchAPI::request(const QString& query, const std::optional<QString>& chatId,
                                     const std::optional<QString>& before)
{
    APIClient::Query items{{QStringLiteral("q"), query}};
    if (chatId)
        items.insert(QStringLiteral("chatId"), *chatId);
    if (before)
        items.insert(QStringLiteral("before"), *before);
    return APIRequest(HTTPMethod::Get, QStringLiteral("/chats/search"), std::move(items));
}

QCoro::Task<MessageSearchPage> MessageSearchAPI::search(QString query, std::optional<QString> chatId,
                                                        std::optional<QString> before,
                                                        APIRequestSession expectedSession, TaskContext ctx) const
{
    // The client, not this handle: a handle made for one call may be gone after the await.
    APIClient& client = api;
    client.checkpoint(expectedSession, ctx);
    const TaskContext bound = ctx.binding(expectedSession);
    const APIResponse response = co_await client.send(request(query, chatId, before), bound);
    client.checkpoint(expectedSession, bound);
    // A body that is not JSON is no page, not a failure.
    co_return MessageSearchPage::fromJSON(response.json());
}

MessageSearchStore::MessageSearchStore(std::optional<QString> chatId, std::optional<QString> chatTitle,
                                       IsCurrent isCurrent, Fetch fetch, QObject* parent)
    : MessageSearchPort(parent)
    , m_chatId(std::move(chatId))
    , m_chatTitle(std::move(chatTitle))
    , m_isCurrent(std::move(isCurrent))
    , m_fetch(std::move(fetch))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(typingPause);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        // Read when the timer fires, not when it was started, so the search takes the latest text.
        const QString query = trimmed(m_text);
        if (current() && searchable(query))
            runSearch(query);
    });
}

MessageSearchStore::MessageSearchStore(APIClient& api, std::optional<QString> chatId,
                                       std::optional<QString> chatTitle, QObject* parent)
    : MessageSearchStore(api, api.requestSession(), std::move(chatId), std::move(chatTitle), parent)
{
}

// Taking the session as a parameter lets both callbacks share the one read by the public
// constructor. The client is held by plain pointer and must outlive the store.
MessageSearchStore::MessageSearchStore(APIClient& api, const APIRequestSession& session,
                                       std::optional<QString> chatId, std::optional<QString> chatTitle,
                                       QObject* parent)
    : MessageSearchStore(
          std::move(chatId), std::move(chatTitle), [client = &api, session] { return client->isCurrent(session); },
          [client = &api, session](QString query, std::optional<QString> chat, std::optional<QString> before,
                                   CancelToken cancel) {
              return MessageSearchAPI{*client}.search(std::move(query), std::move(chat), std::move(before), session,
                                                      TaskContext(std::nullopt, std::move(cancel)));
          },
          parent)
{
}

MessageSearchStore::~MessageSearchStore()
{
    m_cancel.cancel();
}

// The order of the tests is the order of precedence: an error hides everything else, and a running
// search hides the former hits, which may still be in m_items.
MessageSearchStore::Phase MessageSearchStore::phase() const
{
    if (m_error)
        return {PhaseKind::failed, *m_error};
    if (m_loading)
        return {PhaseKind::searching, {}};
    if (!searchable(trimmed(m_text)))
        return {PhaseKind::prompt, {}};
    if (m_searched && m_items.empty())
        return {PhaseKind::nothingFound, m_query};
    return {PhaseKind::results, {}};
}

QString MessageSearchStore::placeholder() const
{
    return m_chatId ? QStringLiteral("Поиск в этом чате") : QStringLiteral("Что найти?");
}

std::optional<QString> MessageSearchStore::scopeBanner() const
{
    if (!m_chatId)
        return std::nullopt;
    // A chat titled "Работа" is shown as «Работа»; without a title the words «этот чат» stand in.
    return QStringLiteral("Ищем только в чате «") + m_chatTitle.value_or(QStringLiteral("этот чат"))
        + QStringLiteral("»");
}

// A searchable text shows as searching from the first key, before the pause is over, while the old
// hits stay until an answer replaces them. Any other text ends the search at once and empties the
// list.
void MessageSearchStore::textChanged(const QString& text)
{
    m_text = text;
    m_debounce.stop();
    const QString query = trimmed(text);
    if (searchable(query)) {
        m_loading = true;
        m_error.reset();
        m_debounce.start();
        Q_EMIT changed();
        return;
    }
    // What is still on its way belongs to a search the user has left.
    ++m_requestId;
    m_query = query;
    m_items.clear();
    m_nextBefore.reset();
    m_loading = false;
    m_loadingMore = false;
    m_searched = false;
    m_error.reset();
    Q_EMIT changed();
    Q_EMIT itemsChanged();
}

void MessageSearchStore::searchNow()
{
    // Otherwise the timer would run the same search a second time.
    m_debounce.stop();
    const QString query = trimmed(m_text);
    if (!current() || !searchable(query))
        return;
    // Set and announced before the coroutine starts, because one that finishes without waiting
    // clears the flag itself.
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    runSearch(query);
}

void MessageSearchStore::loadMore()
{
    // The error counts too: after a failed search the cursor and hits still belong to the query
    // before it.
    if (!m_nextBefore || m_loadingMore || m_loading || m_error || !current())
        return;
    m_loadingMore = true;
    Q_EMIT changed();
    // The id is passed on without being raised, so a search started meanwhile outdates this page.
    // The query is the one that produced the cursor, not the text now in the field, which may have
    // moved on.
    runLoadMore(m_requestId, m_query, *m_nextBefore);
}

// Rethrows to sort the failure by its type: an APIError with status 403 gets the no-access text,
// and another status, such as 500, or another exception gets the general one. The pointer must not
// be null; runSearch asks only after it has caught something.
QString MessageSearchStore::failureTextOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        if (error.status() == 403)
            return noAccessText;
    } catch (...) {
    }
    return failureText;
}

QCoro::Task<void> MessageSearchStore::runSearch(QString query)
{
    QPointer<MessageSearchStore> self(this);
    // Outdates earlier searches and pages alike: if search 4 is still waiting when this one
    // becomes 5, it finds 5 on waking and leaves without a change.
    const quint64 token = ++m_requestId;
    std::optional<MessageSearchPage> page;
    std::exception_ptr failure;
    try {
        auto fetching = m_fetch(query, m_chatId, std::nullopt, m_cancel);
        page.emplace(co_await std::move(fetching));
    } catch (...) {
        failure = std::current_exception();
    }
    // Dropped when the store is gone, a newer search started or the sign-in changed.
    if (!self || m_requestId != token || !current())
        co_return;
    m_loading = false;
    // A page outdated by this search leaves without clearing its flag, so that is done here;
    // otherwise loadMore would stay blocked.
    m_loadingMore = false;
    if (!page) {
        m_error = failureTextOf(failure);
        Q_EMIT changed();
        co_return;
    }
    // Stored together with the hits and the cursor, so that loadMore pairs a cursor with its own
    // query.
    m_query = query;
    m_items = std::move(page->items);
    m_nextBefore = std::move(page->nextBefore);
    m_searched = true;
    m_error.reset();
    Q_EMIT changed();
    Q_EMIT itemsChanged();
}

QCoro::Task<void> MessageSearchStore::runLoadMore(quint64 token, QString query, QString before)
{
    QPointer<MessageSearchStore> self(this);
    std::optional<MessageSearchPage> page;
    try {
        auto fetching = m_fetch(query, m_chatId, before, m_cancel);
        page.emplace(co_await std::move(fetching));
    } catch (...) {
    }
    // Leaves m_loadingMore alone: whatever raised the id, a new search or a text too short, sees
    // to the flag.
    if (!self || m_requestId != token || !current())
        co_return;
    m_loadingMore = false;
    // A failed page keeps the cursor: the next request asks for the same page.
    if (!page) {
        Q_EMIT changed();
        co_return;
    }
    for (MessageSearchHit& hit : page->items)
        m_items.push_back(std::move(hit));
    // A page without a cursor is the last one, and loadMore then does nothing.
    m_nextBefore = std::move(page->nextBefore);
    Q_EMIT changed();
    Q_EMIT itemsChanged();
}

} // namespace qelt
