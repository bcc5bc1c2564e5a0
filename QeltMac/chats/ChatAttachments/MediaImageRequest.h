#pragma once
// Which address the picture of an image attachment loads: the full picture when its
// data are already on disk, else the preview. Pictures load only from the server's own origin (or
// from this device's files), and the bearer token goes only there.

#include "ChatFeed/MessageAttachments.h"
#include "Chats/Attachment.h"
#include "ViewKit/DecodedImages.h"

#include <QtCore/QByteArray>
#include <QtCore/QCache>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class MediaFiles;

// Whether the image cache holds the data of an address on disk (a look-up that fetches nothing).
using ImageDataCached = std::function<bool(const QUrl&)>;

// Addresses a message names on another host are not loaded: neither the token nor the
// reader's address goes to a place a sender picked.
std::optional<QUrl> mediaImageRequest(const Attachment& attachment, const ImageDataCached& cached);

// The origin of `server` (AppConfig::apiBaseURL by default).
bool isServerMediaAddress(const QUrl& url);
bool isServerMediaAddress(const QUrl& url, const QUrl& server);
// The "Authorization" value a picture request to `url` carries: the bearer only to the
// server's origin over an address that may carry a token; none anywhere else.
std::optional<QByteArray> mediaAuthorization(const QUrl& url, const std::optional<QString>& accessToken);
std::optional<QByteArray> mediaAuthorization(const QUrl& url, const std::optional<QString>& accessToken,
                                             const QUrl& server);

// The feed's pictures: the address from mediaImageRequest, fetched into the disk cache
// and decoded to a bounded size through the media files (which hold the address,
// bearer and redirect rules), then kept in a memory cache. Local pictures are read
// through them too.
class MediaImageLoader : public QObject, public FeedPictureSource {
    Q_OBJECT
public:
    static constexpr int maxSide = 1280;

    explicit MediaImageLoader(MediaFiles& files, ImageDataCached cached = {}, QObject* parent = nullptr);
    ~MediaImageLoader() override;

    std::optional<QUrl> address(const Attachment& attachment) const override;
    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) override;

    int requestsStarted() const { return m_requests; }

    // A picture the user just sent, shown from her own file under its server addresses
    // until the server's copy is in: a load of one of them that is waiting gets it at
    // once, a later one is served from it. The server's copy replaces it when it comes.
    void showSentCopy(const QString& path, const QList<QUrl>& addresses);

private:
    QCoro::Task<void> fetch(QUrl url);
    QCoro::Task<void> serveSentCopy(QUrl url, QString path);
    QCoro::Task<QImage> sentCopy(QString path);

    MediaFiles& m_files;
    ImageDataCached m_cached;
    DecodedImages m_images;
    // Server address -> the sender's own file; the newest few hundred are kept.
    QCache<QUrl, QString> m_sentCopies{256};
    int m_requests = 0;
};

} // namespace qelt
