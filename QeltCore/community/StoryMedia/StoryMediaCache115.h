#pragma once
// The protected story media already fetched and prepared, kept a few minutes so that the
// viewer shows a story again after one server check instead of a second download: decoded
// pictures and checked video files, within 32 MiB of pictures, 96 MiB of videos and 24
// entries, counting what the loaders show (their leases). Entries of a sign-in that is no
// longer current or of a story that expired go within 0.2 s, each announced, their files
// deleted; a file that a lease still shows is never deleted here: its last holder deletes it.
// It also owns the one line of transfers. Main thread only.

#include "Api/APIRequestSession.h"
#include "Statuses/StatusItem.h"
#include "StoryMedia/StoryMediaQueue114.h"
#include "Values/Date.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qelt {

class StatusesStore;
class StoryVideoFile114;

// One variant of one story's media as fetched under one sign-in.
struct StoryCacheKey115 {
    QString id;
    // The thumbnail's address for the thumbnail (empty without one), else the media's.
    QString path;
    bool thumbnail = false;
    bool photo = false;
    APIRequestSession session;
    std::optional<Date> expiry;

    friend bool operator==(const StoryCacheKey115&, const StoryCacheKey115&) = default;
};

// A decoded picture, or a video file checked as playable; shared, never copied.
using StoryCacheValue115 = std::variant<QImage, std::shared_ptr<StoryVideoFile114>>;

// One stored entry: it resolves only while that very entry is there.
struct StoryCacheTicket115 {
    QUuid id;
    StoryCacheKey115 key;

    friend bool operator==(const StoryCacheTicket115&, const StoryCacheTicket115&) = default;
};

class StoryMediaCache115 final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 imageBudget = 33554432;
    static constexpr qint64 videoBudget = 100663296;
    static constexpr int maxEntries = 24;
    static constexpr double longestTtl = 300;
    static constexpr int maintenanceMs = 200;

    // Whether a session is still the one signed in (the client's check).
    using Current = std::function<bool(const APIRequestSession&)>;
    using Clock = std::function<Date()>;

    // The lifetime is cut to 0...300 s (not a number: 0); the clock is the wall clock
    // unless a test gives one.
    StoryMediaCache115(Current current, double ttlSeconds, Clock clock = {}, QObject* parent = nullptr);
    ~StoryMediaCache115() override;

    double ttl() const { return m_ttl; }
    StoryMediaQueue114& transfers() { return m_transfers; }

    // The store's rings follow what the cache drops and the originals it saw shown.
    void bind(StatusesStore* statuses);

    // Skipped silently for a stale session, an expired story, no lifetime or a video never
    // checked as playable.
    void store(const StoryCacheValue115& value, const StoryCacheKey115& key);
    // The entry of an equal key, made the most recently used.
    std::optional<StoryCacheTicket115> ticket(const StoryCacheKey115& key);
    // The value of that very entry; recency unchanged.
    std::optional<StoryCacheValue115> value(const StoryCacheTicket115& ticket);

    // What one loader shows, counted against the byte budgets; false (the previous lease
    // kept) when it cannot fit even with every entry evicted.
    bool lease(const StoryCacheValue115& value, const void* owner);
    void releaseLease(const void* owner);
    bool holds(const StoryVideoFile114& file) const;
    // Picture bytes and video bytes of the entries and leases, each object once.
    std::pair<qint64, qint64> footprint() const;

    // Every entry of the key's story under its session goes; the key is announced.
    void invalidate(const StoryCacheKey115& key);
    // Everything goes; one announcement without key.
    void removeAll();
    // The story's full media was shown under the session.
    void acceptOriginal115(const StatusItem& item, const APIRequestSession& session);

    int count() const { return int(m_entries.size()); }
    int leaseCount() const { return int(m_leases.size()); }
    bool isMaintaining() const { return m_maintenance.isActive(); }

Q_SIGNALS:
    // A key: that story's media under its session became invalid; none: everything did.
    void invalidated(const std::optional<qelt::StoryCacheKey115>& key);
    void acceptedOriginal115(const qelt::StatusItem& item, const qelt::APIRequestSession& session);

private:
    struct Entry {
        StoryCacheTicket115 ticket;
        StoryCacheValue115 value;
        Date deadline;
        quint64 touch = 0;
    };
    struct Lease {
        const void* owner = nullptr;
        StoryCacheValue115 value;
    };

    Date now() const;
    bool expired(const std::optional<Date>& expiry) const;
    void prune();
    void trim();
    bool withinBudget() const;
    void scheduleMaintenance();
    void maintain();
    // Deletes the files of dropped entries, except those a lease still shows.
    void deleteFiles(const std::vector<Entry>& dropped);

    Current m_current;
    double m_ttl = 0;
    Clock m_clock;
    std::vector<Entry> m_entries;
    std::vector<Lease> m_leases;
    quint64 m_sequence = 0;
    QTimer m_maintenance;
    StoryMediaQueue114 m_transfers;
    std::vector<QMetaObject::Connection> m_avatarBag;
};

} // namespace qelt
