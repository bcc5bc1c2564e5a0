#include "Database/CoalescedLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qelt::CoalescedLog {

namespace {

// A frame's header in the log: its page number, then the database's size in pages
// after a commit (zero for the other frames of a transaction), salts and checksums.
constexpr int frameHeaderSize = 24;
// Held bytes beyond this are written at once: a transaction of many pages (a
// migration, a large save) is not held whole in memory. Also the most handed to the
// file underneath in one write, which takes less than 128 KiB at a time.
constexpr size_t holdLimit = 64 * 1024;

std::atomic<quint64> logWrites{0};
std::atomic<quint64> barrierWrites{0};

sqlite3_vfs* underlying = nullptr;
sqlite3_vfs layer;

// One open file of the layer; the underlying file follows it in the same allocation.
struct File {
    sqlite3_file base; // first: SQLite sees a File as an sqlite3_file
    sqlite3_file* real;
    bool log;
    // The database's path: the log's own name without its "-wal".
    std::string* database;
    // The log only: the bytes held, from `heldAt` on, and whether the last write held
    // was a commit frame's header (its page completes the commit).
    std::mutex* mutex;
    std::string* held;
    sqlite3_int64 heldAt;
    bool commitHeader;
};

File* fileOf(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* realOf(sqlite3_file* f) { return fileOf(f)->real; }

std::mutex logsMutex;
std::vector<File*>& openLogs()
{
    static std::vector<File*> logs;
    return logs;
}

// Writes what the log holds; its mutex is held.
int writeHeld(File* f)
{
    int rc = SQLITE_OK;
    for (size_t done = 0; done < f->held->size() && rc == SQLITE_OK; done += holdLimit) {
        const size_t part = std::min(holdLimit, f->held->size() - done);
        logWrites.fetch_add(1, std::memory_order_relaxed);
        rc = f->real->pMethods->xWrite(f->real, f->held->data() + done, int(part), f->heldAt + sqlite3_int64(done));
    }
    f->held->clear();
    return rc;
}

int writeHeldOf(sqlite3_file* file)
{
    File* f = fileOf(file);
    if (!f->log)
        return SQLITE_OK;
    std::lock_guard lock(*f->mutex);
    return writeHeld(f);
}

// Before the shared index is changed: whatever a log of this database still holds.
void writeLogsOf(const std::string& database)
{
    std::lock_guard logs(logsMutex);
    for (File* f : openLogs()) {
        if (*f->database != database)
            continue;
        std::lock_guard lock(*f->mutex);
        if (!f->held->empty()) {
            barrierWrites.fetch_add(1, std::memory_order_relaxed);
            writeHeld(f);
        }
    }
}

int fileClose(sqlite3_file* file)
{
    File* f = fileOf(file);
    int rc = SQLITE_OK;
    if (f->log) {
        {
            std::lock_guard logs(logsMutex);
            std::erase(openLogs(), f);
        }
        {
            std::lock_guard lock(*f->mutex);
            rc = writeHeld(f);
        }
        delete f->held;
        delete f->mutex;
    }
    delete f->database;
    const int closed = f->real->pMethods->xClose(f->real);
    return rc != SQLITE_OK ? rc : closed;
}

int fileRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    if (const int rc = writeHeldOf(f); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xRead(realOf(f), data, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    File* f = fileOf(file);
    if (!f->log)
        return f->real->pMethods->xWrite(f->real, data, amount, offset);
    std::lock_guard lock(*f->mutex);
    // Only a write that goes on from the held bytes joins them.
    if (!f->held->empty() && offset != f->heldAt + sqlite3_int64(f->held->size())) {
        if (const int rc = writeHeld(f); rc != SQLITE_OK)
            return rc;
    }
    if (f->held->empty()) {
        f->heldAt = offset;
        f->commitHeader = false;
    }
    f->held->append(static_cast<const char*>(data), size_t(amount));
    if (amount == frameHeaderSize) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        f->commitHeader = (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
        return SQLITE_OK;
    }
    // The commit frame's page: the commit is complete, and written before SQLite
    // publishes it; a failure here fails the commit.
    if (std::exchange(f->commitHeader, false) || f->held->size() >= holdLimit)
        return writeHeld(f);
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (const int rc = writeHeldOf(f); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}

int fileSync(sqlite3_file* f, int flags)
{
    if (const int rc = writeHeldOf(f); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}

int fileSize(sqlite3_file* f, sqlite3_int64* size)
{
    if (const int rc = writeHeldOf(f); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}

int fileLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int fileCheckReservedLock(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }

int fileControl(sqlite3_file* f, int op, void* arg)
{
    if (const int rc = writeHeldOf(f); rc != SQLITE_OK)
        return rc;
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}

int fileSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int fileDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }

int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}

int fileShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}

// SQLite passes the barrier between the two copies of the index's header it writes
// to publish a commit: nothing may stay held past it.
void fileShmBarrier(sqlite3_file* f)
{
    writeLogsOf(*fileOf(f)->database);
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}

int fileShmUnmap(sqlite3_file* f, int deleteFlag)
{
    writeLogsOf(*fileOf(f)->database);
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}

int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}

int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

// One table per version of the underlying file's methods, so that SQLite asks this
// layer for nothing the underlying file lacks.
sqlite3_io_methods methodsFor(int version)
{
    return {std::min(version, 3), fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize,
            fileLock, fileUnlock, fileCheckReservedLock, fileControl, fileSectorSize, fileDeviceCharacteristics,
            version >= 2 ? fileShmMap : nullptr, version >= 2 ? fileShmLock : nullptr,
            version >= 2 ? fileShmBarrier : nullptr, version >= 2 ? fileShmUnmap : nullptr,
            version >= 3 ? fileFetch : nullptr, version >= 3 ? fileUnfetch : nullptr};
}

const sqlite3_io_methods* methods(int version)
{
    static const sqlite3_io_methods tables[] = {methodsFor(1), methodsFor(2), methodsFor(3)};
    return &tables[std::clamp(version, 1, 3) - 1];
}

constexpr int alignedFileSize = int((sizeof(File) + 15) / 16 * 16);

int layerOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    File* f = fileOf(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + alignedFileSize);
    const int rc = underlying->xOpen(underlying, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || !f->real->pMethods)
        return rc; // SQLite closes nothing that has no methods
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    std::string database = name ? std::string(name) : std::string();
    if (f->log && database.size() > 4 && database.compare(database.size() - 4, 4, "-wal") == 0)
        database.resize(database.size() - 4);
    f->database = new std::string(std::move(database));
    f->mutex = nullptr;
    f->held = nullptr;
    f->heldAt = 0;
    f->commitHeader = false;
    if (f->log) {
        f->mutex = new std::mutex;
        f->held = new std::string;
        std::lock_guard logs(logsMutex);
        openLogs().push_back(f);
    }
    f->base.pMethods = methods(f->real->pMethods->iVersion);
    return SQLITE_OK;
}

} // namespace

const char* vfsName()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        underlying = sqlite3_vfs_find(nullptr);
        layer = *underlying;
        layer.pNext = nullptr;
        layer.zName = "qelt-coalesced-log";
        layer.szOsFile = alignedFileSize + underlying->szOsFile;
        layer.xOpen = layerOpen;
        sqlite3_vfs_register(&layer, 0);
    });
    return layer.zName;
}

Counts counts()
{
    return {logWrites.load(std::memory_order_relaxed), barrierWrites.load(std::memory_order_relaxed)};
}

} // namespace qelt::CoalescedLog
