/*
 * Searches people for a typed query and keeps the picked ones until they are added, calling out
 * only through the two functions given at construction. Each edit takes a new number from
 * m_requestId, and runSearch() publishes only while its number is still the latest. Picks are kept
 * apart from the results, so they survive a new search. add() starts confirm() and leaves a free
 * coroutine to announce the outcome, and after a wait the weak pointer is tested before the store
 * is touched.
 */
#include "ChatInfoStore/AddMembersStore.h"

#include "ChatListSync/ChatsErrorText.h"
#include "Chats/SystemAccount066.h"

#include <QtCore/QPointer>
#include <QtCore/QTextBoundaryFinder>

#include <cmath>

namespace qelt {

namespace {

// Applied to the search answers and again in toggle(), so a person handed in from elsewhere is
// held to the same rule.
bool offerable(const UserSearchResult& person)
{
    return !person.readOnly && person.id != SystemAccount066::peerID;
}

// One character as a person sees it: an emoji or a letter with its accent is one.
bool isOneCharacter(const QString& text)
{
    if (text.isEmpty())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The first boundary is the end of the text only for a single grapheme: "e" with a combining
    // accent has size 2 and boundary 2, while "ab" has size 2 and boundary 1.
    return finder.toNextBoundary() == text.size();
}

} // namespace

AddMembersStore::AddMembersStore(QSet<QString> exclude, Search search, Add add, QObject* parent)
    : AddMembersPort(parent)
    , m_exclude(std::move(exclude))
    , m_search(std::move(search))
    , m_add(std::move(add))
{
    m_pending.setSingleShot(true);
    // The number is read when the timer fires. It still belongs to m_pendingQuery, because a later
    // edit would have stopped the timer.
    connect(&m_pending, &QTimer::timeout, this, [this] { runSearch(m_pendingQuery, m_requestId); });
}

// The pending timer goes with the store; a search already asked ends at its next check.
AddMembersStore::~AddMembersStore() = default;

void AddMembersStore::queryChanged(const QString& query, bool immediately)
{
    const QString trimmed = query.trimmed();
    // Taken before any branch, so even an edit that searches nothing outdates the answer still on
    // its way.
    const quint64 generation = ++m_requestId;
    m_pending.stop();
    // One letter drops the search under way, which would otherwise keep the busy bar on
    // with nothing left to end it; what was found stays shown. Without a search
    // function there is nothing to wait for either.
    if (isOneCharacter(trimmed) || !m_search) {
        setSearching(false);
        return;
    }
    // Busy from the edit on, through the delay as well as the request.
    setSearching(true);
    setError(std::nullopt);
    if (immediately || m_delay <= 0) {
        runSearch(trimmed, generation);
        return;
    }
    m_pendingQuery = trimmed;
    // The default 0.3 s becomes 300 ms.
    m_pending.start(int(std::lround(m_delay * 1000)));
}

QCoro::Task<void> AddMembersStore::runSearch(QString query, quint64 generation)
{
    if (generation != m_requestId || !m_search)
        co_return;
    QPointer<AddMembersStore> self(this);
    // Copied: the search runs on even when the store goes meanwhile.
    const Search search = m_search;
    std::vector<UserSearchResult> answer;
    std::exception_ptr failure;
    try {
        auto searching = search(std::move(query));
        answer = co_await std::move(searching);
    } catch (...) {
        failure = std::current_exception();
    }
    // The pointer comes first: m_requestId may not be read once the store is gone. An outdated
    // search leaves the busy state to the newer one.
    if (!self || generation != m_requestId)
        co_return;
    // A failure keeps the people already shown and sets only the error.
    if (failure) {
        setError(ChatsErrorText::text(failure));
    } else {
        std::vector<UserSearchResult> shown;
        for (UserSearchResult& person : answer)
            if (offerable(person) && !m_exclude.contains(person.id))
                shown.push_back(std::move(person));
        if (shown != m_results) {
            m_results = std::move(shown);
            Q_EMIT resultsChanged();
        }
    }
    setSearching(false);
}

bool AddMembersStore::isPicked(const QString& id) const
{
    return std::any_of(m_picked.begin(), m_picked.end(), [&](const UserSearchResult& p) { return p.id == id; });
}

void AddMembersStore::toggle(const UserSearchResult& person)
{
    if (!offerable(person))
        return;
    // Matched by id alone, so a copy of the person with other details still unpicks.
    if (isPicked(person.id))
        std::erase_if(m_picked, [&](const UserSearchResult& p) { return p.id == person.id; });
    else
        m_picked.push_back(person);
    Q_EMIT pickedChanged();
}

QCoro::Task<bool> AddMembersStore::confirm()
{
    if (m_picked.empty() || m_saving || !m_add)
        co_return false;
    QPointer<AddMembersStore> self(this);
    // Set before the first signal and wait, so a second call made meanwhile is turned away above.
    m_saving = true;
    Q_EMIT savingChanged();
    setError(std::nullopt);
    // The ids are collected before the request, so picks changed while it runs do not alter what
    // is added.
    QStringList ids;
    for (const UserSearchResult& person : m_picked)
        ids << person.id;
    const Add add = m_add;
    std::exception_ptr failure;
    try {
        auto adding = add(std::move(ids));
        co_await std::move(adding);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return !failure;
    m_saving = false;
    Q_EMIT savingChanged();
    if (failure) {
        setError(ChatsErrorText::text(failure));
        co_return false;
    }
    co_return true;
}

namespace {

QCoro::Task<void> tellAdded(QPointer<AddMembersStore> store, int count, QCoro::Task<bool> adding)
{
    const bool added = co_await std::move(adding);
    // A failure is error(); the picks stay.
    if (added && store)
        Q_EMIT store->added(count);
}

} // namespace

void AddMembersStore::add()
{
    if (m_picked.empty() || m_saving)
        return;
    QPointer<AddMembersStore> self(this);
    // confirm() runs up to its first wait inside the call and emits signals there, so the pointer
    // and the count are taken beforehand.
    const int count = int(m_picked.size());
    auto adding = confirm();
    tellAdded(self, count, std::move(adding));
}

QString AddMembersStore::confirmTitle() const
{
    return QStringLiteral("Добавить (%1)").arg(m_picked.size());
}

void AddMembersStore::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    Q_EMIT searchingChanged();
}

void AddMembersStore::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

} // namespace qelt
