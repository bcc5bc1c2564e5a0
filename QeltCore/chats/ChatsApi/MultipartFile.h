#pragma once
// The body of a one-file multipart/form-data upload, written to a file so that the
// transport streams it and the uploaded file is never held in memory.
//
// Body files live in a private folder of the user's cache ("upload-tmp", 0700,
// each file 0600 and created exclusively), never in the shared temporary folder:
// they are copies of the user's own photos and documents.

#include "Support/Error.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class MultipartFileError final : public Error {
public:
    explicit MultipartFileError(QString message, bool tooLarge = false)
        : m_message(std::move(message)), m_tooLarge(tooLarge)
    {
    }
    QString description() const override { return m_message; }
    // The file read had more bytes than the body may take.
    bool tooLarge() const { return m_tooLarge; }

private:
    QString m_message;
    bool m_tooLarge;
};

struct MultipartFile {
    static constexpr qint64 chunkBytes = 1'048'576;

    QString bodyFile;    // path of "upload-<UUID>.form" in the private folder
    QString contentType; // "multipart/form-data; boundary=qelt-<UUID>"
    qint64 length = 0;   // size of the body file, 0 when unreadable

    // Builds the complete body of one part `field` holding the file at `path`,
    // announced as `fileName` (else the path's last component) with `mime` (else
    // looked up from the announced name's extension). Throws MultipartFileError
    // when a file cannot be opened, read or written, or (tooLarge) when more than
    // `maxBytes` of it are read: the bytes sent are the bytes checked, whatever the file
    // was when it was looked at. A partial body is removed.
    static MultipartFile make(const QString& field, const QString& path, const std::optional<QString>& fileName,
                              const std::optional<QString>& mime, std::optional<qint64> maxBytes = std::nullopt);
    // The same on the upload queue, off the main thread.
    static QCoro::Task<MultipartFile> makeOffThread(QString field, QString path, std::optional<QString> fileName,
                                                    std::optional<QString> mime,
                                                    std::optional<qint64> maxBytes = std::nullopt);

    static QString mimeType(const QString& extension);

    // The announced name as written into the part's header: double quotes, CR, LF
    // and every other control character become "_", so a name can never end the
    // header line or the quoted parameter.
    static QString safeName(const QString& name);

    // The private folder of the body files; created on demand. Empty when it cannot be made.
    static QString bodyFolder();

    // Deletes the body file; failures are ignored.
    void discard() const;

    // Deletes, on the upload queue, the body files (and the chunk files of resumable
    // uploads) that processes which died left in the private folder (their uploads can
    // never finish). The application awaits it
    // at start; the first body file a process makes does the same anyway. It runs once
    // per process and folder, before that process has a body file there, and only
    // when no other live process may be using the folder (see AppPaths::WriterLease),
    // so it never deletes a body file that is being written or uploaded.
    static QCoro::Task<void> removeLeftovers();

    friend bool operator==(const MultipartFile&, const MultipartFile&) = default;
};

} // namespace qelt
