#pragma once
// Where the application keeps its files on Linux (the XDG folders), and the rules
// for the folders and temporary files it keeps there.

#include <QtCore/QString>

#include <functional>

namespace qelt::AppPaths {

// $XDG_DATA_HOME/qelt: the message database, the outbox and the JSON disk cache.
QString supportDirectory();
// $XDG_CACHE_HOME/qelt: media caches.
QString cachesDirectory();
// $XDG_CONFIG_HOME/qelt: the device preferences.
QString configDirectory();
// $XDG_STATE_HOME/qelt (~/.local/state/qelt when unset): logs kept across runs.
QString stateDirectory();
// $XDG_RUNTIME_DIR/qelt: sockets of the session; empty when the variable is unset.
QString runtimeDirectory();

// Creates the folder and each missing parent with mode 0700, whatever the umask.
// The folder itself, and every existing folder between one of the application's
// folders above and it, is set to 0700 when its mode is another: they hold the
// user's messages and files. Folders outside ours keep their mode. Answers false
// when the folder cannot be made or made private.
bool makePrivateDirectory(const QString& path);

// Deletes the atomic-save temporaries in `folder` ("<name>.XXXXXX", six letters or
// digits after the final name) of the files whose names match `finalName`, a
// regular expression of the whole final name. Only regular files are touched.
// Answers how many were deleted.
int removeSaveTemporaries(const QString& folder, const QString& finalName);

// Deletes the regular files in `folder` whose whole names match `pattern`.
int removeFilesMatching(const QString& folder, const QString& pattern);

// Deletes everything inside `folder`, folders with their contents; a symbolic link
// goes itself, never what it points to. The folder stays. Answers whether nothing is
// left inside (a folder that is not there is empty).
bool emptyFolder(const QString& folder);

// A lock file held shared, for its whole life, by every live process of ours that
// may write temporary files in a folder. A process that gets it exclusively knows
// that no other live process holds it, so whatever temporaries are there were left
// by processes that died (a lock goes with its process, kill -9 included). The
// sweep therefore never deletes a file that a live process is writing.
class WriterLease {
public:
    explicit WriterLease(QString lockFile);
    ~WriterLease();
    WriterLease(const WriterLease&) = delete;
    WriterLease& operator=(const WriterLease&) = delete;

    // Takes the shared lock once; later calls answer at once. When no other live
    // process holds it, `sweep` runs first, under the exclusive lock. Blocks only
    // while another process sweeps: call it off the main thread. Answers false when
    // the lock file cannot be opened or locked.
    bool acquire(const std::function<void()>& sweep);
    bool isHeld() const { return m_fd >= 0; }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace qelt::AppPaths
