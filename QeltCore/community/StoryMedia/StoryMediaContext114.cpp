/*
 * Binds the transport and the client's session into a set of operations, and decides which loaders
 * may run. Showing the viewer resumes its active loaders and starts a timer that compares the
 * signed-in session with the remembered owner; hiding it revokes them all. A changed owner leads
 * to reset(), which empties the cache, and the cache's signal comes back through
 * handleInvalidation() to revoke the loaders. Loaders enroll to be reached by these steps, and
 * take one of a limited number of places through admit() until release() or a reset.
 */
#include "StoryMedia/StoryMediaContext114.h"

#include "Api/APIClient.h"
#include "Statuses/StoryMediaLoader114.h"
#include "StoryMedia/ProtectedStoryLoader114.h"

#include <algorithm>

namespace qelt {

namespace {

// The transport travels in the frame: a copy of the ports may go while the request runs.
QCoro::Task<void> validateOver(StoryMediaTransport114 transport, QString path, QString storyID,
                               StoryMediaPorts114::Variant variant, APIRequestSession expectedSession,
                               StoryMediaPorts114::Admission admission, TaskContext ctx)
{
    auto validating = transport.validate(std::move(path), std::move(storyID), variant, std::move(expectedSession),
                                         std::move(admission), std::move(ctx));
    co_await std::move(validating);
}

// Holds its own transport for the same reason as validateOver, and hands back the fetched bytes.
QCoro::Task<QByteArray> fetchOver(StoryMediaTransport114 transport, QString path, QString storyID,
                                  StoryMediaPorts114::Variant variant, APIRequestSession expectedSession,
                                  StoryMediaPorts114::Admission admission, TaskContext ctx)
{
    auto fetching = transport.fetch(std::move(path), std::move(storyID), variant, std::move(expectedSession),
                                    std::move(admission), std::move(ctx));
    co_return co_await std::move(fetching);
}

} // namespace

StoryMediaPorts114 StoryMediaPorts114::over(APIClient& api, StoryMediaTransport114 transport)
{
    StoryMediaPorts114 ports;
    // A plain lambda that passes its captured transport on by value: were it a coroutine itself,
    // the capture would live in the closure and could be gone after a suspension.
    ports.validate = [transport](QString path, QString storyID, Variant variant, APIRequestSession expectedSession,
                                 Admission admission, TaskContext ctx) {
        return validateOver(transport, std::move(path), std::move(storyID), variant, std::move(expectedSession),
                            std::move(admission), std::move(ctx));
    };
    // The client is held by plain pointer here and in `current`, so it must outlive these ports
    // and their copies. A session without a user, or with an empty one, counts as nobody signed
    // in.
    ports.capture = [client = &api]() -> std::optional<APIRequestSession> {
        const APIRequestSession session = client->requestSession();
        if (!session.scope.user || session.scope.user->isEmpty())
            return std::nullopt;
        return session;
    };
    ports.current = [client = &api](const APIRequestSession& session) { return client->isCurrent(session); };
    ports.fetch = [transport](QString path, QString storyID, Variant variant, APIRequestSession expectedSession,
                              Admission admission, TaskContext ctx) {
        return fetchOver(transport, std::move(path), std::move(storyID), variant, std::move(expectedSession),
                         std::move(admission), std::move(ctx));
    };
    return ports;
}

StoryMediaContext114::StoryMediaContext114(APIClient& api, QObject* parent)
    : StoryMediaContext114(api, StoryMediaTransport114::ephemeral(), parent)
{
}

StoryMediaContext114::StoryMediaContext114(APIClient& api, StoryMediaTransport114::Configuration configuration,
                                           QObject* parent)
    : StoryMediaContext114(StoryMediaPorts114::over(api, StoryMediaTransport114(api, std::move(configuration))), parent)
{
}

// m_ports is declared before m_cache and so is ready when the cache copies `current` from it.
// Without that operation no session is current, and the cache keeps nothing.
StoryMediaContext114::StoryMediaContext114(StoryMediaPorts114 ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)),
      m_cache([current = m_ports.current](const APIRequestSession& session) { return current && current(session); },
              cacheTtl)
{
    connect(&m_cache, &StoryMediaCache115::invalidated, this, &StoryMediaContext114::handleInvalidation);
    m_watch.setInterval(ownerWatchMs);
    connect(&m_watch, &QTimer::timeout, this, &StoryMediaContext114::watchOwner);
}

std::unique_ptr<StoryMediaContext114> StoryMediaContext114::make(APIClient& api, const StoryMediaResetSource& changes)
{
    auto context = std::make_unique<StoryMediaContext114>(api);
    if (changes) {
        // The context is the receiver, so the tie ends with it; the guard covers a signal
        // already on its way.
        changes(context.get(), [held = QPointer<StoryMediaContext114>(context.get())] {
            if (held)
                held->reset();
        });
    }
    return context;
}

std::optional<APIRequestSession> StoryMediaContext114::capture() const
{
    return m_ports.capture ? m_ports.capture() : std::nullopt;
}

bool StoryMediaContext114::current(const APIRequestSession& session) const
{
    return m_ports.current && m_ports.current(session);
}

// Hands out a copy, so a loader that enrolls or is destroyed while others are revoked does not
// upset the caller's loop. A copied pointer can still turn null midway, hence the null checks in
// those loops.
std::vector<QPointer<StoryMediaLoader114>> StoryMediaContext114::liveLoaders()
{
    std::erase_if(m_loaders, [](const QPointer<StoryMediaLoader114>& loader) { return loader.isNull(); });
    return m_loaders;
}

void StoryMediaContext114::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    // Set before the loaders are called, so whatever asks isVisible() during resume() or revoke()
    // gets the new answer.
    m_visible = visible;
    m_watch.stop();
    // The session in force now is what the watch compares with while it is shown.
    m_owner = capture();
    for (const QPointer<StoryMediaLoader114>& loader : liveLoaders()) {
        if (!loader)
            continue;
        if (loader->localActive && m_visible)
            loader->resume();
        else
            loader->revoke();
    }
    if (visible)
        m_watch.start();
    Q_EMIT changed();
}

// Signing out counts as a change too, since a session then compares with none. reset() remembers
// the new owner, so the next tick does not reset again.
void StoryMediaContext114::watchOwner()
{
    if (capture() != m_owner)
        reset();
}

void StoryMediaContext114::reset()
{
    m_owner = capture();
    // Gives all places back at once, before the loaders are revoked.
    m_admitted.clear();
    // What another sign-in fetched is never shown again: emptying the cache revokes every
    // loader (its announcement without key).
    m_cache.removeAll();
    Q_EMIT changed();
}

// Kept as a guarded pointer, so a destroyed loader need not sign off; liveLoaders() clears it
// away.
void StoryMediaContext114::enroll(StoryMediaLoader114* loader)
{
    m_loaders.emplace_back(loader);
}

// A loader already admitted keeps its place and the kind it was admitted as. With all 16 places
// taken, a thumbnail-only load is refused, while a full one takes the place of the earliest
// admitted thumbnail-only load and is refused if there is none.
bool StoryMediaContext114::admit(StoryMediaLoader114* loader, bool thumbnailOnly)
{
    std::erase_if(m_admitted, [](const Admitted& entry) { return entry.loader.isNull(); });
    if (std::any_of(m_admitted.begin(), m_admitted.end(), [&](const Admitted& e) { return e.loader == loader; }))
        return true;
    if (int(m_admitted.size()) >= maxAdmitted) {
        const auto giving = thumbnailOnly ? m_admitted.end()
                                          : std::find_if(m_admitted.begin(), m_admitted.end(),
                                                         [](const Admitted& e) { return e.thumbnailOnly; });
        if (giving == m_admitted.end())
            return false;
        // The pointer is copied out and the entry erased before revoke(), which may lead back into
        // release() and change m_admitted; the iterator would not survive that. The count is then
        // 15, and the new load makes it 16 again.
        const QPointer<StoryMediaLoader114> out = giving->loader;
        m_admitted.erase(giving);
        // Its owner still wants it: it starts again when the viewer is shown anew.
        if (out)
            out->revoke();
    }
    m_admitted.push_back({loader, thumbnailOnly});
    return true;
}

// Harmless for a loader that was never admitted or holds no lease, as both removals then match
// nothing of its own.
void StoryMediaContext114::release(StoryMediaLoader114* loader)
{
    std::erase_if(m_admitted, [&](const Admitted& e) { return e.loader.isNull() || e.loader == loader; });
    m_cache.releaseLease(loader);
}

void StoryMediaContext114::handleInvalidation(const std::optional<StoryCacheKey115>& key)
{
    for (const QPointer<StoryMediaLoader114>& loader : liveLoaders()) {
        if (!loader)
            continue;
        if (!key) {
            loader->revoke();
            continue;
        }
        // Only the loaders of that story under that sign-in; they fail until shown again.
        auto* story = qobject_cast<ProtectedStoryLoader114*>(loader.data());
        // The variant is not compared, so the story's thumbnail and full loaders both match. A
        // loader without a session never does, as an empty optional differs from any session.
        if (story && story->item().id == key->id && story->session() == key->session)
            story->invalidated115();
    }
}

} // namespace qelt
