/*
 * Keeps the owner's names in step with the phone book, the server's matches and the disk cache.
 * setUser() loads the remembered maps, refresh() replaces them through publish(), and name() reads
 * them, checking permission and the cache's user on each call. Each asynchronous run carries the
 * owner and generation it began with; startOver() and forgetOwnerNames() raise the generation,
 * which makes such a run stop at its next check. Aliases are tied to a cache scope instead and
 * survive a refresh.
 */
#include "Contacts/ContactNamesStore.h"

#include "Contacts/PhoneBook.h"

#include <QtCore/QMetaObject>

#include <algorithm>
#include <set>

namespace qelt {

ContactNamesStore::ContactNamesStore(std::shared_ptr<PhoneBook> phoneBook, JSONDiskCache& cache, Lookup lookup,
                                     QObject* parent)
    : ContactNamesPort(parent), m_phoneBook(std::move(phoneBook)), m_cache(cache), m_lookup(std::move(lookup))
{
}

bool ContactNamesStore::denied() const
{
    return m_phoneBook->currentAccess() == PhoneBookAccess::denied;
}

// Without an owner this is false even when the argument is empty too, so a run never counts as
// current after a sign-out.
bool ContactNamesStore::stillFor(const std::optional<QString>& owner, qint64 generation) const
{
    return m_generation == generation && m_owner && m_owner == owner;
}

bool ContactNamesStore::bookNamesShown() const
{
    // Also the cache's user: between another sign-in and its binding of this store, the
    // previous account's names must not show.
    return m_owner && !denied() && m_cache.currentUser() == m_owner;
}

std::optional<QString> ContactNamesStore::localName(const std::optional<QString>& userId) const
{
    if (!userId || !bookNamesShown())
        return std::nullopt;
    const auto found = m_names.constFind(*userId);
    if (found == m_names.cend())
        return std::nullopt;
    return *found;
}

QString ContactNamesStore::name(const std::optional<QString>& userId, const QString& fallback) const
{
    // Comes before the owner check, so the system account has its name while nobody is signed in,
    // and no phone-book entry can replace it.
    if (userId == systemUserId)
        return systemName;
    if (!m_owner || !userId)
        return fallback;
    if (bookNamesShown()) {
        const auto found = m_names.constFind(*userId);
        if (found != m_names.cend())
            return *found;
    }
    // Aliases count only in the cache session they were set in: a later sign-in of
    // the same user must not see them.
    const JSONDiskCache::Scope scope = m_cache.scope();
    if (scope.user == m_owner && m_aliasScope == scope) {
        const auto alias = m_aliases.constFind(*userId);
        if (alias != m_aliases.cend())
            return *alias;
    }
    return fallback;
}

void ContactNamesStore::clearAliases()
{
    // The scope goes even when the map is already empty, because an empty alias map can be bound
    // to a scope as well; observers are told only if aliases disappear.
    m_aliasScope.reset();
    if (!m_aliases.isEmpty())
        assignAliases({});
}

bool ContactNamesStore::setAliases080(const Names& aliases, const QString& ownerID)
{
    if (ownerID.isEmpty() || m_owner != ownerID)
        return false;
    const JSONDiskCache::Scope scope = m_cache.scope();
    if (scope.user != ownerID || aliases.size() > maximumAliases)
        return false;
    // The pairs are gathered in a local map first, so one invalid pair rejects the whole set and
    // leaves the present aliases and their scope as they were.
    Names kept;
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it) {
        try {
            // Called only for the exception it throws on an invalid pair; the entry itself is
            // dropped.
            ContactAliasEntry080::fromUserId(it.key(), it.value());
        } catch (const ContactAliasValidation080&) {
            return false;
        }
        // Checked like the others; the system account keeps its own name.
        if (it.key() != systemUserId)
            kept.insert(it.key(), it.value());
    }
    // Set before the aliases are assigned, since observers may call name() from the signal and
    // name() ignores aliases of another scope. It is also renewed when the map is unchanged.
    m_aliasScope = scope;
    if (kept != m_aliases)
        assignAliases(std::move(kept));
    return true;
}

void ContactNamesStore::applyAliasSnapshot080(const std::optional<ContactAliasSnapshot080>& snapshot, bool isEnabled,
                                              const std::optional<ContactAliasSession080>& session,
                                              const std::optional<QString>& authenticatedOwnerID)
{
    bool accepted = false;
    const JSONDiskCache::Scope scope = m_cache.scope();
    // The session, the authenticated owner and the cache scope must all agree; setAliases080()
    // then also compares the store's own owner.
    if (snapshot && isEnabled && session && authenticatedOwnerID == session->ownerID && scope.user == session->ownerID
        && scope.generation == session->ownershipRevision) {
        Names names;
        for (const ContactAliasEntry080& entry : snapshot->entries())
            names.insert(entry.userId(), entry.displayName());
        accepted = setAliases080(names, session->ownerID);
    } else if (!m_owner) {
        clearAliases();
        return;
    } else {
        // An empty alias map bound to the current scope.
        accepted = setAliases080({}, *m_owner);
    }
    // A refused set leaves the old aliases in place, so they have to be dropped here.
    if (!accepted)
        clearAliases();
}

// Keeps the owner and the aliases, unlike startOver(), but also removes the remembered entries.
// The flags are lowered here because a superseded run returns from finishRefresh() without
// touching them; left raised, m_refreshing would block later refreshes.
void ContactNamesStore::forgetOwnerNames()
{
    ++m_generation;
    m_refreshing = false;
    m_refreshAgain = false;
    if (!m_matchedPhones.isEmpty())
        assignMatchedPhones({});
    assignMatches({});
    if (!m_names.isEmpty())
        assignNames({});
    m_cache.remove(namesKey);
    m_cache.remove(matchesKey);
}

void ContactNamesStore::setUser(const std::optional<QString>& userId)
{
    // For the same user the loaded maps stay; only aliases of an earlier cache session and names
    // of a denied book go.
    if (userId == m_owner) {
        if (m_aliasScope && *m_aliasScope != m_cache.scope())
            clearAliases();
        if (denied())
            forgetOwnerNames();
        return;
    }
    // Runs before the new owner is set, so observers called from its signals never see the new
    // owner with the previous one's names.
    startOver();
    m_owner = userId;
    if (!userId || denied() || m_cache.currentUser() != userId)
        return;
    const std::vector<ContactMatch> remembered = cachedMatches();
    assignMatchedPhones(ContactPhone::matchedPhones(remembered), true);
    assignMatches(remembered);
    const std::optional<JSONValue> stored = m_cache.read(namesKey, m_cache.scope());
    if (const JSONObject* object = stored ? stored->object() : nullptr) {
        Names names;
        for (const auto& [id, value] : *object) {
            if (const std::optional<QString> text = value.nonEmptyString())
                names.insert(id, *text);
        }
        // The maps were emptied above, observers told: nothing usable tells them nothing more.
        assignNames(std::move(names));
    }
}

namespace {

// A free coroutine that owns both the task and the callback, so `ended` can run after the store is
// gone. Since run() turns a failed book read or lookup into a result, the callback follows those
// too.
QCoro::Task<void> tellEnded(QCoro::Task<std::optional<std::vector<ContactMatch>>> refreshing,
                            std::function<void()> ended)
{
    co_await std::move(refreshing);
    if (ended)
        ended();
}

} // namespace

void ContactNamesStore::requestRefresh(std::function<void()> ended)
{
    tellEnded(refresh(), std::move(ended));
}

void ContactNamesStore::validatePermission()
{
    if (denied())
        forgetOwnerNames();
}

void ContactNamesStore::startOver()
{
    clearAliases();
    ++m_generation;
    m_refreshing = false;
    m_refreshAgain = false;
    // Always, so that observers hear of the change even when the maps were empty.
    assignMatchedPhones({}, true);
    assignMatches({});
    assignNames({}, true);
}

void ContactNamesStore::reset()
{
    startOver();
    m_owner.reset();
    m_cache.remove(namesKey);
    m_cache.remove(matchesKey);
}

std::vector<ContactMatch> ContactNamesStore::cachedMatches()
{
    return ContactMatch::listFromJSON(m_cache.read(matchesKey, m_cache.scope()));
}

void ContactNamesStore::assignNames(Names names, bool always)
{
    // Equal maps stay silent, so a refresh that finds nothing new causes no redraw; `always`
    // overrides this.
    if (!always && names == m_names)
        return;
    m_names = std::move(names);
    Q_EMIT namesChanged();
    Q_EMIT presentationChanged();
}

void ContactNamesStore::assignAliases(Names aliases)
{
    m_aliases = std::move(aliases);
    Q_EMIT aliasesChanged();
    Q_EMIT presentationChanged();
}

void ContactNamesStore::assignMatchedPhones(Names phones, bool always)
{
    if (!always && phones == m_matchedPhones)
        return;
    m_matchedPhones = std::move(phones);
    Q_EMIT matchedPhonesChanged();
}

void ContactNamesStore::assignMatches(std::vector<ContactMatch> matches)
{
    if (matches == m_matches)
        return;
    m_matches = std::move(matches);
    Q_EMIT matchesChanged();
}

// Updates the maps in memory and remembers the names; the matches are written to the cache by
// run(), as the cached ones published first are stored already. The names are written even when
// the map did not change.
void ContactNamesStore::publish(const Names& names, const std::vector<ContactMatch>& matches, const QString& owner)
{
    assignMatchedPhones(ContactPhone::matchedPhones(matches));
    assignMatches(matches);
    assignNames(names);
    std::vector<JSONObject::Member> members;
    members.reserve(names.size());
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        members.emplace_back(it.key(), JSONValue(it.value()));
    // The cache drops it when its user is no longer the owner.
    m_cache.write(namesKey, JSONValue(JSONObject(std::move(members))), owner, std::nullopt);
}

void ContactNamesStore::finishRefresh(qint64 generation)
{
    // Whatever moved the generation on has cleared both flags already.
    if (generation != m_generation)
        return;
    m_refreshing = false;
    // The flag is taken and cleared in one step: three requests during one run lead to a single
    // further run.
    if (!std::exchange(m_refreshAgain, false))
        return;
    // Queued, so the next run starts from the event loop and not inside the one that is ending;
    // with the store as context, the call is dropped if the store is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

QCoro::Task<std::optional<std::vector<ContactMatch>>> ContactNamesStore::refresh()
{
    return run(QPointer<ContactNamesStore>(this));
}

// Static and given a QPointer because the coroutine can outlast the store: after each co_await,
// `self` must be tested before use. One run goes through the book, the cached matches and the
// server, publishing once before the server is asked and once after.
QCoro::Task<std::optional<std::vector<ContactMatch>>> ContactNamesStore::run(QPointer<ContactNamesStore> self)
{
    using Result = std::optional<std::vector<ContactMatch>>;
    self->validatePermission();
    if (self->denied() || !self->m_owner)
        co_return Result();
    if (self->m_refreshing) {
        self->m_refreshAgain = true;
        co_return Result();
    }
    self->m_refreshing = true;
    const QString owner = *self->m_owner;
    const qint64 generation = self->m_generation;
    // Kept by the frame: the store may go while the book or the server is awaited.
    const std::shared_ptr<PhoneBook> book = self->m_phoneBook;
    const Lookup lookup = self->m_lookup;
    // Tests `self` first, so the other checks never reach a destroyed store.
    const auto current = [&self, &owner, generation] {
        return self && self->stillFor(owner, generation) && !self->denied();
    };

    std::vector<PhoneBookEntry> entries;
    try {
        auto reading = book->entries();
        entries = co_await std::move(reading);
    } catch (...) {
        if (self)
            self->finishRefresh(generation);
        co_return Result();
    }
    // The book may have been denied during the wait without the generation moving. finishRefresh()
    // must then still lower m_refreshing, or later requests would only be noted and never run.
    if (!current()) {
        if (self)
            self->finishRefresh(generation);
        co_return Result();
    }

    const std::vector<ContactMatch> cached = self->cachedMatches();
    // Known matches follow the fresh book before the server is asked.
    self->publish(ContactPhone::names(entries, cached), cached, owner);

    // The set removes numbers that differ only in writing: "8 (900) 000-00-00" and "+7 900 000 00
    // 00" both become "+79000000000".
    std::set<QString> unique;
    for (const PhoneBookEntry& entry : entries) {
        if (const std::optional<QString> key = ContactPhone::key(entry.number))
            unique.insert(QStringLiteral("+") + *key);
    }
    const QStringList numbers(unique.cbegin(), unique.cend());
    // A readable book without usable numbers is a success with no matches: the remembered ones are
    // replaced by an empty array, and the result holds an empty list, not nothing.
    if (numbers.isEmpty()) {
        self->m_cache.write(matchesKey, JSONValue(JSONArray()), owner, std::nullopt);
        self->publish({}, {}, owner);
        self->finishRefresh(generation);
        co_return Result(std::vector<ContactMatch>());
    }

    std::vector<ContactMatch> collected;
    // With 4500 numbers the chunks start at 0, 2000 and 4000, and the last holds 500. They are
    // asked one after another.
    for (qsizetype start = 0; start < numbers.size(); start += lookupChunk) {
        const QStringList chunk = numbers.mid(start, lookupChunk);
        std::vector<ContactMatch> found;
        try {
            auto asking = lookup(chunk);
            found = co_await std::move(asking);
        } catch (...) {
            // What the chunks gave so far is dropped; the cached names stay published.
            if (!self)
                co_return Result();
            const bool same = self->stillFor(owner, generation);
            self->finishRefresh(generation);
            co_return same ? Result(cached) : Result();
        }
        // Checked after the last chunk too, so nothing below is written for a changed owner or a
        // denied book.
        if (!current()) {
            if (self)
                self->finishRefresh(generation);
            co_return Result();
        }
        collected.insert(collected.end(), std::make_move_iterator(found.begin()),
                         std::make_move_iterator(found.end()));
    }

    // Reached only when each chunk was answered, so a failed lookup leaves the remembered matches
    // untouched.
    JSONArray stored;
    stored.reserve(collected.size());
    for (const ContactMatch& match : collected)
        stored.push_back(match.json());
    self->m_cache.write(matchesKey, JSONValue(std::move(stored)), owner, std::nullopt);
    self->publish(ContactPhone::names(entries, collected), collected, owner);
    self->finishRefresh(generation);
    co_return Result(std::move(collected));
}

} // namespace qelt
