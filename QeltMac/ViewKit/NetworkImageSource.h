#pragma once
// The kit's image pipeline over the network: one download per address at a time, the
// body held to a byte limit, decoding on a worker to a bounded size, and a memory cache
// of the decoded pictures that serves every size.

#include "ViewKit/DecodedImages.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

class QNetworkAccessManager;

namespace qelt {

class SerialQueue;

class NetworkImageSource : public QObject, public KitImageSource {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    NetworkImageSource(QNetworkAccessManager& network, int maxSide, QObject* parent = nullptr);
    ~NetworkImageSource() override;

    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) override;

    int requestsStarted() const { return m_requests; }

private:
    QNetworkAccessManager& m_network;
    int m_maxSide;
    std::unique_ptr<SerialQueue> m_decoder;
    DecodedImages m_images;
    int m_requests = 0;
};

} // namespace qelt
