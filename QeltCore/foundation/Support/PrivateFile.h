#pragma once
// Whole-file reads and atomic replacements of the installation binding's private
// files. A symbolic link or any other non-regular item in place of a file is
// refused, never followed; a replacement goes through a fresh 0600 temporary in
// the same folder, synced before and after the rename, so a reader sees either the
// old or the new bytes, also after a crash.

#include "Support/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace qelt {

// A file-system step that failed; the errno of the call.
class PrivateFileError final : public Error {
public:
    PrivateFileError(QString step, int code) : m_step(std::move(step)), m_code(code) {}
    QString description() const override;
    const QString& step() const { return m_step; }
    int code() const { return m_code; }
    friend bool operator==(const PrivateFileError& a, const PrivateFileError& b)
    {
        return a.m_step == b.m_step && a.m_code == b.m_code;
    }

private:
    QString m_step;
    int m_code;
};

namespace PrivateFile {

struct Status {
    bool isRegular = false;
    bool isSymbolicLink = false;
    qint64 size = 0;
};

// lstat of the item; none when it does not exist. Throws PrivateFileError otherwise.
std::optional<Status> status(const QString& path);

// The bytes of a regular file, opened without following a link. Throws
// PrivateFileError (ELOOP for a link, EINVAL for another kind of item, EFBIG
// beyond maxBytes).
QByteArray read(const QString& path, qint64 maxBytes);
// The same, none when nothing is at the path: a file not written yet is an answer, and
// costs no exception.
std::optional<QByteArray> readIfPresent(const QString& path, qint64 maxBytes);

// Replaces the file with the bytes, mode 0600. Throws PrivateFileError; on failure
// the old file is left as it was and the temporary removed. atomicOnly skips the
// syncs: a reader still sees the old or the new bytes, but a crash may leave the
// old ones (for files whose latest state the server can tell again).
enum class Sync { durable, atomicOnly };
void write(const QString& path, const QByteArray& bytes, Sync sync = Sync::durable);

// Deletes the item (a link itself, never its target); a missing one is no error.
void remove(const QString& path);

// Creates the folder with its missing parents, all 0700 (AppPaths); throws
// PrivateFileError when it cannot.
void makeFolder(const QString& path);

} // namespace PrivateFile
} // namespace qelt
