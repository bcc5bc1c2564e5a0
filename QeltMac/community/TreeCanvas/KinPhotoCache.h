#pragma once
// The tree canvases' photos, never waited for: a photo already in memory is answered at
// once, else one load starts and nothing is answered; when it ends the address is
// announced and the canvases redraw the cards that show it. Failed addresses are not
// tried again until a new living canvas asks for it. Photos are kept as 256 × 256
// pictures filled and cropped from the middle, made on a worker. Main thread.

#include <QtCore/QCache>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class SerialQueue;

class KinPhotoCache final : public QObject {
    Q_OBJECT
public:
    static constexpr int fillSide = 256;
    static constexpr int maxCost = 32 * 1024 * 1024;

    // Where photos come from: the address of a stored path (none: no photo) and the load
    // of an address, delivering a null picture on failure.
    struct Pipeline {
        std::function<std::optional<QString>(const QString& text)> address;
        std::function<void(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver)> load;
    };

    // Over the kit's image source of the process (one per account: its photos end with it).
    static std::unique_ptr<KinPhotoCache> overKitImages(QObject* parent = nullptr);
    explicit KinPhotoCache(Pipeline pipeline, QObject* parent = nullptr);
    ~KinPhotoCache() override;

    // The photo of the address as the person record holds it; null when none is in memory.
    QImage image(const std::optional<QString>& avatarUrl);
    // Whether image() would answer a photo now, starting nothing.
    bool isReady(const std::optional<QString>& avatarUrl) const;
    void clearFailed() { m_failed.clear(); }
    // Forgets everything: photos, loads under way and failures.
    void clear();

    bool isLoading(const QString& avatarUrl) const { return m_loading.contains(avatarUrl); }
    bool hasFailed(const QString& avatarUrl) const { return m_failed.contains(avatarUrl); }

    // Makes the square fill of a decoded picture (on the worker).
    static QImage fill(const QImage& image, int side);

Q_SIGNALS:
    void didLoad(const QString& avatarUrl);

private:
    std::optional<QUrl> urlFor(const std::optional<QString>& avatarUrl) const;

    Pipeline m_pipeline;
    std::unique_ptr<SerialQueue> m_worker;
    QCache<QString, QImage> m_photos;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    // Moves with every clear: a photo asked for before it is dropped.
    quint64 m_resetRevision = 0;
};

} // namespace qelt
