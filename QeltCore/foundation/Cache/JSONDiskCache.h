#pragma once
// Remembered JSON answers of the server, one file per key and per signed-in user,
// so screens can show the last known content at once after a launch and offline.
// Writes return at once (memory now, disk later on the cache's own queue); reads
// are synchronous and answer from memory only, never from the disk (the chat list's
// snapshot, once its file holds it, is read from there on the queue): the queue
// loads a user's files (maxFiles of answers, and the uncounted entries beside them) into
// memory when the user is set, and the public area when the cache is made (whenLoaded() tells when that is done,
// so the first screen can wait for it without blocking). When one user's folder is
// all there is, the cache reads it at once too, while the launch goes on; setting
// that user then takes what was read, unless the folder's files changed since. Work that started before
// a sign-out or a user switch can neither read nor write afterwards: every entry
// belongs to a scope (user + session generation).
//
// Every method takes the cache's lock itself; callers never hold it, and it is
// never held across file input or output, so no caller waits behind a disk write
// or a wipe. Every file read and change (loads, entry writes, deletions, eviction,
// the wipe) runs on the cache's queue in the order submitted; the in-memory copies
// answer meanwhile.
// Lock order: the token store's identity lock first, this cache's lock second,
// never the reverse; a write's commit lease is acquired on the queue before the lock.

#include "Secrets/AuthCommit.h"
#include "Support/AppPaths.h"
#include "Support/SerialQueue.h"
#include "Values/JSONValue.h"

#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <filesystem>
#include <set>
#include <utility>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace qelt {

class JSONDiskCache {
public:
    struct Scope {
        std::optional<QString> user;
        quint64 generation = 0;
        friend bool operator==(const Scope&, const Scope&) = default;
    };

    // A compare-and-write token for one entry: a later writeRevisioned goes ahead
    // only while the entry's version is still this one.
    struct EntryRevision121 {
        QString key;
        std::optional<QString> file; // absent without root, with the disk blocked or without a user
        QString versionKey;          // the file path, or the volatile key
        Scope scope;
        quint64 version = 0;
        friend bool operator==(const EntryRevision121&, const EntryRevision121&) = default;
    };

    // The remembered chat list with the version it was read at.
    struct ChatsSnapshot114 {
        JSONValue value;
        QString file;
        Scope scope;
        quint64 version = 0;
        friend bool operator==(const ChatsSnapshot114&, const ChatsSnapshot114&) = default;
    };
    // The key of the remembered chat list, as its GET stores it.
    static inline const QString chatsKey = QStringLiteral("/chats");

    // Answers true when the calling work has been cancelled.
    using CancellationCheck = std::function<bool()>;

    static constexpr int maxFiles = 400;

    // Tells, by its file name, an entry file that a build before the marker files kept
    // beside the limit; given by the owner of those entries.
    using EarlierUncounted = std::function<bool(QStringView fileName)>;

    // No root: a cache that keeps nothing.
    explicit JSONDiskCache(std::optional<QString> root, int maxFiles = JSONDiskCache::maxFiles,
                           EarlierUncounted earlierUncounted = {});
    // Finishes every queued write first.
    ~JSONDiskCache();
    JSONDiskCache(const JSONDiskCache&) = delete;
    JSONDiskCache& operator=(const JSONDiskCache&) = delete;

    // The support folder with "cache_json" appended; absent when there is none.
    static std::optional<QString> defaultRoot();
    // Shared, rootless: remembers nothing.
    static JSONDiskCache& disabled();

    Scope scope() const;
    std::optional<QString> currentUser() const;
    // An empty user counts as none. A change of user moves the session generation
    // and queues the load of the new user's files.
    void setUser(std::optional<QString> user);
    // Finishes (on the queue) once every load and write asked for before the call
    // has run: from then on reads see what the files held.
    QFuture<void> whenLoaded();
    bool isCurrent(const std::optional<QString>& user, quint64 generation) const;

    // Memory only: absent until the user's files are loaded (see whenLoaded). A file
    // that the load found broken is deleted there and logged by the first read of its key.
    // The chat list once written is absent here too: readChatsSnapshot114 reads its file
    // on the queue, never on the caller's thread.
    std::optional<JSONValue> read(const QString& key);
    std::optional<JSONValue> read(const QString& key, const Scope& scope);
    void write(const QString& key, const JSONValue& value, const Scope& scope);
    void write(const QString& key, const JSONValue& value, const std::optional<QString>& owner,
               std::optional<quint64> generation);
    // The shared body of the writes. The commit, when given, is acquired on the
    // queue right before the file is written; when it cannot be had, nothing is written.
    // A text, when given, must be the value's JSON text (the body it was parsed from, say):
    // the file then holds it, and the value is not encoded again.
    void store(const QString& key, const JSONValue& value, const std::optional<QString>& owner,
               std::optional<quint64> generation, std::optional<CapturedAuthCommit084> commit = std::nullopt,
               QByteArray text = {});
    // An entry kept beside maxFiles: never counted, never evicted, and its file is left
    // untouched while it holds the value. For entries one per item of a long list (each
    // chat's avatar), which would otherwise push every other answer out at each start.
    // Later runs know such entries by a list beside the user's folder ("<folder>.uncounted",
    // the entry files' names, one a line).
    // A key is written either counted or uncounted, never both.
    void writeUncounted(const QString& key, const JSONValue& value, const std::optional<QString>& owner,
                        std::optional<quint64> generation);
    void remove(const QString& key);
    // False when a scope is given and is no longer current.
    bool removeEntry(const QString& key, const std::optional<Scope>& scope = std::nullopt);
    // Forgets every user's entries and the public area at once and moves the
    // generation; the folder is deleted on the queue, and no load brings its files
    // back meanwhile. A failed deletion blocks the disk (and drops what was kept meanwhile).
    void clear();

    // Entries that belong to no user; memory only, like read().
    std::optional<JSONValue> readPublic(const QString& key);
    void writePublic(const QString& key, const JSONValue& value);

    // Absent when the scope is not current. The value is read separately with read().
    std::optional<EntryRevision121> readRevisioned(const QString& key, const Scope& scope);
    // True when accepted. An absent value is accepted and changes nothing.
    bool writeRevisioned(const std::optional<JSONValue>& value, const EntryRevision121& revision,
                         std::optional<CapturedAuthCommit084> commit = std::nullopt,
                         const CancellationCheck& isCancelled = {});

    // The remembered chat list with its current version: a value in memory is answered at
    // once, a list its file alone holds is read and parsed on the queue (after what was
    // queued before).
    QFuture<std::optional<ChatsSnapshot114>> readChatsSnapshot114(const Scope& scope);
    // Rewrites the entry only when nobody changed it since the snapshot was read.
    // The in-memory copy keeps the old value until the file has been written.
    void writeChatsSnapshot114(const JSONValue& value, const ChatsSnapshot114& snapshot,
                               std::optional<CapturedAuthCommit084> commit = std::nullopt);

    // Blocks until every write queued so far has run: the application calls it at
    // shutdown (the destructor does too), tests before they look at the files.
    // Must not be called from a commit's acquire or check.
    void drain();

    // Tests: runs on the queue right before each file change (entry write,
    // deletion, eviction, wipe, deletion of a broken file found by a load), without the cache's lock, so a test can hold the disk.
    void setDiskHookForTesting(std::function<void()> hook);

    // The file-system-safe name of a user or a key: the first 80 characters with
    // everything but letters, numbers, "-" and "_" replaced by "_", then "-" and
    // 12 hexadecimal digits of the SHA-256 of the whole text.
    static QString fileName(const QString& string);

private:
    struct DiskWrite {
        JSONValue value;
        QString file;
        std::optional<CapturedAuthCommit084> commit;
        quint64 generation = 0;
        QString owner;
        quint64 version = 0;
        bool updateMemoryAfter = false;
        int maxFiles = 0;
        QString key;
        QByteArray text; // the value's JSON text, when the writer had it
        bool uncounted = false;
    };
    // A file as this queue last saved it: its value, or the SHA-256 of the text it holds
    // once the memory leaves the entry to the file.
    struct SavedFile {
        JSONValue value;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        QByteArray digest;
    };

    // All *Locked members expect m_lock to be held.
    bool isCurrentLocked(const Scope& scope) const { return isCurrentLocked(scope.user, scope.generation); }
    bool isCurrentLocked(const std::optional<QString>& user, quint64 generation) const
    {
        return user == m_user && generation == m_sessionGeneration;
    }
    // Files and folders are known to the tables by their place under the root (a thousand
    // entries would otherwise each keep the root's path too), joined with it only to reach the disk.
    std::optional<QString> entryFileLocked(const QString& key, const Scope& scope) const;
    QString userFolderLocked(const QString& user) const;
    QString onDisk(const QString& entry) const;
    // The place under the root of a whole path (a revision's, a snapshot's); none outside it.
    std::optional<QString> entryOf(const QString& path) const;
    QString volatileKeyLocked(const QString& key) const;
    quint64 bumpLocked(const QString& versionKey);
    quint64 versionLocked(const QString& versionKey) const { return m_fileVersions.value(versionKey, 0); }
    void moveGenerationLocked();

    void storeEntry(const QString& key, const JSONValue& value, const std::optional<QString>& owner,
                    std::optional<quint64> generation, std::optional<CapturedAuthCommit084> commit, QByteArray text,
                    bool uncounted);
    void submitDiskWrite(DiskWrite write);
    // A file of a folder as found on the disk, and what reading it gave.
    struct FolderFile {
        enum class Read { unread, parsed, broken, failed };
        QString path; // under the root
        bool regular = false;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        Read read = Read::unread;
        JSONValue value;
    };
    // The folder itself as a listing found it: an entry made, replaced or removed since
    // changes its dates.
    struct FolderStamp {
        quint64 inode = 0;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;
        friend bool operator==(const FolderStamp&, const FolderStamp&) = default;
    };
    struct FolderRead {
        QString folder;
        std::vector<FolderFile> files;
        // Taken before the listing, only when the folder had not changed for a while then:
        // a change made in the same tick of the file system's clock as the look could leave
        // its dates as they were.
        std::optional<FolderStamp> stillSince;
    };
    static std::optional<FolderStamp> folderStamp(const QString& folder);

    // Queue jobs: the lock is taken only to check and update the tables.
    // Brings a folder's entries into memory; a user's only while `generation` is current.
    void loadFolder(const QString& folder, std::optional<quint64> generation);
    // The folder's JSON files, named, and sized and dated unless told not to, in listing order.
    static std::vector<FolderFile> listFolder(const QString& root, const QString& folder, bool dated = true);
    static void dateFile(FolderFile& file, const char* nativePath);
    static void readFile(const QString& root, FolderFile& file);
    // Reads every plain file of the list (dating each first when asked), on this thread and
    // a few more for a long list.
    static void readFiles(const QString& root, std::vector<FolderFile>& files, bool date);
    // Reads the folder of the only user kept here, if there is just one.
    void readLoneUserFolder();
    void runDiskWrite(const DiskWrite& write);
    // After the chat list's write: the memory keeps the entry as held by its file alone, and
    // the saved record the digest of the file's text (given, else of the value encoded here),
    // unless the entry changed since.
    void keepOnDiskOnly(const DiskWrite& write, QByteArray digest);
    static QByteArray digestOf(const QByteArray& text);
    static bool stampOf(const QString& file, SavedFile& saved);
    // Dates the file now if it is still as this queue saved it; answers whether it was.
    bool redated(const QString& file, const SavedFile& saved);
    void trim(const QString& folder, int limit, const QString& written);
    // The paths of a folder's uncounted entry files, read from its list (of their names)
    // at the first use; names whose file is gone are dropped from the list then.
    QSet<QString>& uncountedOf(const QString& folder);
    // The path as the saved records hold it already, else as given: a thousand uncounted
    // entries would otherwise keep a second copy of each name.
    QString sharedPath(const QString& path) const;
    // Adds the entry file's name to its folder's list unless it is there.
    void markUncounted(const QString& entryFile);
    // Deletes an entry's file; an uncounted one leaves the list at its next reading.
    void deleteEntryFile(const QString& entryFile);
    void removeFile(const QString& file);
    void wipe();
    void openDisk();
    // Before any change to the disk: takes the lease (and sweeps) unless it is held.
    void openDiskOnce();
    void sweepLeftovers();
    void holdDisk();

    const std::optional<QString> m_root;
    const int m_maxFiles;
    const EarlierUncounted m_earlierUncounted;
    mutable std::mutex m_lock;
    quint64 m_sessionGeneration = 0;
    std::optional<QString> m_user;
    // An entry in memory: its value, or a mark that its file alone holds it. The chat list,
    // a thousand chats of about 1.2 MiB parsed and 0.3 MiB of text, is left to its file once
    // written; the rare read reads and parses the file again on the queue.
    struct Kept {
        Kept(JSONValue value) : value(std::move(value)) {}
        static Kept onDisk();
        JSONValue value;
        bool onDiskOnly = false; // the value was let go: the file holds it
    };
    // The value, read from the entry's file (its place under the root) when only that holds
    // it; none when the file does not read. Queue only.
    std::optional<JSONValue> valueOf(const Kept& kept, const QString& entry) const;
    // The chat list's entry of a current scope, and the snapshot it is read into, without
    // its value; logs the file the load found broken. Takes the lock.
    std::optional<Kept> keptChats(const Scope& scope, ChatsSnapshot114& snapshot);
    QHash<QString, Kept> m_memory;
    QSet<QString> m_removedFiles;
    // Broken files the load deleted, not yet logged: only a reader knows the key.
    QSet<QString> m_unreadable;
    QHash<QString, quint64> m_fileVersions;
    // A folder's entry files as of its last listing and this queue's changes since, with
    // their dates: a trim evicts the oldest without listing the folder again. Queue only.
    struct FolderFiles {
        std::set<std::pair<std::filesystem::file_time_type, QString>> byDate; // oldest first
        QHash<QString, std::filesystem::file_time_type> dates;
        // Writes since the listing: the folder is listed again now and then, so that a file
        // changed from outside this queue is not missed for long.
        int writes = 0;
        void put(const QString& name, std::filesystem::file_time_type date);
        void forget(const QString& name);
    };
    QHash<QString, FolderFiles> m_folderFiles;
    void forgetFile(const QString& path);
    bool evictKnown(const QString& folder, FolderFiles& files, std::size_t keep);
    // What this queue last saved to a file, and the file as the save left it; queue only.
    QHash<QString, SavedFile> m_saved;
    // Each folder's uncounted entry files, by path, once read; queue only.
    QHash<QString, QSet<QString>> m_uncounted;
    quint64 m_nextFileVersion = 0;
    bool m_diskBlocked121 = false;
    // Wipes submitted and not yet run: the files on disk are about to go, so loads
    // must not bring them back into memory.
    int m_pendingWipes = 0;
    std::function<void()> m_diskHook;
    // The lone user's folder read at construction, until a load takes it; queue only.
    std::optional<FolderRead> m_earlyRead;
    // Held while this cache may write; tells another process that starts meanwhile
    // not to sweep our temporaries. Beside the root, which a wipe deletes.
    AppPaths::WriterLease m_lease;
    // Last, so it stops (running what is queued) before the tables go away.
    SerialQueue m_io;
};

} // namespace qelt
