/*
 * Keeps decoded pictures and video files as entries stamped from one rising counter, so that
 * eviction can find the least recently used. A caller stores a value, later asks for a ticket by
 * key, then for the value by that ticket; both lookups prune first and check session and expiry
 * again. Leases count in the same byte totals, but eviction removes entries alone. Entries lost to
 * a stale session, an expired story or an invalidation are announced before their files are
 * removed; a lapsed lifetime or an eviction is silent.
 */
#include "StoryMedia/StoryMediaCache115.h"

#include "StatusesStore/StatusesStore.h"
#include "StoryMedia/StoryVideoFile114.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace qelt {

namespace {

// Null for a picture and also for a variant holding an empty video pointer; a caller that must
// tell the two apart tests the variant's type itself.
const StoryVideoFile114* fileOf(const StoryCacheValue115& value)
{
    const auto* file = std::get_if<std::shared_ptr<StoryVideoFile114>>(&value);
    return file ? file->get() : nullptr;
}

} // namespace

// NaN is tested apart because std::clamp would let it through. The timer is only set up here; the
// first stored entry starts it.
StoryMediaCache115::StoryMediaCache115(Current current, double ttlSeconds, Clock clock, QObject* parent)
    : QObject(parent), m_current(std::move(current)),
      m_ttl(std::isnan(ttlSeconds) ? 0 : std::clamp(ttlSeconds, 0.0, longestTtl)), m_clock(std::move(clock))
{
    m_maintenance.setInterval(maintenanceMs);
    connect(&m_maintenance, &QTimer::timeout, this, &StoryMediaCache115::maintain);
}

StoryMediaCache115::~StoryMediaCache115()
{
    m_maintenance.stop();
    for (const QMetaObject::Connection& connection : m_avatarBag)
        disconnect(connection);
}

Date StoryMediaCache115::now() const
{
    return m_clock ? m_clock() : Date::now();
}

// An expiry equal to the present moment counts as passed; without an expiry the answer is always
// no.
bool StoryMediaCache115::expired(const std::optional<Date>& expiry) const
{
    return expiry && !(*expiry > now());
}

// Binding again replaces the earlier ties, so a store is not told twice; null only unties.
void StoryMediaCache115::bind(StatusesStore* statuses)
{
    for (const QMetaObject::Connection& connection : std::exchange(m_avatarBag, {}))
        disconnect(connection);
    if (!statuses)
        return;
    QPointer<StatusesStore> held(statuses);
    m_avatarBag.push_back(connect(this, &StoryMediaCache115::invalidated, statuses,
                                  [held](const std::optional<StoryCacheKey115>& key) {
                                      if (!held)
                                          return;
                                      if (key)
                                          held->invalidateAvatarStory115(key->id, key->session);
                                      else
                                          held->resetAvatarStories115();
                                  }));
    m_avatarBag.push_back(connect(this, &StoryMediaCache115::acceptedOriginal115, statuses,
                                  [held](const StatusItem& item, const APIRequestSession& session) {
                                      if (held)
                                          held->confirmAvatarMedia115(item, session);
                                  }));
}

void StoryMediaCache115::store(const StoryCacheValue115& value, const StoryCacheKey115& key)
{
    if (!m_current || !m_current(key.session))
        return;
    if (expired(key.expiry))
        return;
    if (!(m_ttl > 0))
        return;
    if (const StoryVideoFile114* file = fileOf(value); file && !file->validatedAsset115())
        return;
    // The check above lets an empty video pointer by, since fileOf gives null for it; it is turned
    // away here.
    if (std::holds_alternative<std::shared_ptr<StoryVideoFile114>>(value) && !fileOf(value))
        return;
    // An equal key is replaced, and the new entry gets a fresh id, so tickets for the old one stop
    // resolving.
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.ticket.key == key; });
    ++m_sequence;
    const Date stored = now();
    const qint64 life = qint64(m_ttl * 1e6);
    // Saturates instead of overflowing: a 300 s lifetime is 300,000,000 microseconds, and a clock
    // closer than that to the largest qint64 gives the largest value as deadline.
    Date deadline = Date::fromMicroseconds(stored.microsecondsSinceEpoch > std::numeric_limits<qint64>::max() - life
                                               ? std::numeric_limits<qint64>::max()
                                               : stored.microsecondsSinceEpoch + life);
    // A story with 40 s left gets 40 s even under a 300 s lifetime. prune() relies on the deadline
    // never lying past the story's expiry.
    if (key.expiry && *key.expiry < deadline)
        deadline = *key.expiry;
    m_entries.push_back({StoryCacheTicket115{QUuid::createUuid(), key}, value, deadline, m_sequence});
    // The new entry has the highest touch and so goes last, but it goes too when the leases leave
    // no room for it.
    trim();
    scheduleMaintenance();
}

std::optional<StoryCacheTicket115> StoryMediaCache115::ticket(const StoryCacheKey115& key)
{
    prune();
    if (!m_current || !m_current(key.session) || expired(key.expiry))
        return std::nullopt;
    for (Entry& entry : m_entries)
        if (entry.ticket.key == key) {
            entry.touch = ++m_sequence;
            return entry.ticket;
        }
    return std::nullopt;
}

// Both the id and the key must match, so a ticket taken before its entry was replaced gives
// nothing.
std::optional<StoryCacheValue115> StoryMediaCache115::value(const StoryCacheTicket115& ticket)
{
    prune();
    if (!m_current || !m_current(ticket.key.session) || expired(ticket.key.expiry))
        return std::nullopt;
    for (const Entry& entry : m_entries)
        if (entry.ticket == ticket)
            return entry.value;
    return std::nullopt;
}

// The new value takes the owner's place before the budget is measured, so an owner's old and new
// media are not both counted as its lease. On refusal the old lease returns, but the entries
// evicted while trying stay gone.
bool StoryMediaCache115::lease(const StoryCacheValue115& value, const void* owner)
{
    auto mine = std::find_if(m_leases.begin(), m_leases.end(), [&](const Lease& l) { return l.owner == owner; });
    std::optional<StoryCacheValue115> previous;
    if (mine != m_leases.end()) {
        previous = mine->value;
        mine->value = value;
    } else {
        m_leases.push_back({owner, value});
    }
    trim();
    if (withinBudget())
        return true;
    // Looked up again because push_back may have moved the vector, and a first lease left the
    // iterator at the old end.
    mine = std::find_if(m_leases.begin(), m_leases.end(), [&](const Lease& l) { return l.owner == owner; });
    if (previous)
        mine->value = *previous;
    else
        m_leases.erase(mine);
    return false;
}

void StoryMediaCache115::releaseLease(const void* owner)
{
    std::erase_if(m_leases, [&](const Lease& lease) { return lease.owner == owner; });
}

bool StoryMediaCache115::holds(const StoryVideoFile114& file) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return fileOf(e.value) == &file; })
        || std::any_of(m_leases.begin(), m_leases.end(), [&](const Lease& l) { return fileOf(l.value) == &file; });
}

std::pair<qint64, qint64> StoryMediaCache115::footprint() const
{
    std::set<qint64> images;
    std::set<const StoryVideoFile114*> videos;
    qint64 imageBytes = 0;
    qint64 videoBytes = 0;
    // Copies of a QImage share a cacheKey until one is changed, and videos are told apart by
    // address. A 10 MiB picture both stored and leased therefore counts 10 MiB, not 20.
    const auto count = [&](const StoryCacheValue115& value) {
        if (const auto* image = std::get_if<QImage>(&value)) {
            if (!image->isNull() && images.insert(image->cacheKey()).second)
                imageBytes += image->sizeInBytes();
        } else if (const StoryVideoFile114* file = fileOf(value)) {
            if (videos.insert(file).second)
                videoBytes += file->byteCount();
        }
    };
    for (const Entry& entry : m_entries)
        count(entry.value);
    for (const Lease& lease : m_leases)
        count(lease.value);
    return {imageBytes, videoBytes};
}

bool StoryMediaCache115::withinBudget() const
{
    const auto [images, videos] = footprint();
    return images <= imageBudget && videos <= videoBudget && int(m_entries.size()) <= maxEntries;
}

// Recency alone decides, whichever limit is exceeded, so pictures may go to make room for a video.
// The loop also ends when no entry is left, as leases alone can exceed the budget.
void StoryMediaCache115::trim()
{
    while (!m_entries.empty() && !withinBudget()) {
        // The least recently used goes; the earlier of equals.
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                             [](const Entry& a, const Entry& b) { return a.touch < b.touch; });
        m_entries.erase(oldest);
    }
}

void StoryMediaCache115::prune()
{
    if (m_entries.empty())
        return;
    const Date at = now();
    std::vector<Entry> dropped;
    std::vector<Entry> kept;
    for (Entry& entry : m_entries) {
        const bool stale = !m_current || !m_current(entry.ticket.key.session);
        const bool storyGone = entry.ticket.key.expiry && !(*entry.ticket.key.expiry > at);
        if (stale || storyGone)
            dropped.push_back(entry);
        // An expired story needs no test of its own here, as its deadline has passed too. An entry
        // whose lifetime alone ran out leaves without announcement, so what is on show stays.
        if (stale || !(entry.deadline > at))
            continue;
        kept.push_back(std::move(entry));
    }
    // The list is settled before the signals go out, so a receiver that calls back finds the
    // dropped entries gone. Files come last, after receivers had the chance to release their
    // leases.
    m_entries = std::move(kept);
    for (const Entry& entry : dropped)
        Q_EMIT invalidated(entry.ticket.key);
    deleteFiles(dropped);
}

// Path and variant are not compared, so thumbnail and full media go together. The key is announced
// even when nothing was stored for it, which still reaches loaders showing that story.
void StoryMediaCache115::invalidate(const StoryCacheKey115& key)
{
    std::vector<Entry> dropped;
    std::erase_if(m_entries, [&](const Entry& entry) {
        const bool same = entry.ticket.key.id == key.id && entry.ticket.key.session == key.session;
        if (same)
            dropped.push_back(entry);
        return same;
    });
    Q_EMIT invalidated(key);
    deleteFiles(dropped);
}

void StoryMediaCache115::removeAll()
{
    std::vector<Entry> dropped = std::exchange(m_entries, {});
    m_maintenance.stop();
    Q_EMIT invalidated(std::nullopt);
    deleteFiles(dropped);
}

void StoryMediaCache115::deleteFiles(const std::vector<Entry>& dropped)
{
    for (const Entry& entry : dropped) {
        const auto* file = std::get_if<std::shared_ptr<StoryVideoFile114>>(&entry.value);
        // A file that a loader still shows goes when its last holder lets it go.
        if (file && *file && !holds(**file))
            (*file)->remove();
    }
}

void StoryMediaCache115::acceptOriginal115(const StatusItem& item, const APIRequestSession& session)
{
    if (!m_current || !m_current(session) || expired(item.expiresAt114))
        return;
    Q_EMIT acceptedOriginal115(item, session);
}

void StoryMediaCache115::scheduleMaintenance()
{
    // Starting a running QTimer begins its interval anew, so frequent stores would keep putting
    // the pruning off.
    if (!m_maintenance.isActive())
        m_maintenance.start();
}

void StoryMediaCache115::maintain()
{
    prune();
    if (m_entries.empty())
        m_maintenance.stop();
}

} // namespace qelt
