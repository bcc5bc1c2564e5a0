#pragma once
// What the avatar and the heritage picture uploads share: the picture file read
// off the main thread (a photo can be large, and disk reads never block the UI),
// and the multipart/form-data body of its one part.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

namespace qelt {

struct FileRead {
    QByteArray bytes;
    bool ok = false;
    QString error;
};

QCoro::Task<FileRead> readFile(QString path);

QByteArray multipartFile(const QByteArray& boundary, const QByteArray& field, const QByteArray& fileName,
                         const QByteArray& contentType, const QByteArray& bytes);

} // namespace qelt
