#include "ChatsApi/MultipartFile.h"

#include "Support/AppPaths.h"
#include "Support/SerialQueue.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QUuid>
#include <QCoro/QCoroFuture>

#include <exception>
#include <map>
#include <memory>
#include <mutex>

namespace qelt {

namespace {

QString upperUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

SerialQueue& uploadQueue()
{
    static SerialQueue queue(QStringLiteral("ru.soluvan.qelt.upload-body"));
    return queue;
}

// Every live process holds a lease on each body folder it has used, for its whole
// life; the first one also sweeps the folder when no other process holds it.
void holdLease(const QString& folder)
{
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<AppPaths::WriterLease>> leases;
    std::lock_guard guard(mutex);
    auto& lease = leases[folder];
    if (!lease)
        lease = std::make_unique<AppPaths::WriterLease>(folder + QStringLiteral(".lock"));
    lease->acquire([&folder] {
        // The bodies, and the chunk files resumable uploads make their bodies from.
        AppPaths::removeFilesMatching(folder, QStringLiteral("(?:upload-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                                             "[0-9A-F]{12}\\.form|runtime071-[0-9A-F]{8}-[0-9A-F]{4}-"
                                                             "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.part)"));
    });
}

struct Built {
    std::optional<MultipartFile> file;
    std::exception_ptr error;
};

} // namespace

QString MultipartFile::mimeType(const QString& extension)
{
    const QString ext = extension.toLower();
    static const QHash<QString, QString> table{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("m4v"), QStringLiteral("video/x-m4v")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("vcf"), QStringLiteral("text/vcard")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
    };
    return table.value(ext, QStringLiteral("application/octet-stream"));
}

QString MultipartFile::safeName(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u == '"' || u < 0x20 || u == 0x7F)
            c = QLatin1Char('_');
    }
    return out;
}

QString MultipartFile::bodyFolder()
{
    const QString folder = QDir(AppPaths::cachesDirectory()).filePath(QStringLiteral("upload-tmp"));
    return AppPaths::makePrivateDirectory(folder) ? folder : QString();
}

MultipartFile MultipartFile::make(const QString& field, const QString& path, const std::optional<QString>& fileName,
                                  const std::optional<QString>& mime, std::optional<qint64> maxBytes)
{
    const QString announced = fileName ? *fileName : QFileInfo(path).fileName();
    const qsizetype dot = announced.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : announced.mid(dot + 1);
    const QString type = mime ? *mime : mimeType(extension);

    const QString boundary = QStringLiteral("qelt-") + upperUUID();
    const QString folder = bodyFolder();
    if (folder.isEmpty())
        throw MultipartFileError(QStringLiteral("no private folder for upload bodies"));
    holdLease(folder);
    const QString bodyPath = QDir(folder).filePath(QStringLiteral("upload-") + upperUUID() + QStringLiteral(".form"));

    QFile body(bodyPath);
    if (!body.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw MultipartFileError(QStringLiteral("cannot create the upload body: ") + body.errorString());
    const auto fail = [&](const QString& what, bool tooLarge = false) {
        body.close();
        QFile::remove(bodyPath);
        throw MultipartFileError(what, tooLarge);
    };

    const QByteArray head = QByteArrayLiteral("--") + boundary.toUtf8() + QByteArrayLiteral("\r\n")
        + QByteArrayLiteral("Content-Disposition: form-data; name=\"") + field.toUtf8()
        + QByteArrayLiteral("\"; filename=\"") + safeName(announced).toUtf8() + QByteArrayLiteral("\"\r\n")
        + QByteArrayLiteral("Content-Type: ") + type.toUtf8() + QByteArrayLiteral("\r\n\r\n");
    if (body.write(head) != head.size())
        fail(QStringLiteral("cannot write the upload body: ") + body.errorString());

    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot open the file to upload: ") + source.errorString());
    qint64 read = 0;
    for (;;) {
        const QByteArray piece = source.read(chunkBytes);
        if (piece.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                fail(QStringLiteral("cannot read the file to upload: ") + source.errorString());
            break;
        }
        read += piece.size();
        if (maxBytes && read > *maxBytes)
            fail(QStringLiteral("the file to upload is larger than allowed"), true);
        if (body.write(piece) != piece.size())
            fail(QStringLiteral("cannot write the upload body: ") + body.errorString());
    }
    source.close();

    const QByteArray tail = QByteArrayLiteral("\r\n--") + boundary.toUtf8() + QByteArrayLiteral("--\r\n");
    if (body.write(tail) != tail.size() || !body.flush())
        fail(QStringLiteral("cannot write the upload body: ") + body.errorString());
    body.close();

    const QFileInfo written(bodyPath);
    return MultipartFile{bodyPath, QStringLiteral("multipart/form-data; boundary=") + boundary,
                         written.exists() ? written.size() : 0};
}

QCoro::Task<MultipartFile> MultipartFile::makeOffThread(QString field, QString path, std::optional<QString> fileName,
                                                        std::optional<QString> mime, std::optional<qint64> maxBytes)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<Built>>>();
    QFuture<std::shared_ptr<Built>> future = promise->future();
    promise->start();
    uploadQueue().submit([promise, field, path, fileName, mime, maxBytes] {
        auto built = std::make_shared<Built>();
        try {
            built->file = make(field, path, fileName, mime, maxBytes);
        } catch (...) {
            built->error = std::current_exception();
        }
        promise->addResult(built);
        promise->finish();
    });
    const std::shared_ptr<Built> built = co_await future;
    if (built->error)
        std::rethrow_exception(built->error);
    co_return *built->file;
}

QCoro::Task<void> MultipartFile::removeLeftovers()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    uploadQueue().submit([promise] {
        const QString folder = bodyFolder();
        if (!folder.isEmpty())
            holdLease(folder);
        promise->finish();
    });
    co_await future;
}

void MultipartFile::discard() const
{
    if (!bodyFile.isEmpty())
        QFile::remove(bodyFile);
}

} // namespace qelt
