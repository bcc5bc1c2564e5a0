#pragma once
// The video link cards of one owner (the signed-in user), in memory and in one snapshot
// file per owner: every request for a video shares one fetch, each fetch ends after a
// time limit, a failed fetch is not repeated for five minutes, at most 32 cards and
// 2 MiB are kept, and every card is checked again whenever it is handed out, kept or
// read back. Nothing throws: every failure reads as no card. Main thread; the file is
// read and written on the given worker.

#include "VideoLinks/YouTubeCard113.h"
#include "VideoLinks/YouTubeLink113.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class SerialQueue;
class YouTubeCardWaiters113;

class YouTubeCardCache113 : public QObject {
    Q_OBJECT
public:
    static constexpr double ttl = YouTubeCard113::lifetimeSeconds;
    static constexpr double negativeBackoff = 300;
    static constexpr int maxEntries = 32;
    static constexpr qsizetype maxDiskBytes = 2'097'152;
    static constexpr int maxFlights = 4;
    static inline const QString filePrefix = QStringLiteral("clipembed7");

    using Loader = std::function<QCoro::Task<std::optional<YouTubeCard113>>(YouTubeLink113 link, CancelToken cancel)>;

    struct Entry {
        std::optional<YouTubeCard113> card;
        std::optional<Date> negativeAt;
        Date touched;
        JSONValue jsonValue() const;
        static std::optional<Entry> fromJSON(const JSONValue& json);
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The time limit is clamped to 0.01 ... 5 seconds (5 when not finite). Reads nothing yet.
    YouTubeCardCache113(QString owner, QString directory, std::function<Date()> now, double timeoutSeconds,
                        Loader loader, std::shared_ptr<SerialQueue> disk, QObject* parent = nullptr);
    // Ends every fetch still waiting with no card.
    ~YouTubeCardCache113() override;

    const QString& owner() const { return m_owner; }
    QString ownerKey() const;
    QString snapshotPath() const;
    double timeout() const { return m_timeout; }

    // Never starts a fetch.
    QCoro::Task<std::optional<YouTubeCard113>> cached(YouTubeLink113 link);
    QCoro::Task<std::optional<YouTubeCard113>> fetch(YouTubeLink113 link);
    QCoro::Task<void> invalidate(YouTubeLink113 link);
    // Forgets the owner's cards, in memory and on disk.
    void clear();
    // Another owner: the previous owner's fetches end and its file goes.
    void setOwner(const QString& owner);
    // The card already in memory, for painting; none when the file was not read yet.
    std::optional<YouTubeCard113> cardInMemory(const QString& videoID);

    const QHash<QString, Entry>& entries() const { return m_entries; }

Q_SIGNALS:
    // A fetch of the video ended (with or without a card).
    void fetched(const QString& videoID);

private:
    using Waiters = YouTubeCardWaiters113;
    struct Flight {
        quint64 id = 0;
        quint64 epoch = 0;
        std::shared_ptr<Waiters> waiters;
        CancelToken load;
        std::shared_ptr<QObject> timer;
    };

    QCoro::Task<void> loadIfNeeded();
    void finish(const QString& videoID, quint64 id, quint64 epoch, std::optional<YouTubeCard113> card);
    void cancelFlight(const QString& videoID);
    void endFlight(Flight flight, std::optional<YouTubeCard113> card);
    void save();
    void evictOldest();
    bool keeps(const Entry& entry, Date now) const;

    QString m_owner;
    QString m_directory;
    std::function<Date()> m_now;
    double m_timeout = 5;
    Loader m_loader;
    std::shared_ptr<SerialQueue> m_disk;
    quint64 m_epoch = 1;
    quint64 m_nextFlight = 0;
    bool m_loaded = false;
    // A read of the file under way, and the owner generation it reads for.
    std::shared_ptr<Waiters> m_reading;
    QHash<QString, Entry> m_entries;
    QHash<QString, Flight> m_flights;
};

// The owner key: SHA-256 of the owner's UTF-8 bytes in lower-case hexadecimal.
QString sha256Hex(const QByteArray& bytes);

} // namespace qelt
