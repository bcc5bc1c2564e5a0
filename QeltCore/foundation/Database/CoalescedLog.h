#pragma once
// A file system layer (an SQLite VFS over the default one) that hands the frames one
// commit appends to the write-ahead log to the file in a single write. SQLite writes
// each frame as two writes (its header, then its page), so a commit of five pages
// cost ten system calls; the frames are held until the commit frame's page has come
// and then written at once, before SQLite publishes the commit in the shared index,
// so another connection, in this process or another, never finds a frame that is not
// in the file yet. A failed write fails the commit that made it. Anything else done
// to the log (a read, a sync, a truncation, a write elsewhere) writes what is held
// first. Durability stays SQLite's: the log reaches the file system before COMMIT
// returns, and is synced where SQLite syncs it.

#include <QtCore/QtGlobal>

namespace qelt::CoalescedLog {

// The layer's name for sqlite3_open_v2, registered on first use (not as the default).
const char* vfsName();

struct Counts {
    // Writes handed to the log file underneath.
    quint64 writes = 0;
    // Held frames written only at the shared index's barrier, not at their commit frame
    // (none while SQLite writes frames as this layer expects).
    quint64 atBarrier = 0;
};
// Since the process started, over every database opened through the layer.
Counts counts();

} // namespace qelt::CoalescedLog
