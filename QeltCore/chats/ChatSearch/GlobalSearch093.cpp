/*
 * Turns typed text and a chosen category into pages of message hits. A change of either clears the
 * results under a new revision; the typing timer or a direct call then starts a coroutine that
 * sends the request, has the answer parsed into a page and merges it into the store's members.
 * After its wait the coroutine compares its revision, cancel token and session with the present
 * ones, so clearing the results is enough to make an older fetch harmless. A later page runs under
 * the same revision with the cursor left by the page before it.
 */
#include "ChatSearch/GlobalSearch093.h"

#include "Api/APIClient.h"
#include "Api/APIResponse.h"
#include "Dates/HumanDate.h"
#include "Support/Error.h"
#include "ChatSearch/SearchText.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

namespace qelt {

GlobalSearchPage093 GlobalSearchPage093::fromAnswer(const JSONValue& answer)
{
    GlobalSearchPage093 page;
    const JSONArray* elements = answer[u"items"].array();
    if (elements) {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        for (const JSONValue& element : *elements) {
            if (!HumanDate::parseServerDate(element.find(u"createdAt"), zone))
                continue;
            if (auto hit = MessageSearchHit::fromJSON(element))
                page.items.push_back(std::move(*hit));
        }
    }
    page.nextCursor = answer[u"nextCursor"].nonEmptyString();
    page.scanIncomplete = answer[u"scanIncomplete"].isTrue();
    // The extras are gathered in a second pass because the ids that count are known only after the
    // first. If a has a readable date and b does not, entries under b are skipped here and the
    // page carries extras for a alone.
    if (elements && !page.items.empty()) {
        QSet<QString> kept;
        for (const MessageSearchHit& hit : page.items)
            kept.insert(hit.id);
        // Every element, dropped ones included: a later one of the same id replaces it.
        for (const JSONValue& element : *elements) {
            const std::optional<QString> id = element.object() ? element[u"id"].nonEmptyString() : std::nullopt;
            if (!id || !kept.contains(*id))
                continue;
            // Entries that are not texts are left out. An element without the list still stores an
            // empty one, which also replaces what an earlier element of the same id had stored.
            QStringList categories;
            if (const JSONArray* listed = element[u"categories"].array())
                for (const JSONValue& category : *listed)
                    if (auto text = category.stringValue())
                        categories.append(*text);
            page.categories.insert(*id, categories);
            std::vector<JSONValue> attachments;
            if (const JSONArray* listed = element[u"attachments"].array())
                attachments.assign(listed->begin(), listed->end());
            page.attachments.insert(*id, std::move(attachments));
        }
    }
    return page;
}

APIRequest GlobalSearchAPI093::request(const QString& query, std::optional<GlobalSearchCategory093> category,
                                       const std::optional<QString>& cursor)
{
    APIClient::Query items{{QStringLiteral("limit"), QString::number(pageSize)}};
    if (!query.isEmpty())
        items.insert(QStringLiteral("q"), query);
    if (category)
        items.insert(QStringLiteral("category"), rawValue(*category));
    if (cursor)
        items.insert(QStringLiteral("cursor"), *cursor);
    return APIRequest(HTTPMethod::Get, QStringLiteral("/chats/search-global"), std::move(items));
}

QCoro::Task<GlobalSearchPage093> GlobalSearchAPI093::search(QString query,
                                                            std::optional<GlobalSearchCategory093> category,
                                                            std::optional<QString> cursor,
                                                            APIRequestSession expectedSession, TaskContext ctx) const
{
    // The client, not this handle: a handle made for one call may be gone after the await.
    APIClient& client = api;
    // Checked on both sides of the wait: before it, so that nothing is sent for a session that has
    // ended, and after it, because the session may have changed while the answer was on its way.
    client.checkpoint(expectedSession, ctx);
    const TaskContext bound = ctx.binding(expectedSession);
    const APIResponse response = co_await client.send(request(query, category, cursor), bound);
    client.checkpoint(expectedSession, bound);
    const JSONValue answer = response.json();
    // An answer of another scope, or none at all, is not to be used as a page.
    if (answer[u"scope"].stringValue() != u"chat-messages")
        throw CancellationError();
    co_return GlobalSearchPage093::fromAnswer(answer);
}

GlobalSearchStore093::GlobalSearchStore093(IsCurrent isCurrent, Fetch fetch, QObject* parent)
    : GlobalSearchPort093(parent), m_isCurrent(std::move(isCurrent)), m_fetch(std::move(fetch))
{
    // Each change of text starts the pause anew, so keys typed at 0, 100 and 200 ms lead to one
    // search at 500 ms. The text is read from m_text when the timer fires.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        if (current())
            searchNow();
    });
}

GlobalSearchStore093::GlobalSearchStore093(APIClient& api, QObject* parent)
    : GlobalSearchStore093(api, api.requestSession(), parent)
{
}

// Both callbacks hold the same session, taken once by the public constructor, so a later sign-in
// does not revive this store. They keep a plain pointer to the client, which must outlive the
// store.
GlobalSearchStore093::GlobalSearchStore093(APIClient& api, const APIRequestSession& session, QObject* parent)
    : GlobalSearchStore093([client = &api, session] { return client->isCurrent(session); },
                           [client = &api, session](QString query, std::optional<GlobalSearchCategory093> category,
                                                    std::optional<QString> cursor, CancelToken cancel) {
                               return GlobalSearchAPI093{*client}.search(std::move(query), category, std::move(cursor),
                                                                         session,
                                                                         TaskContext(std::nullopt, std::move(cancel)));
                           },
                           parent)
{
}

GlobalSearchStore093::~GlobalSearchStore093()
{
    // A fetch still waiting then ends on its cancelled token or on its null QPointer, before it
    // touches a member.
    m_cancel.cancel();
}

QString GlobalSearchStore093::query(const QString& text)
{
    return SearchText::trimmed(text);
}

// Text and category stay, since they are the input of the next search. Nothing is announced here:
// callers first bring their own state up to date and then emit once.
void GlobalSearchStore093::clearResults()
{
    // Raised before the cancel, so that a coroutine woken by it would already find itself
    // outdated.
    ++m_searchRevision;
    m_cancel.cancel();
    // The next fetch needs a token of its own; with the cancelled one its answer would be dropped.
    m_cancel = CancelToken();
    m_debounce.stop();
    m_items.clear();
    m_categories.clear();
    m_attachments.clear();
    m_nextCursor.reset();
    m_loading = false;
    m_loadingMore = false;
    m_searched = false;
    m_scanIncomplete = false;
    m_error.reset();
}

void GlobalSearchStore093::textChanged(const QString& text)
{
    if (!current())
        return;
    m_text = text;
    clearResults();
    // A category is a search in itself, so it starts the timer even with an empty text. With
    // neither, the list just stays empty and unsearched.
    if (m_category || !text.trimmed().isEmpty())
        m_debounce.start();
    Q_EMIT changed();
}

void GlobalSearchStore093::searchNow()
{
    if (!current())
        return;
    clearResults();
    if (m_category || !m_text.trimmed().isEmpty()) {
        // Set before the fetch starts: a coroutine that finishes without waiting clears the flag
        // itself, and setting it afterwards would leave it on.
        m_loading = true;
        fetchPage(std::nullopt);
    }
    Q_EMIT changed();
}

void GlobalSearchStore093::select(std::optional<GlobalSearchCategory093> category)
{
    if (!current())
        return;
    m_category = category;
    // No typing pause here, and choosing the category already set searches afresh.
    searchNow();
}

void GlobalSearchStore093::loadMore()
{
    // One page at a time: a second request during the first would send the same cursor again.
    if (!current() || m_loading || m_loadingMore || !m_nextCursor)
        return;
    m_loadingMore = true;
    fetchPage(m_nextCursor);
    Q_EMIT changed();
}

void GlobalSearchStore093::invalidate()
{
    // Works without asking for the session, unlike the other actions, so the results can be wiped
    // after it has ended.
    clearResults();
    Q_EMIT changed();
}

void GlobalSearchStore093::fetchPage(std::optional<QString> cursor)
{
    // The returned task is let go; the coroutine runs on and reports through the members and
    // changed().
    runFetch(m_searchRevision, std::move(cursor), m_cancel);
}

QCoro::Task<void> GlobalSearchStore093::runFetch(quint64 revision, std::optional<QString> cursor, CancelToken cancel)
{
    // The store may be destroyed during the wait, so this pointer is tested before any member is
    // read again.
    QPointer<GlobalSearchStore093> self(this);
    std::optional<GlobalSearchPage093> page;
    try {
        auto fetch = m_fetch(query(m_text), m_category, cursor, cancel);
        page.emplace(co_await std::move(fetch));
    } catch (...) {
    }
    // Dropped when the store is gone or reset meanwhile, the fetch was cancelled or
    // the sign-in has changed.
    if (!self || revision != m_searchRevision || cancel.isCancelled() || !current())
        co_return;
    m_loading = false;
    m_loadingMore = false;
    // No page means that the fetch threw, an answer of another scope included. Listed hits and the
    // cursor stay, so loadMore can ask for the same page again.
    if (!page) {
        m_error = failureText;
        Q_EMIT changed();
        co_return;
    }
    // A message may come back on a later page or twice within one; its first place stays. With a
    // and b listed, a page of b, c, c leaves a, b, c.
    QSet<QString> seen;
    for (const MessageSearchHit& hit : m_items)
        seen.insert(hit.id);
    for (MessageSearchHit& hit : page->items)
        if (!seen.contains(hit.id)) {
            seen.insert(hit.id);
            m_items.push_back(std::move(hit));
        }
    m_categories.insert(page->categories);
    for (auto it = page->attachments.begin(); it != page->attachments.end(); ++it)
        m_attachments.insert(it.key(), std::move(it.value()));
    // A server that answers cursor X with X again would keep loadMore on the same page for ever,
    // so that counts as the end.
    m_nextCursor = page->nextCursor == cursor ? std::nullopt : page->nextCursor;
    m_scanIncomplete = page->scanIncomplete;
    m_searched = true;
    m_error.reset();
    Q_EMIT changed();
}

} // namespace qelt
