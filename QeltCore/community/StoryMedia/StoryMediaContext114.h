#pragma once
// What the protected story loaders of one viewer share: the guarded transport, whether
// story media may be fetched at all (the section shown and the application in front),
// the sign-in that owns what they fetched, watched every 0.2 s while visible, and at most
// sixteen admitted loads, thumbnail-only loads giving way to full ones, and the media
// cache with its line of transfers. A change of owner empties the cache and revokes every
// loader; what the cache drops revokes the loaders that showed it. Main thread only.

#include "Api/APIRequestSession.h"
#include "Stories/StoryMediaTransport114.h"
#include "StoryMedia/StoryMediaCache115.h"
#include "StoryMedia/StoryMediaPorts114.h"
#include "StoryMedia/StoryMediaQueue114.h"
#include "StoryMedia/StoryVideoFile114.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;
class StoryMediaLoader114;

// A source of plain signals: ties the action to each later signal, for as long as the
// receiver lives.
using StoryMediaResetSource = std::function<void(QObject* receiver, std::function<void()> action)>;

class StoryMediaContext114 final : public QObject {
    Q_OBJECT
public:
    static constexpr int maxAdmitted = 16;
    static constexpr int ownerWatchMs = 200;
    static constexpr double cacheTtl = 300;

    // The story media pipeline of one sign-in: the guarded transport over `api`, the
    // operations bound to it, and a shared cache whose entries live cacheTtl seconds.
    // Each signal of `changes` (the sign-in's status or user changing) resets the context
    // while it lives; none: only the owner watch resets it.
    static std::unique_ptr<StoryMediaContext114> make(APIClient& api, const StoryMediaResetSource& changes = {});

    // Over the guarded transport of `api` (ephemeral, or as configured) and its session.
    explicit StoryMediaContext114(APIClient& api, QObject* parent = nullptr);
    StoryMediaContext114(APIClient& api, StoryMediaTransport114::Configuration configuration, QObject* parent);
    // Over the given operations, kept unchanged; the cache asks the same `current`.
    explicit StoryMediaContext114(StoryMediaPorts114 ports, QObject* parent = nullptr);

    const StoryMediaPorts114& ports() const { return m_ports; }
    // What the loaders fetched and prepared, shared by all of them.
    StoryMediaCache115& cache115() { return m_cache; }
    // Every loader's transfers, one at a time: the cache's line.
    StoryMediaQueue114& transfers() { return m_cache.transfers(); }
    // The signed-in session now; none when nobody is signed in.
    std::optional<APIRequestSession> capture() const;
    bool current(const APIRequestSession& session) const;

    // What tells a fetched video playable before it is shown or kept; set by the desktop
    // once (its codecs). Without one no fetched video is shown.
    void setPlayableCheck(StoryVideoFile114::PlayableCheck check) { m_playable = std::move(check); }
    const StoryVideoFile114::PlayableCheck& playableCheck() const { return m_playable; }

    bool isVisible() const { return m_visible; }
    // Loaders meant to load resume when it becomes visible; all are revoked when hidden.
    void setVisible(bool visible);
    // A new owner: the cache is emptied and every loader is revoked.
    void reset();

    // Called by the loaders.
    void enroll(StoryMediaLoader114* loader);
    // Whether a load may start; a full load may push out a thumbnail-only one.
    bool admit(StoryMediaLoader114* loader, bool thumbnailOnly);
    // Forgets the loader's admission and its lease in the cache.
    void release(StoryMediaLoader114* loader);
    int admittedCount() const { return int(m_admitted.size()); }

Q_SIGNALS:
    void changed();

private:
    struct Admitted {
        QPointer<StoryMediaLoader114> loader;
        bool thumbnailOnly = false;
    };
    std::vector<QPointer<StoryMediaLoader114>> liveLoaders();
    void watchOwner();
    void handleInvalidation(const std::optional<StoryCacheKey115>& key);

    const StoryMediaPorts114 m_ports;
    StoryMediaCache115 m_cache;
    StoryVideoFile114::PlayableCheck m_playable;
    bool m_visible = false;
    std::optional<APIRequestSession> m_owner;
    std::vector<QPointer<StoryMediaLoader114>> m_loaders;
    std::vector<Admitted> m_admitted;
    QTimer m_watch;
};

} // namespace qelt
