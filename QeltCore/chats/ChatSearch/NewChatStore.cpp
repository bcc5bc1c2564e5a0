/*
 * Holds the state behind the new chat and new group screens: the title, the people found and
 * chosen, and the flags for a running search or creation. Searching and creating go through the
 * functions given at construction, which one constructor binds to the API client. Coroutines carry
 * the answers back; after waiting they check that the store still exists and that the sign-in
 * still holds before changing anything. A search is also dropped once a newer one has begun.
 * Opening a direct chat or the user's own chat changes no state here, and its answer goes straight
 * to the caller.
 */
#include "ChatSearch/NewChatStore.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "ChatList/ChatListStore.h"
#include "ChatListSync/ChatsErrorText.h"
#include "ChatSearch/DirectChatRequest.h"
#include "ChatSearch/UserSearchAPI.h"
#include "ChatsApi/ChatMembershipAPI093.h"
#include "ChatsApi/ChatsAPI.h"
#include "Support/Error.h"
#include "Values/Trimming.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <algorithm>

namespace qelt {

namespace {

// The UserSearchAPI value lives in this coroutine's frame, so it lasts until the search it started
// has answered. The client is a plain pointer and must outlive the task.
QCoro::Task<std::vector<UserSearchResult>> searchOver(APIClient* api, QString query, TaskContext ctx)
{
    const UserSearchAPI people{*api};
    auto search = people.search(std::move(query), std::move(ctx));
    co_return co_await std::move(search);
}

// Title and member ids are taken by value, so they stay alive in the coroutine's frame while the
// request runs.
QCoro::Task<JSONValue> createOver(ChatsAPI* chats, bool group, QString title, QStringList memberIds, TaskContext ctx)
{
    auto request = group ? chats->list.createGroup(title, memberIds, ctx)
                         : chats->list.createPrivate(title, memberIds, ctx);
    co_return co_await std::move(request);
}

} // namespace

NewChatStore::NewChatStore(bool isGroup, Functions functions, QObject* parent)
    : NewChatPort(parent), m_isGroup(isGroup), m_functions(std::move(functions)), m_session(m_functions.creationSession084)
{
}

// The session is read once, here: a store made under one sign-in stays bound to it and does not
// move on to the next. The lambdas hold plain pointers, so client and chats must outlive the store
// and its running requests.
NewChatStore::NewChatStore(bool isGroup, APIClient& api, ChatsAPI& chats, QObject* parent)
    : NewChatStore(isGroup,
                   Functions{[client = &api](QString query, TaskContext ctx) {
                                 return searchOver(client, std::move(query), std::move(ctx));
                             },
                             [list = &chats](bool group, QString title, QStringList memberIds, TaskContext ctx) {
                                 return createOver(list, group, std::move(title), std::move(memberIds), std::move(ctx));
                             },
                             api.requestSession(),
                             [client = &api](const APIRequestSession& session) { return client->isCurrent(session); }},
                   parent)
{
    // openDirectChat() and openSelfChat() need these pointers and throw CancellationError without
    // them.
    m_api = &api;
    m_chats = &chats;
}

NewChatStore::~NewChatStore()
{
    // Cancels just the search. A creation already sent goes on, and its coroutine notices through
    // a QPointer that the store has gone.
    m_searchCancel.cancel();
}

QString NewChatStore::screenTitle() const
{
    return m_isGroup ? QStringLiteral("Новая группа") : QStringLiteral("Новый чат");
}

QString NewChatStore::titleLabel() const
{
    return m_isGroup ? QStringLiteral("Название группы") : QStringLiteral("Название (необязательно)");
}

// Whether work begun under the session may still take effect. The given session, or else the
// store's own, must equal the store's when it has one, and must pass the current check. With no
// session on either side there is nothing to compare and the answer is true, unless the context is
// cancelled. A session without a check function counts as ended.
bool NewChatStore::isCreationCurrent084(const std::optional<APIRequestSession>& session, const TaskContext& ctx) const
{
    const std::optional<APIRequestSession> checked = session ? session : m_session;
    if (ctx.isCancelled())
        return false;
    if (!checked)
        return !m_session;
    if (m_session && !(*checked == *m_session))
        return false;
    return m_functions.creationCurrent084 && m_functions.creationCurrent084(*checked);
}

void NewChatStore::refreshCreationList084(ChatListStore& list) const
{
    if (!isCreationCurrent084())
        return;
    if (m_session)
        list.refreshSoon(*m_session);
    else
        list.refreshSoon();
}

APIRequestSession NewChatStore::currentSession() const
{
    // With a client this is the session at the moment of the call, which may differ from the one
    // stored at construction.
    return m_api ? m_api->requestSession() : m_session.value_or(APIRequestSession{});
}

// Unlike isCreationCurrent084(), this does not compare the session with the store's own.
bool NewChatStore::isCurrent(const APIRequestSession& session) const
{
    return m_functions.creationCurrent084 && m_functions.creationCurrent084(session);
}

// A QCoro task starts running when called, so the store's members are read before the first wait
// and the task no longer needs the store afterwards. The exception is kept in the task and reaches
// whoever awaits it.
QCoro::Task<ChatRoute> NewChatStore::openDirectChat(QString userId, QString title, APIRequestSession session) const
{
    if (!m_api || !m_chats)
        throw CancellationError();
    const DirectChatRequest request{*m_api, *m_chats};
    auto opening = request.open(std::move(userId), std::move(title), session);
    co_return co_await std::move(opening);
}

QCoro::Task<ChatRoute> NewChatStore::openSelfChat(APIRequestSession session) const
{
    if (!m_api)
        throw CancellationError();
    const ChatMembershipAPI093 membership{*m_api};
    auto asking = membership.selfChat(session);
    co_return (co_await std::move(asking)).route;
}

void NewChatStore::setTitle(const QString& title)
{
    // An unchanged title is not announced, so a field that writes back what it was just told does
    // not set off a loop.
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
    const QString query = trimmed(text);
    // Counted up before the length check, so that shortening the query to one character also
    // outdates a search still under way.
    ++m_request;
    m_searchCancel.cancel();
    // The cancelled token stays with the old search; the next one needs its own or it would start
    // out cancelled.
    m_searchCancel = CancelToken();
    if (query.size() < 2) {
        if (!m_results.empty())
            setResults({});
        setSearching(false);
        return;
    }
    // Set before the search starts: the coroutine runs at once up to its first wait and may even
    // finish there, and its setSearching(false) must come last. Earlier results stay in place
    // until the new ones arrive.
    setSearching(true);
    runSearch(m_request, query, m_searchCancel);
}

QCoro::Task<void> NewChatStore::runSearch(quint64 request, QString text, CancelToken cancel)
{
    // The store may be destroyed during the wait, so self has to be tested before any member is
    // read again.
    QPointer<NewChatStore> self(this);
    const std::optional<APIRequestSession> session = m_session;
    std::vector<UserSearchResult> found;
    bool failed = !m_functions.searchUsers;
    if (!failed) {
        try {
            auto search = m_functions.searchUsers(text, TaskContext(session, cancel));
            found = co_await std::move(search);
        } catch (...) {
            failed = true;
        }
    }
    // The answer of an older request, or of a store that is gone, changes nothing.
    if (!self || request != m_request)
        co_return;
    // Nor does one that comes after the store's sign-in ended.
    if (!failed && isCreationCurrent084()) {
        // Keeps the people toggle() would accept, so a listed person can also be chosen.
        std::vector<UserSearchResult> kept;
        for (UserSearchResult& person : found)
            if (person.isWritable())
                kept.push_back(std::move(person));
        setResults(std::move(kept));
    }
    // A failed search ends here as well, leaving the earlier results as they were.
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

// Unlike toggle(), calling this again for the same person leaves them chosen.
void NewChatStore::preselect(const UserSearchResult& person)
{
    if (!person.isWritable() || isSelected(person.id))
        return;
    m_selected.push_back(person);
    Q_EMIT selectedChanged();
}

void NewChatStore::remove(const QString& id)
{
    const auto before = m_selected.size();
    std::erase_if(m_selected, [&](const UserSearchResult& p) { return p.id == id; });
    if (m_selected.size() != before)
        Q_EMIT selectedChanged();
}

// The typed title wins unless it is blank; otherwise the names are joined, so Anna and Boris give
// "Anna, Boris". A person with no usable name is left out, so the result can be empty.
QString NewChatStore::creationTitle() const
{
    const QString own = trimmed(m_title);
    if (!own.isEmpty())
        return own;
    // Each chosen person by first name; one without a first name by full name or
    // login, so that no part of the generated title is blank.
    QStringList names;
    for (const UserSearchResult& person : m_selected) {
        QString name = trimmed(person.firstName.value_or(QString()));
        if (name.isEmpty())
            name = person.fullName();
        if (name.isEmpty())
            name = trimmed(person.login.value_or(QString()));
        if (!name.isEmpty())
            names.append(name);
    }
    return names.join(QStringLiteral(", "));
}

QCoro::Task<std::optional<NewChatStore::CreateResult>> NewChatStore::create(
    std::optional<APIRequestSession> expectedSession, TaskContext ctx)
{
    // The caller's session comes first, then the context's, then the store's own.
    const std::optional<APIRequestSession> session = expectedSession ? expectedSession
                                                     : ctx.session          ? ctx.session
                                                                            : m_session;
    // Checked before the selection, so an ended sign-in or a creation already running gives no
    // result at all, not even NeedsMembers.
    if (!isCreationCurrent084(session, ctx) || m_creating)
        co_return std::nullopt;
    if (m_selected.empty())
        co_return CreateResult{CreateResult::NeedsMembers{}};

    // Title, ids and kind are fixed before the wait: later edits do not reach the request, and the
    // route made from the answer carries the title that was sent.
    const QString title = creationTitle();
    QStringList memberIds;
    for (const UserSearchResult& person : m_selected)
        memberIds.append(person.id);
    const bool group = m_isGroup;
    QPointer<NewChatStore> self(this);
    setCreating(true);

    JSONValue answer;
    std::exception_ptr error;
    try {
        if (!m_functions.createChat)
            throw CancellationError();
        auto request = m_functions.createChat(group, title, memberIds, session ? ctx.binding(*session) : ctx);
        answer = co_await std::move(request);
    } catch (...) {
        error = std::current_exception();
    }
    // An answer that comes after the sign-in ended gives nothing, and the store stays
    // spent: it makes at most one chat.
    if (!self || !isCreationCurrent084(session, ctx))
        co_return std::nullopt;
    if (!error) {
        // Success leaves m_creating set, so a further create() returns nothing.
        if (const auto id = answer[u"id"].nonEmptyString())
            co_return CreateResult{CreateResult::Created{
                ChatRoute::make(*id, title, std::nullopt, group ? QStringLiteral("group") : QStringLiteral("private"))}};
        // An answer without a usable id is turned into an error, to take the same way out as a
        // failed request.
        error = std::make_exception_ptr(APIError::http(500, answer));
    }
    // Only a failure the user gets to see frees the store for another try; title and selection are
    // still there.
    setCreating(false);
    co_return CreateResult{CreateResult::Failed{ChatsErrorText::text(error)}};
}

namespace {

const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");

// When create() gives no result the callback is not called, so the caller must not count on an
// answer.
QCoro::Task<void> answerCreate(QCoro::Task<std::optional<NewChatPort::CreateResult>> creating,
                               NewChatPort::Created answered)
{
    const std::optional<NewChatPort::CreateResult> result = co_await std::move(creating);
    if (result && answered)
        answered(*result);
}

// Kept apart from the store: a chat asked for before the store went still opens, while its
// sign-in lasts.
QCoro::Task<void> answerRoute(QCoro::Task<ChatRoute> asking, APIRequestSession session,
                              std::function<bool(const APIRequestSession&)> isCurrent,
                              NewChatPort::RouteAnswered answered)
{
    std::optional<ChatRoute> route;
    std::exception_ptr error;
    try {
        route = co_await std::move(asking);
    } catch (...) {
        error = std::current_exception();
    }
    NewChatPort::RouteAnswer answer;
    // After the sign-in has ended both fields stay empty, yet the callback is still called, unlike
    // in answerCreate().
    if (isCurrent && isCurrent(session)) {
        answer.route = std::move(route);
        if (error) {
            // Rethrown to sort it by type: an APIError brings its own text for the user, anything
            // else is shown as a network failure.
            try {
                std::rethrow_exception(error);
            } catch (const APIError& e) {
                answer.failure = e.userMessage();
            } catch (...) {
                answer.failure = networkText;
            }
        }
    }
    if (answered)
        answered(answer);
}

} // namespace

void NewChatStore::requestCreate(Created answered)
{
    answerCreate(create(), std::move(answered));
}

void NewChatStore::requestDirectChat(QString userId, QString title, RouteAnswered answered)
{
    // The same session goes to the request and to the later check, so a change of sign-in in
    // between is noticed.
    const APIRequestSession session = currentSession();
    answerRoute(openDirectChat(std::move(userId), std::move(title), session), session, currentCheck(),
                std::move(answered));
}

void NewChatStore::requestSelfChat(RouteAnswered answered)
{
    const APIRequestSession session = currentSession();
    answerRoute(openSelfChat(session), session, currentCheck(), std::move(answered));
}

} // namespace qelt
