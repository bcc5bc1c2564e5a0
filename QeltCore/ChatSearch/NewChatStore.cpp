/*
 * Backs the choice of people for a new chat: it searches as the user types, keeps the chosen
 * people and creates a group or private chat from them, or opens a direct or self chat. Searches
 * run unawaited and are numbered, so only the newest one may change the results. The session taken
 * at construction serves the searches and is the fallback for creation. State changes are
 * announced by signals.
 */
#include "ChatSearch/NewChatStore.h"

#include "Api/APIClient.h"
#include "ChatListSync/ChatsErrorText.h"
#include "ChatSearch/DirectChatRequest.h"
#include "ChatsApi/ChatMembershipAPI093.h"
#include "ChatsApi/ChatsAPI.h"
#include "Support/Error.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <algorithm>

namespace qelt {

NewChatStore::NewChatStore(bool isGroup, APIClient& api, ChatsAPI& chats, QObject* parent)
    : QObject(parent), m_isGroup(isGroup), m_api(api), m_chats(chats), m_session(api.requestSession())
{
}

// Cancels the search still running; its guarded pointer then keeps it from touching the destroyed
// store.
NewChatStore::~NewChatStore()
{
    m_searchCancel.cancel();
}

bool NewChatStore::isSessionCurrent() const
{
    return m_api.isCurrent(m_session);
}

APIRequestSession NewChatStore::currentSession() const
{
    return m_api.requestSession();
}

bool NewChatStore::isCurrent(const APIRequestSession& session) const
{
    return m_api.isCurrent(session);
}

QCoro::Task<ChatRoute> NewChatStore::openDirectChat(QString userId, QString title, APIRequestSession session) const
{
    // Lives in this coroutine's frame, so it lasts until the await below has ended.
    const DirectChatRequest request{m_api, m_chats};
    auto opening = request.open(std::move(userId), std::move(title), session);
    co_return co_await std::move(opening);
}

QCoro::Task<ChatRoute> NewChatStore::openSelfChat(APIRequestSession session) const
{
    const ChatMembershipAPI093 membership{m_api};
    auto asking = membership.selfChat(session);
    co_return (co_await std::move(asking)).route;
}

// Signals only on a real change, as do the searching and creating setters. The two list setters
// below compare nothing and signal at each call.
void NewChatStore::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void NewChatStore::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    Q_EMIT searchingChanged();
}

void NewChatStore::setCreating(bool creating)
{
    if (creating == m_creating)
        return;
    m_creating = creating;
    Q_EMIT creatingChanged();
}

void NewChatStore::setResults(std::vector<UserSearchResult> people)
{
    m_results = std::move(people);
    Q_EMIT resultsChanged();
}

void NewChatStore::setSelected(std::vector<UserSearchResult> people)
{
    m_selected = std::move(people);
    Q_EMIT selectedChanged();
}

void NewChatStore::queryChanged(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Raised even when the new text is too short to search, so an answer still on its way finds
    // itself outdated and is dropped.
    ++m_request;
    m_searchCancel.cancel();
    // A cancelled token stays cancelled, so the next search needs a fresh one.
    m_searchCancel = CancelToken();
    // Counted after trimming: " a " has one character and clears the results, "an" starts a
    // search.
    if (trimmed.size() < 2) {
        if (!m_results.empty())
            setResults({});
        setSearching(false);
        return;
    }
    setSearching(true);
    // Nobody awaits this task, so runSearch catches the search's failures itself.
    runSearch(m_request, trimmed, m_searchCancel);
}

QCoro::Task<void> NewChatStore::runSearch(quint64 request, QString text, CancelToken cancel)
{
    QPointer<NewChatStore> self(this);
    const APIRequestSession session = m_session;
    std::vector<UserSearchResult> found;
    bool failed = false;
    try {
        const UserSearchAPI people{m_api};
        auto search = people.search(text, TaskContext(session, cancel));
        found = co_await std::move(search);
    } catch (...) {
        // Only noted: after a failed search the previous results stay in place.
        failed = true;
    }
    // The answer of an older request, or of a store that is gone, changes nothing.
    if (!self || request != m_request)
        co_return;
    if (!failed && m_api.isCurrent(session)) {
        std::vector<UserSearchResult> kept;
        for (UserSearchResult& person : found)
            if (person.isWritable())
                kept.push_back(std::move(person));
        setResults(std::move(kept));
    }
    // An outdated search has returned above, so it cannot end the searching state of the newer
    // one. It is reset after a failure or a stale session too.
    setSearching(false);
}

QString NewChatStore::createTitle() const
{
    return QStringLiteral("Создать (%1)").arg(m_selected.size());
}

bool NewChatStore::isSelected(const QString& id) const
{
    return std::any_of(m_selected.begin(), m_selected.end(), [&](const UserSearchResult& p) { return p.id == id; });
}

// Adds the person or, if already chosen, takes them out, so an id is never added twice here.
// Someone who cannot be written to is ignored.
void NewChatStore::toggle(const UserSearchResult& person)
{
    if (!person.isWritable())
        return;
    if (isSelected(person.id)) {
        remove(person.id);
        return;
    }
    m_selected.push_back(person);
    Q_EMIT selectedChanged();
}

void NewChatStore::remove(const QString& id)
{
    // The sizes are compared so that an unknown id raises no signal.
    const auto before = m_selected.size();
    std::erase_if(m_selected, [&](const UserSearchResult& p) { return p.id == id; });
    if (m_selected.size() != before)
        Q_EMIT selectedChanged();
}

// A title typed by the user wins, trimmed. Otherwise the names are joined in the order of choice,
// as in "Ann, Bob". A person with no name and no login is left out, so the result can be empty.
QString NewChatStore::creationTitle() const
{
    const QString own = m_title.trimmed();
    if (!own.isEmpty())
        return own;
    // Each chosen person by first name; one without a first name by full name or
    // login, so that no part of the generated title is blank.
    QStringList names;
    for (const UserSearchResult& person : m_selected) {
        QString name = person.firstName.value_or(QString()).trimmed();
        if (name.isEmpty())
            name = person.fullName();
        if (name.isEmpty())
            name = person.login.value_or(QString()).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names.join(QStringLiteral(", "));
}

// Returns nothing when there is nothing to tell the user: a stale session, a cancelled call, a
// creation already running, or a store gone meanwhile. Otherwise the result says created, failed
// or lacking members.
QCoro::Task<std::optional<NewChatStore::CreateResult>> NewChatStore::create(
    std::optional<APIRequestSession> expectedSession, TaskContext ctx)
{
    // The caller's expected session comes first, then the one in the context, then the store's
    // own.
    const APIRequestSession session = expectedSession ? *expectedSession : ctx.session.value_or(m_session);
    if (!m_api.isCurrent(session) || ctx.isCancelled() || m_creating)
        co_return std::nullopt;
    if (m_selected.empty())
        co_return CreateResult{CreateResult::NeedsMembers{}};

    // Title, ids and kind are read before the await, since the selection may change during it. The
    // finished route then carries the title that was sent.
    const QString title = creationTitle();
    QStringList memberIds;
    for (const UserSearchResult& person : m_selected)
        memberIds.append(person.id);
    const bool group = m_isGroup;
    QPointer<NewChatStore> self(this);
    // No await lies between the check of m_creating and this line, so a second call cannot slip in
    // and create another chat.
    setCreating(true);

    JSONValue answer;
    std::exception_ptr error;
    try {
        auto request = group ? m_chats.list.createGroup(title, memberIds, ctx.binding(session))
                             : m_chats.list.createPrivate(title, memberIds, ctx.binding(session));
        answer = co_await std::move(request);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    // The answer belongs to a session that has ended, so it is dropped, but the flag is reset.
    if (!m_api.isCurrent(session)) {
        setCreating(false);
        co_return std::nullopt;
    }
    if (!error) {
        // On success m_creating stays set, so a further create on this store returns nothing.
        if (const auto id = answer[u"id"].nonEmptyString())
            co_return CreateResult{CreateResult::Created{
                ChatRoute::make(*id, title, std::nullopt, group ? QStringLiteral("group") : QStringLiteral("private"))}};
        // An answer without an id takes the same path as a failed request and ends as an error
        // text.
        error = std::make_exception_ptr(APIError::http(500, answer));
    }
    setCreating(false);
    co_return CreateResult{CreateResult::Failed{ChatsErrorText::text(error)}};
}

} // namespace qelt
