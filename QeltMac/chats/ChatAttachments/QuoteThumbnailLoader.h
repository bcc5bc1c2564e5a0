#pragma once
// The thumbnails of quoted attachments, beside a reply's quote: small, few and never the
// full media. At most two load at once in the whole program (a third gets nothing and is
// not queued); a photo not yet sent is read only from the chat's outbox folder; a server
// preview comes from the shared image cache, else is downloaded without credentials into
// it, at most 512 KiB; every picture is decoded off the main thread to 112 pixels.

#include "ChatFeed/MessageAttachments.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qelt {

class MediaFiles;
class SerialQueue;

class QuoteThumbnailLoader final : public QObject, public FeedPictureSource {
    Q_OBJECT
public:
    static constexpr int maxLoads = 2;
    static constexpr int maxSide = 112;
    static constexpr qint64 maxBytes = 512 * 1024;
    static constexpr int timeoutMs = 60'000;

    // `outbox`: the signed-in account's outbox folder now; empty without one.
    QuoteThumbnailLoader(MediaFiles& files, std::function<QString()> outbox, QObject* parent = nullptr);
    ~QuoteThumbnailLoader() override;

    // A photo not yet sent: its file; a preview: its address on the server.
    std::optional<QUrl> address(const Attachment& attachment) const override;
    // `context` gone stands for "the quote shows something else now": what comes is dropped.
    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) override;

    int activeLoads() const { return m_active; }

    // At most `maxBytes` of the file; empty when it cannot be read or is larger. Blocking.
    static QByteArray readBounded(const QString& path);
    // Whether `path`, its links resolved, lies inside `folder` (its links resolved). Blocking.
    static bool isInside(const QString& path, const QString& folder);
    // The picture, upright as its orientation says, its longer side at most `maxSide`;
    // null when the data are no picture. Blocking.
    static QImage decodeThumbnail(const QByteArray& data);

private:
    QCoro::Task<QImage> fetch(QUrl url, QPointer<QObject> context);
    QCoro::Task<QImage> decode(QByteArray data);
    QCoro::Task<std::optional<QByteArray>> download(QUrl url);

    MediaFiles& m_files;
    std::function<QString()> m_outbox;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<SerialQueue> m_worker;
    int m_active = 0;
};

} // namespace qelt
