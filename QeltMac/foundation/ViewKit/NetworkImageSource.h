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
    // The address of a picture the server names by the text; without one the text itself.
    using Address = std::function<std::optional<QString>(const std::optional<QString>& text)>;

    NetworkImageSource(QNetworkAccessManager& network, int maxSide, Address address = {}, QObject* parent = nullptr);
    ~NetworkImageSource() override;

    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) override;
    std::optional<QString> address(const QString& text) const override;
    QImage peek(const QUrl& url) const override { return m_images.peek(url); }

    int requestsStarted() const { return m_requests; }

private:
    QNetworkAccessManager& m_network;
    int m_maxSide;
    Address m_address;
    std::unique_ptr<SerialQueue> m_decoder;
    DecodedImages m_images;
    int m_requests = 0;
};

} // namespace qelt
