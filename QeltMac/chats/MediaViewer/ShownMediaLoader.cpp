#include "MediaViewer/ShownMediaLoader.h"

#include "MediaCache/MediaFiles.h"
#include "MediaViewer/MediaDownloads.h"
#include "Support/Error.h"

#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

namespace qelt {

namespace {

bool isVideo(const Attachment& attachment) { return attachment.kind == QLatin1String("video"); }

// The thumbnail, when one is kept already; a null image otherwise.
QCoro::Task<QImage> cachedThumbnail(MediaFiles& files, QString thumbUrl, int maxSide)
{
    try {
        const std::optional<QUrl> thumb = files.address(thumbUrl);
        if (!thumb)
            co_return QImage();
        auto finding = files.cachedFile(*thumb);
        const std::optional<QString> cached = co_await std::move(finding);
        if (!cached)
            co_return QImage();
        auto reading = files.localImage(*cached, maxSide);
        co_return co_await std::move(reading);
    } catch (...) {
        // No thumbnail: the full picture alone decides.
        co_return QImage();
    }
}

} // namespace

ShownMediaLoader::ShownMediaLoader(MediaFiles& files, QObject* parent) : QObject(parent), m_files(files) {}

std::optional<QUrl> ShownMediaLoader::load(quint64 ticket, ViewerItem item, int maxPictureSide)
{
    std::optional<QUrl> address;
    try {
        address = MediaDownloads::remoteAddress(m_files, item);
    } catch (const MediaFileError& error) {
        Q_EMIT failed(ticket, error.userMessage());
        return std::nullopt;
    }
    auto run = [](QPointer<ShownMediaLoader> self, MediaFiles& files, quint64 ticket, ViewerItem item,
                  std::optional<QUrl> address, int maxSide) -> QCoro::Task<void> {
        const bool video = isVideo(item.attachment);
        QImage image;
        QString path;
        try {
            if (video && address) {
                auto loading = files.file(*address);
                path = co_await std::move(loading);
            } else if (video) {
                path = *item.localFile;
            } else {
                // The picture's download starts first; its thumbnail shows meanwhile.
                auto loading = address ? files.image(*address, maxSide) : files.localImage(*item.localFile, maxSide);
                if (address && item.attachment.thumbUrl) {
                    auto finding = cachedThumbnail(files, *item.attachment.thumbUrl, maxSide);
                    const QImage preview = co_await std::move(finding);
                    if (self && !preview.isNull())
                        Q_EMIT self->previewLoaded(ticket, preview);
                }
                image = co_await std::move(loading);
            }
        } catch (const MediaFileError& error) {
            if (self)
                Q_EMIT self->failed(ticket, error.userMessage());
            co_return;
        } catch (const CancellationError&) {
            co_return;
        }
        if (!self)
            co_return;
        if (video)
            Q_EMIT self->videoLoaded(ticket, path);
        else
            Q_EMIT self->pictureLoaded(ticket, image);
    };
    run(QPointer<ShownMediaLoader>(this), m_files, ticket, std::move(item), address, maxPictureSide);
    return address;
}

} // namespace qelt
