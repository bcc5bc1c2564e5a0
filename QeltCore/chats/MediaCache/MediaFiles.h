#pragma once
// The media files of messages as views and features reach them: the local file of a
// server address, from the disk cache or downloaded into it (one download per
// address however many ask), and pictures decoded off the main thread. Every
// operation returns at once and is awaited on the main thread; failures come as
// MediaFileError with a text for the user.

#include "Support/Error.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

class MediaFileError final : public Error {
public:
    enum class Case {
        refusedAddress, // not an address of the server's media
        notFound,       // 404 or 410
        httpStatus,     // any other answer outside 200-299
        tooLarge,       // over the download bound
        empty,          // an answer without a body
        network,        // no answer: offline, refused, timed out
        disk,           // the file could not be written on this computer
        undecodable,    // the file is no picture this build reads
    };
    explicit MediaFileError(Case which, int detail = 0) : which(which), detail(detail) {}
    QString description() const override;
    // Russian, says what failed; `detail` is the status, the bound in bytes or the errno.
    QString userMessage() const;

    Case which;
    int detail;
    friend bool operator==(const MediaFileError& a, const MediaFileError& b)
    {
        return a.which == b.which && a.detail == b.detail;
    }
};

class MediaFiles : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The address of what a message names, by the rule of MediaAddress; none when refused.
    virtual std::optional<QUrl> address(const QString& text) const = 0;
    // The address's local file, downloading it first when the cache lacks it.
    virtual QCoro::Task<QString> file(QUrl address) = 0;
    // The address's local file only when already on disk; never fetches.
    virtual QCoro::Task<std::optional<QString>> cachedFile(QUrl address) = 0;
    // The address's picture, upright, its larger side at most `maxSide` pixels.
    virtual QCoro::Task<QImage> image(QUrl address, int maxSide) = 0;
    // The same of a file of this computer's (the user's own, not yet sent).
    virtual QCoro::Task<QImage> localImage(QString path, int maxSide) = 0;
    // Places a file the user just sent under its server address; the file stays.
    virtual QCoro::Task<bool> store(QString file, QUrl address) = 0;
    // Starts the download without waiting; failures are dropped.
    virtual void prefetch(QUrl address) = 0;
    // The address's file fetched anew for one reading and gone right after it, never from
    // or into the cache: at most `cap` bytes into a "<UUID>.part" directly in `folder`
    // (made private), handed to `read` on a worker and then deleted. False, without
    // `read`, when the address is refused or the download failed or passed the cap.
    // Sources that cannot fetch so answer false.
    virtual QCoro::Task<bool> readOnce(QUrl address, qint64 cap, QString folder,
                                       std::function<void(const QString& path)> read)
    {
        Q_UNUSED(address) Q_UNUSED(cap) Q_UNUSED(folder) Q_UNUSED(read)
        co_return false;
    }

Q_SIGNALS:
    // A running download's bytes so far; `total` is -1 while the size is unknown.
    void progress(const QUrl& address, qint64 received, qint64 total);
};

} // namespace qelt
