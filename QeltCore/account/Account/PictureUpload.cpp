/*
 * Reads a whole file on a global pool thread and wraps bytes as a one-part multipart/form-data
 * body. A failed read comes back in the result's flag and error text, not as an exception. The
 * body is plain concatenation, so the caller must name the same boundary in its Content-Type
 * header.
 */
#include "Account/PictureUpload.h"

#include <QtCore/QFile>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QThreadPool>
#include <QCoro/QCoroFuture>

#include <memory>

namespace qelt {

QCoro::Task<FileRead> readFile(QString path)
{
    // QPromise is move-only; sharing it lets the pool's lambda be copied and keeps it alive until
    // the worker finishes.
    auto promise = std::make_shared<QPromise<FileRead>>();
    QFuture<FileRead> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        FileRead read;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            read.bytes = file.readAll();
            // readAll reports no failure itself, so partial bytes count only if the file's error
            // is clear.
            read.ok = file.error() == QFileDevice::NoError;
        }
        if (!read.ok)
            read.error = file.errorString();
        promise->addResult(std::move(read));
        promise->finish();
    });
    co_return co_await future;
}

QByteArray multipartFile(const QByteArray& boundary, const QByteArray& field, const QByteArray& fileName,
                         const QByteArray& contentType, const QByteArray& bytes)
{
    QByteArray body;
    body.reserve(bytes.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + field + "\"; filename=\"" + fileName + "\"\r\n";
    body += "Content-Type: " + contentType + "\r\n\r\n";
    body += bytes;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

} // namespace qelt
