/*
 * Keeps a bounded map from key to ratio in memory and mirrors it to a text file. The first use of
 * the map reads the file under the state's lock; later calls work on the map alone. A change
 * queues one delayed save on a writer shared by all stores, and that save takes a snapshot under
 * the lock and writes it after releasing it. Queued jobs hold the state rather than the store: a
 * delayed save holds it weakly, a flush strongly. The delay is a wait on a condition variable,
 * which a flush or a store's end cuts short.
 */
#include "Media/MediaRatioStore.h"

#include "Support/AppPaths.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStringDecoder>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qelt {

struct MediaRatioStore::State {
    // The stamp is a tick of the clock below, not a time: a higher one means used later.
    struct Entry {
        double ratio = 0;
        std::uint64_t stamp = 0;
    };

    // Set by the constructor only and fixed from then on, so save() may read it without the lock.
    QString filePath;
    std::int64_t maxEntries = defaultMaxEntries;
    std::chrono::milliseconds saveDelay{0};
    std::mutex lock;
    std::unordered_map<QString, Entry> entries;
    // Goes up by one under the lock at each use or change, so no two entries share a stamp and
    // sorting by it has no ties.
    std::uint64_t clock = 0;
    bool loaded = false;
    // True from the change that queues a save until that save starts; further changes in between
    // queue nothing.
    bool saveScheduled = false;

    // Call with the lock held. Stamps follow the order of the lines, and save() writes the oldest
    // first, so the order of use survives a restart. When a key occurs twice, the later line wins.
    void loadLocked()
    {
        if (loaded)
            return;
        loaded = true; // a failed load is not retried
        if (filePath.isEmpty())
            return;
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString text = decoder(bytes);
        if (decoder.hasError())
            return;
        static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\x0B\\f\\x{85}\\x{2028}\\x{2029}]"));
        for (const QString& line : text.split(breaks, Qt::SkipEmptyParts)) {
            // A line is the ratio, a tab and the key, such as 1.7778, a tab and the key's text. A
            // line that does not parse is skipped without giving up the rest.
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            if (tab < 0)
                continue;
            bool ok = false;
            const double ratio = line.left(tab).toDouble(&ok);
            const QString key = line.mid(tab + 1);
            if (!ok || !std::isfinite(ratio) || ratio <= 0 || key.isEmpty())
                continue;
            entries[key] = Entry{ratio, ++clock};
        }
        pruneLocked();
    }

    // Call with the lock held. Cuts to nine tenths of the limit rather than to the limit itself,
    // so that a full store does not sort all its entries at each new key. With a limit of 4000,
    // the 4001st entry leaves 3600 and drops the 401 oldest.
    void pruneLocked()
    {
        if (std::int64_t(entries.size()) <= maxEntries)
            return;
        // A limit of 1 would give 0 here; at least one entry, the newest, stays.
        const std::int64_t keep = std::max<std::int64_t>(maxEntries * 9 / 10, 1);
        std::vector<std::pair<std::uint64_t, QString>> byAge;
        byAge.reserve(entries.size());
        for (const auto& [key, entry] : entries)
            byAge.emplace_back(entry.stamp, key);
        std::sort(byAge.begin(), byAge.end());
        const std::size_t drop = entries.size() - std::size_t(keep);
        for (std::size_t i = 0; i < drop; ++i)
            entries.erase(byAge[i].second);
    }

    void save()
    {
        QByteArray text;
        {
            std::lock_guard guard(lock);
            // Cleared before the snapshot and under the same lock: a change made after it queues a
            // save of its own, so none is missed.
            saveScheduled = false;
            if (filePath.isEmpty())
                return;
            // A flush may come before any other use; without this load it would replace the file
            // with an empty one.
            loadLocked();
            // Pointers to the map's own keys, valid as the lock is held and nothing is inserted or
            // erased meanwhile.
            std::vector<std::pair<std::uint64_t, const QString*>> byAge;
            byAge.reserve(entries.size());
            for (const auto& [key, entry] : entries)
                byAge.emplace_back(entry.stamp, &key);
            std::sort(byAge.begin(), byAge.end());
            text.reserve(qsizetype(byAge.size()) * 80);
            for (const auto& [stamp, key] : byAge) {
                // Locale-independent: always a point as the decimal separator.
                text += QByteArray::number(entries[*key].ratio, 'f', 4);
                text += '\t';
                text += key->toUtf8();
                text += '\n';
            }
        }
        AppPaths::makePrivateDirectory(QFileInfo(filePath).absolutePath()); // addresses are the user's
        // Written aside and put in place by commit(), so a failed write leaves the earlier file as
        // it was.
        QSaveFile out(filePath);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(text);
            out.commit();
        }
    }
};

namespace {

// A delayed save waits here rather than asleep, so that a flush (of any store: the
// writer is one for all of them) or its store's end cuts the wait short: a save waiting
// out its delay must hold no flush behind it.
struct SaveWake {
    std::mutex lock;
    std::condition_variable due;
    // A count, not a flag: flushes may overlap, and waits must stay cut short until the last one
    // is done.
    int flushing = 0;
};

SaveWake& saveWake()
{
    static SaveWake wake;
    return wake;
}

// Takes 1 to begin a flush, -1 to end it and 0 merely to wake the waiting saves. The lock is taken
// even for 0: a save between its check and its sleep would otherwise miss the wake-up.
void hurrySaves(int flushes)
{
    SaveWake& wake = saveWake();
    {
        std::lock_guard guard(wake.lock);
        wake.flushing += flushes;
    }
    wake.due.notify_all();
}

SerialQueue& writer()
{
    saveWake(); // made first, so that it outlives the writer's last jobs
    static SerialQueue queue(QStringLiteral("ru.soluvan.qelt.media-ratios"), SerialQueue::Priority::utility);
    return queue;
}

} // namespace

MediaRatioStore::MediaRatioStore(QString filePath, std::int64_t maxEntries, std::chrono::milliseconds saveDelay)
    : m_state(std::make_shared<State>())
{
    m_state->filePath = std::move(filePath);
    m_state->maxEntries = std::max<std::int64_t>(maxEntries, 1);
    m_state->saveDelay = saveDelay;
}

MediaRatioStore::~MediaRatioStore()
{
    // A save still waiting finds the store gone at once.
    m_state.reset();
    hurrySaves(0);
}

MediaRatioStore& MediaRatioStore::shared()
{
    // Never deleted, so it stays usable while other statics are destroyed, but its destructor
    // queues or writes nothing at exit.
    static MediaRatioStore* store = [] {
        const QString folder = AppPaths::cachesDirectory();
        return new MediaRatioStore(folder.isEmpty() ? QString() : folder + QStringLiteral("/qelt-media-ratios.txt"));
    }();
    return *store;
}

std::int64_t MediaRatioStore::count()
{
    std::lock_guard guard(m_state->lock);
    m_state->loadLocked();
    return std::int64_t(m_state->entries.size());
}

std::optional<double> MediaRatioStore::ratio(const QString& key)
{
    std::lock_guard guard(m_state->lock);
    m_state->loadLocked();
    const auto it = m_state->entries.find(key);
    if (it == m_state->entries.end())
        return std::nullopt;
    it->second.stamp = ++m_state->clock;
    return it->second.ratio;
}

void MediaRatioStore::set(double ratio, const QString& key)
{
    // Checked before the lock, so a refused value does not even cause the file to be read.
    if (!std::isfinite(ratio) || ratio <= 0 || key.isEmpty() || key.startsWith(QLatin1String("file://"))
        || key.contains(QLatin1Char('\t')) || key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r')))
        return;
    {
        std::lock_guard guard(m_state->lock);
        m_state->loadLocked();
        const auto it = m_state->entries.find(key);
        // Returns before the stamp is renewed: setting the same ratio again does not count as a
        // use.
        if (it != m_state->entries.end() && std::abs(it->second.ratio - ratio) < 0.0001)
            return;
        m_state->entries[key] = State::Entry{ratio, ++m_state->clock};
        m_state->pruneLocked();
        if (m_state->filePath.isEmpty() || m_state->saveScheduled)
            return;
        m_state->saveScheduled = true;
    }
    // One save per burst of changes; a store gone by then saves nothing.
    writer().submit([weak = std::weak_ptr<State>(m_state), delay = m_state->saveDelay] {
        {
            SaveWake& wake = saveWake();
            std::unique_lock guard(wake.lock);
            wake.due.wait_for(guard, delay, [&] { return wake.flushing > 0 || weak.expired(); });
        }
        if (const auto state = weak.lock())
            state->save();
    });
}

void MediaRatioStore::flush()
{
    // The count stays raised until the queue is drained, so that delayed saves queued ahead of
    // this one run at once.
    hurrySaves(1);
    writer().submit([state = m_state] { state->save(); });
    writer().drain();
    hurrySaves(-1);
}

} // namespace qelt
