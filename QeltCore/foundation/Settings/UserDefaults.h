#pragma once
// The device's preference store: typed values by key, kept as one JSON file.
//
// Values keep their type across processes (a boolean stays a boolean, 1.0 stays
// a double), which an INI file cannot promise. The application and the share
// program may use the same file: every write holds a file lock, merges its changes
// with what is on disk and replaces the file atomically, so no process loses
// another's keys.
//
// The file is read once, when the store is made (before the first window). After
// that reads answer from memory and never touch the disk: the file's folder is
// watched on a thread of the store's own, a change another process makes is loaded
// on the store's queue and announced by changed(). Our own writes are not read back.
//
// A write changes the value at once and returns; the file is written on the
// store's own queue, in order, so no caller waits on the disk. `flush()` waits for
// the file: the application calls it at shutdown (the destructor flushes too).
// Safe to use from any thread; changed() is emitted on the thread that made the store.

#include "Support/SerialQueue.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include <sys/stat.h>
#include <sys/types.h>

namespace qelt {

class UserDefaults : public QObject {
    Q_OBJECT
public:
    // A stored value. List and map elements hold the same kinds as QVariant
    // types Bool, LongLong, Double, QString, QVariantList and QVariantMap.
    using Value = std::variant<bool, qint64, double, QString, QVariantList, QVariantMap>;

    struct InMemory {};
    // Values live only as long as the object; no file is read or written.
    static constexpr InMemory inMemory{};

    // The application's store: `standardFilePath()`.
    UserDefaults();
    // A store over the given file; its folder is created (0700) when missing.
    // Both remove, on their queue, temporaries that a writer which died left beside the file.
    explicit UserDefaults(const QString& filePath);
    explicit UserDefaults(InMemory);
    // Writes what is still queued first.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The config folder's "defaults.json"; empty when the folder is unknown.
    static QString standardFilePath();

    // Empty for the in-memory store.
    QString filePath() const { return m_path; }

    // Reads: never fail; an absent key or a value of another kind gives the stated fallback.
    std::optional<Value> object(const QString& key) const;
    // A text as it is, a number as its decimal text, a boolean as "1" or "0"; otherwise nothing.
    std::optional<QString> string(const QString& key) const;
    // A boolean as it is; a number: non-zero; a text: after leading spaces, an optional
    // sign and zeros, one of "YyTt" or a digit 1-9. Absent or anything else: false.
    bool boolValue(const QString& key) const;
    // A number (a double truncated toward zero, saturated), a boolean as 1 or 0, a text
    // by its leading decimal integer; otherwise 0.
    qint64 integer(const QString& key) const;
    // A number, a boolean as 1 or 0, a text by its leading decimal number; otherwise 0.
    double doubleValue(const QString& key) const;

    // Writes. A double that is not finite, or a list or map holding a value of
    // another kind, cannot be kept and is refused (logged; the old value stays).
    void set(const QString& key, const Value& value);
    void set(const QString& key, bool value) { set(key, Value(value)); }
    void set(const QString& key, int value) { set(key, Value(qint64(value))); }
    void set(const QString& key, qint64 value) { set(key, Value(value)); }
    void set(const QString& key, double value) { set(key, Value(value)); }
    void set(const QString& key, const QString& value) { set(key, Value(value)); }
    // A C string would otherwise become a boolean.
    void set(const QString& key, const char* value) = delete;
    void remove(const QString& key);

    // Blocks until every change made before the call has been written (or its
    // write has failed). Must not be called from the store's own queue.
    void flush();

Q_SIGNALS:
    // Values another process wrote to the file have been loaded.
    void changed();

public:

    // Tests: runs on the queue right before the file is replaced, with the file
    // lock held and without the store's lock, so a test can hold a write up.
    void setWriteHookForTesting(std::function<void()> hook);

private:
    struct FileStamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const struct stat& info);

    using Map = QMap<QString, Value>;
    // A change not yet in the file: the value (absent: removed) and its sequence number.
    using Change = std::pair<std::optional<Value>, quint64>;
    using Pending = QMap<QString, Change>;

    struct Loaded {
        FileStamp stamp;
        int fd = -1;
        Map values;
    };
    struct Written {
        std::optional<FileStamp> stamp;
        int fd = -1;
    };

    UserDefaults(const QString& filePath, bool privateFolder);
    QString lockFilePath() const;

    // The lock is never held across file input or output.
    enum class Refresh { unreadable, unchanged, changed };
    // Installs the file's version when it is not the one in memory; runs on the
    // queue (and once in the constructor). unreadable: the file could not be read
    // just now, and the map is left as it was.
    Refresh refreshIfChanged();
    // Nothing when the file could not be read just now.
    std::optional<Loaded> readFile();
    void installLocked(Loaded&& loaded);
    void reportReadFailure(int error);
    // Queue jobs.
    void removeLeftovers();
    void writePending();
    std::optional<Written> writeFile(const Map& values);
    // From the watch: queues one refresh unless one is waiting to run.
    void queueRefresh();
    // Emits changed() on the store's thread.
    void announce();

    void change(const QString& key, const std::optional<Value>& value);
    std::optional<Value> lookup(const QString& key) const;

    QString m_path;
    mutable std::mutex m_mutex;
    // The file's values.
    Map m_values;
    // The file version the map came from. Its descriptor stays open so the inode
    // cannot be reused by a later version that would then look unchanged.
    std::optional<FileStamp> m_loaded;
    int m_loadedFd = -1;
    bool m_readFailureReported = false;
    bool m_privateFolder = false;
    // Changes made here and not yet in the file; reads see them over the file's
    // values. A failed write keeps them for the next one.
    Pending m_pending;
    quint64 m_sequence = 0;
    bool m_writeQueued = false;
    std::function<void()> m_writeHook;
    // Absent for the in-memory store.
    std::unique_ptr<SerialQueue> m_io;
    std::atomic<bool> m_refreshQueued{false};
    class Watch;
    // Stopped before the queue, so it submits nothing to a queue that is going.
    std::unique_ptr<Watch> m_watch;
};

} // namespace qelt
