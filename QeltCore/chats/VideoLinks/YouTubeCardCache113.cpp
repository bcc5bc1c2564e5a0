/*
 * Serves cards by video id from a hash that is filled from the snapshot file on first use. fetch
 * tries cached, then the back-off after a failure, then a flight already running, and only then
 * starts the loader. A flight ends through finish, which stores a card or a failure and saves,
 * unless it is cancelled, cleared or destroyed first. m_epoch marks the owner generation: clear
 * raises it, and results from an earlier one are dropped. The cache may be gone after a co_await,
 * so the coroutines test a QPointer before they touch members again.
 */
#include "VideoLinks/YouTubeCardCache113.h"

#include "Api/ByteClasses.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"
#include "Support/SharedTask.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>

#include <QCoro/QCoroSignal>

#include <cmath>

namespace qelt {

// Callers waiting for one result, each resumed once.
class YouTubeCardWaiters113 : public QObject {
    Q_OBJECT
public:
    // Kept beside the signal because a signal is lost on whoever connects after it; wait checks
    // this first and then returns at once.
    bool done = false;
    std::optional<YouTubeCard113> result;
    void end(std::optional<YouTubeCard113> card)
    {
        if (done)
            return;
        done = true;
        result = std::move(card);
        Q_EMIT ended();
    }
    // Takes the shared pointer by value: the coroutine frame then holds the object while
    // suspended, even after the cache has let go of it.
    static QCoro::Task<std::optional<YouTubeCard113>> wait(std::shared_ptr<YouTubeCardWaiters113> self)
    {
        if (!self->done)
            co_await qCoro(self.get(), &YouTubeCardWaiters113::ended);
        co_return std::optional<YouTubeCard113>(self->result);
    }
Q_SIGNALS:
    void ended();
};

namespace {

using YouTubeCards113::fromReferenceSeconds;
using YouTubeCards113::referenceSeconds;

std::optional<QByteArray> readSnapshot(const QString& path)
{
    const QFileInfo info(path);
    // A planted link is never followed into another file.
    if (info.isSymLink() || !info.exists() || !info.isFile())
        return std::nullopt;
    if (info.size() > YouTubeCardCache113::maxDiskBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than allowed, so a file that grew after the size check shows up as
    // 2,097,153 bytes and is refused instead of being cut.
    const QByteArray bytes = file.read(YouTubeCardCache113::maxDiskBytes + 1);
    if (bytes.size() > YouTubeCardCache113::maxDiskBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

JSONValue YouTubeCardCache113::Entry::jsonValue() const
{
    std::vector<JSONObject::Member> members{{QStringLiteral("touched"), referenceSeconds(touched)}};
    if (card)
        members.emplace_back(QStringLiteral("card"), card->jsonValue());
    if (negativeAt)
        members.emplace_back(QStringLiteral("negativeAt"), referenceSeconds(*negativeAt));
    return JSONValue(JSONObject(std::move(members)));
}

std::optional<YouTubeCardCache113::Entry> YouTubeCardCache113::Entry::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const JSONValue& touched = json["touched"];
    if (touched.kind() != JSONValue::Kind::Int && touched.kind() != JSONValue::Kind::Double)
        return std::nullopt;
    Entry entry;
    entry.touched = fromReferenceSeconds(*touched.doubleValue());
    const JSONValue& card = json["card"];
    if (!card.isNull()) {
        entry.card = YouTubeCard113::fromJSON(card);
        if (!entry.card)
            return std::nullopt;
    }
    const JSONValue& negative = json["negativeAt"];
    if (!negative.isNull()) {
        if (negative.kind() != JSONValue::Kind::Int && negative.kind() != JSONValue::Kind::Double)
            return std::nullopt;
        entry.negativeAt = fromReferenceSeconds(*negative.doubleValue());
    }
    return entry;
}

YouTubeCardCache113::YouTubeCardCache113(QString owner, QString directory, std::function<Date()> now,
                                         double timeoutSeconds, Loader loader, std::shared_ptr<SerialQueue> disk,
                                         QObject* parent)
    : QObject(parent),
      m_owner(std::move(owner)),
      m_directory(std::move(directory)),
      m_now(now ? std::move(now) : std::function<Date()>([] { return Date::now(); })),
      m_timeout(std::isfinite(timeoutSeconds) ? std::clamp(timeoutSeconds, 0.01, 5.0) : 5.0),
      m_loader(std::move(loader)),
      m_disk(std::move(disk))
{
}

YouTubeCardCache113::~YouTubeCardCache113()
{
    // The flights leave the member before the first is ended, so code that runs in response finds
    // no half-ended flight in the map.
    const QHash<QString, Flight> flights = std::exchange(m_flights, {});
    for (const Flight& flight : flights)
        endFlight(flight, std::nullopt);
    if (m_reading)
        m_reading->end(std::nullopt);
}

// Hashing gives a fixed 64 characters that are valid in a file name, whatever the owner text
// contains.
QString YouTubeCardCache113::ownerKey() const
{
    return sha256Hex(m_owner.toUtf8());
}

QString YouTubeCardCache113::snapshotPath() const
{
    return QDir(m_directory).filePath(filePrefix + u'-' + ownerKey() + QStringLiteral(".json"));
}

// A card counts by its own rules; a failure counts from age 0 up to but not including 300 s. A
// negative age, after the clock moved back, ends it too.
bool YouTubeCardCache113::keeps(const Entry& entry, Date now) const
{
    if (entry.card)
        return YouTubeCards113::isValidCard(*entry.card, now);
    if (entry.negativeAt) {
        const double age = double(now.microsecondsSinceEpoch - entry.negativeAt->microsecondsSinceEpoch) / 1e6;
        return age >= 0 && age < negativeBackoff;
    }
    return false;
}

QCoro::Task<void> YouTubeCardCache113::loadIfNeeded()
{
    if (m_loaded) {
        // A read already under way: wait for it, so no caller sees the cache half read.
        if (m_reading) {
            std::shared_ptr<Waiters> reading = m_reading;
            co_await reading->wait(reading);
        }
        co_return;
    }
    // Set before the first suspension, so a second caller waits on m_reading instead of starting
    // another read.
    m_loaded = true;
    auto reading = std::make_shared<Waiters>();
    m_reading = reading;
    const quint64 epoch = m_epoch;
    const QString path = snapshotPath();
    const QString key = ownerKey();
    QPointer<YouTubeCardCache113> self(this);
    std::shared_ptr<SerialQueue> disk = m_disk;
    // Named, and the task made before it is awaited: a closure written inside a
    // co_await expression is destroyed twice (GCC 12).
    const auto read = [path]() -> std::optional<JSONValue> {
        const std::optional<QByteArray> bytes = readSnapshot(path);
        if (!bytes)
            return std::nullopt;
        try {
            return JSONValue::fromData(*bytes);
        } catch (const Error&) {
            return std::nullopt;
        }
    };
    auto fileRead = awaitOnWorker(*disk, read);
    std::optional<JSONValue> snapshot = co_await std::move(fileRead);
    reading->end(std::nullopt);
    if (!self)
        co_return;
    // A change of owner may have started a newer read meanwhile; that one must stay.
    if (m_reading == reading)
        m_reading.reset();
    if (m_epoch != epoch || !snapshot || !snapshot->object())
        co_return;
    const JSONValue& version = (*snapshot)["version"];
    if (version.kind() != JSONValue::Kind::Int || version.intValue() != 1)
        co_return;
    if ((*snapshot)["ownerKey"].kind() != JSONValue::Kind::String || (*snapshot)["ownerKey"].stringValue() != key)
        co_return;
    const JSONObject* entries = (*snapshot)["entries"].object();
    if (!entries || entries->size() > std::size_t(maxEntries))
        co_return;
    QHash<QString, Entry> fromFile;
    for (const auto& [id, value] : *entries) {
        std::optional<Entry> entry = Entry::fromJSON(value);
        if (!entry)
            co_return; // one undecodable entry refuses the whole file
        // The address as written: reading it into a URL lower-cases its scheme and host,
        // which the address rule must still see.
        const JSONValue& address = value["card"]["thumbnailURL"];
        // A wrong address drops just this entry, unlike an entry that cannot be decoded.
        if (entry->card && address.kind() == JSONValue::Kind::String
            && !YouTubeCards113::isValidThumbnailAddress(*address.stringValue(), entry->card->videoID))
            continue;
        fromFile.insert(id, std::move(*entry));
    }
    const Date t = m_now();
    QHash<QString, Entry> kept;
    for (auto it = fromFile.begin(); it != fromFile.end(); ++it) {
        if (!YouTubeCards113::isVideoID(it.key()))
            continue;
        // The key must match the card's id, or a lookup would hand out another video's card.
        if (it->card && it->card->videoID != it.key())
            continue;
        if (!it->card && !it->negativeAt)
            continue;
        if (keeps(*it, t))
            kept.insert(it.key(), *it);
    }
    // Entries made while the file was read are newer than the file's.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        kept.insert(it.key(), *it);
    m_entries = std::move(kept);
}

// Leaves touched alone and starts no read, so painting affects neither the eviction order nor the
// disk.
std::optional<YouTubeCard113> YouTubeCardCache113::cardInMemory(const QString& videoID)
{
    const auto it = m_entries.find(videoID);
    if (it == m_entries.end() || !it->card || !YouTubeCards113::isValidCard(*it->card, m_now()))
        return std::nullopt;
    return it->card;
}

QCoro::Task<std::optional<YouTubeCard113>> YouTubeCardCache113::cached(YouTubeLink113 link)
{
    QPointer<YouTubeCardCache113> self(this);
    co_await loadIfNeeded();
    if (!self)
        co_return std::nullopt;
    const auto it = m_entries.find(link.videoID);
    if (it == m_entries.end() || !it->card)
        co_return std::nullopt;
    const Date t = m_now();
    if (!YouTubeCards113::isValidCard(*it->card, t))
        co_return std::nullopt;
    it->touched = t;
    co_return std::optional<YouTubeCard113>(it->card);
}

QCoro::Task<std::optional<YouTubeCard113>> YouTubeCardCache113::fetch(YouTubeLink113 link)
{
    QPointer<YouTubeCardCache113> self(this);
    std::optional<YouTubeCard113> card = co_await cached(link);
    if (!self)
        co_return std::nullopt;
    if (card)
        co_return card;
    const QString k = link.videoID;
    // A failure 299 s old answers none without a request; at 300 s, or with a clock moved back, a
    // new fetch may start.
    if (const auto it = m_entries.constFind(k); it != m_entries.constEnd() && it->negativeAt && !it->card) {
        const double age = double(m_now().microsecondsSinceEpoch - it->negativeAt->microsecondsSinceEpoch) / 1e6;
        if (age >= 0 && age < negativeBackoff)
            co_return std::nullopt;
    }
    // From this lookup to the insert below nothing suspends, so two calls on the main thread
    // cannot both miss the flight and start one each.
    if (const auto it = m_flights.constFind(k); it != m_flights.constEnd()) {
        std::shared_ptr<Waiters> waiters = it->waiters;
        co_return co_await waiters->wait(waiters);
    }
    // A fifth video is turned away at once and no failure is recorded, so it can be asked for
    // again without the back-off.
    if (m_flights.size() >= maxFlights)
        co_return std::nullopt;

    Flight flight;
    flight.id = ++m_nextFlight;
    flight.epoch = m_epoch;
    flight.waiters = std::make_shared<Waiters>();
    // Deleted later: the flight may end inside the timer's own signal.
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer* t) {
        t->stop();
        t->deleteLater();
    });
    timer->setSingleShot(true);
    const quint64 id = flight.id;
    const quint64 epoch = flight.epoch;
    QObject::connect(timer.get(), &QTimer::timeout, this, [this, k, id, epoch] { finish(k, id, epoch, std::nullopt); });
    timer->start(int(std::ceil(m_timeout * 1000)));
    flight.timer = timer;
    const CancelToken load = flight.load;
    std::shared_ptr<Waiters> waiters = flight.waiters;
    // Inserted before the loader starts: a loader that finishes without suspending calls finish
    // right away, which must find the flight. The waiters kept aside are then already done, and
    // the last line returns their result.
    m_flights.insert(k, flight);
    Loader loader = m_loader;
    // Holds copies and a QPointer, since the load can outlast both this call and the cache. An
    // exception leaves the result empty and counts as a failed fetch.
    startDetached([self, loader, link, load, k, id, epoch]() -> QCoro::Task<void> {
        std::optional<YouTubeCard113> result;
        try {
            result = co_await loader(link, load);
        } catch (...) {
        }
        if (self)
            self->finish(k, id, epoch, std::move(result));
    });
    co_return co_await waiters->wait(waiters);
}

// Takes the flight by value, so the waiters stay alive through the end even though the callers
// have already taken it out of the map.
void YouTubeCardCache113::endFlight(Flight flight, std::optional<YouTubeCard113> card)
{
    flight.load.cancel();
    flight.timer.reset();
    flight.waiters->end(std::move(card));
}

void YouTubeCardCache113::finish(const QString& videoID, quint64 id, quint64 epoch, std::optional<YouTubeCard113> card)
{
    if (epoch != m_epoch)
        return;
    // The id tells a newer flight from an older one for the same video: if invalidate cancels
    // flight 1 and a new fetch starts flight 2, the late result of flight 1 is dropped.
    const auto it = m_flights.find(videoID);
    if (it == m_flights.end() || it->id != id)
        return;
    Flight flight = *it;
    m_flights.erase(it);
    const Date t = m_now();
    std::optional<YouTubeCard113> accepted;
    if (card && card->videoID == videoID && YouTubeCards113::isValidCard(*card, t))
        accepted = std::move(card);
    Entry entry;
    entry.card = accepted;
    if (!accepted)
        entry.negativeAt = t;
    entry.touched = t;
    m_entries.insert(videoID, entry);
    save();
    // Ended after the entry is stored, so a resumed caller that asks again finds it.
    endFlight(flight, accepted);
    Q_EMIT fetched(videoID);
}

// Callers get none, but no failure is stored and fetched is not emitted, so a new fetch can start
// at once.
void YouTubeCardCache113::cancelFlight(const QString& videoID)
{
    const auto it = m_flights.find(videoID);
    if (it == m_flights.end())
        return;
    Flight flight = *it;
    m_flights.erase(it);
    endFlight(flight, std::nullopt);
}

QCoro::Task<void> YouTubeCardCache113::invalidate(YouTubeLink113 link)
{
    QPointer<YouTubeCardCache113> self(this);
    // Without this read first, a later one would bring the removed card back from the file.
    co_await loadIfNeeded();
    if (!self)
        co_return;
    cancelFlight(link.videoID);
    m_entries.remove(link.videoID);
    save();
}

void YouTubeCardCache113::clear()
{
    ++m_epoch;
    const QHash<QString, Flight> flights = std::exchange(m_flights, {});
    for (const Flight& flight : flights)
        endFlight(flight, std::nullopt);
    m_entries.clear();
    // Marked as read, since the file is about to go and reading it could bring its cards back.
    m_loaded = true;
    const QString path = snapshotPath();
    m_disk->submit([path] { QFile::remove(path); });
}

void YouTubeCardCache113::setOwner(const QString& owner)
{
    if (owner == m_owner)
        return;
    // Comes before the owner changes, because clear takes the file path from m_owner. It also
    // marks the cache as read, which is undone afterwards so that the new owner's file gets read.
    clear();
    m_owner = owner;
    m_loaded = false;
}

void YouTubeCardCache113::evictOldest()
{
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (oldest == m_entries.end() || it->touched < oldest->touched)
            oldest = it;
    }
    if (oldest != m_entries.end())
        m_entries.erase(oldest);
}

void YouTubeCardCache113::save()
{
    const Date t = m_now();
    // Expired entries go first, so that they do not cost a live one its place among the 32.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (keeps(*it, t))
            ++it;
        else
            it = m_entries.erase(it);
    }
    while (m_entries.size() > maxEntries)
        evictOldest();
    const auto encode = [&] {
        std::vector<JSONObject::Member> members;
        members.reserve(std::size_t(m_entries.size()));
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            members.emplace_back(it.key(), it->jsonValue());
        return JSONValue::object({{QStringLiteral("version"), 1},
                                  {QStringLiteral("ownerKey"), ownerKey()},
                                  {QStringLiteral("entries"), JSONValue(JSONObject(std::move(members)))}})
            .encoded();
    };
    QByteArray bytes = encode();
    // Base64 makes a thumbnail of 262,144 bytes 349,528 characters long, so six of them already
    // pass the limit of 2,097,152, well before 32 entries. Each round drops one entry and encodes
    // again; an empty map ends the loop.
    while (bytes.size() > maxDiskBytes && !m_entries.isEmpty()) {
        evictOldest();
        bytes = encode();
    }
    const QString directory = m_directory;
    const QString path = snapshotPath();
    m_disk->submit([directory, path, bytes] {
        if (!QDir().mkpath(directory))
            return;
        // QSaveFile writes to a temporary file and replaces the old one on commit; a failed write
        // leaves the previous snapshot whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(bytes);
        file.commit();
    });
}

} // namespace qelt

#include "YouTubeCardCache113.moc"
