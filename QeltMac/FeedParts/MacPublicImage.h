#pragma once
// One picture of public content by its absolute address, filling the frame its owner gives
// it with its proportions kept (the overflow is the owner's to clip, or fitted inside
// when asked). While it loads it shows a grey plate with a small spinner, after a failure
// the photo mark. Loading is the loader's: the view asks once per address.
//
// The loader below is the one road of public pictures (feed cards, channel posts, the
// photo sheet): decoded thumbnails kept for the process under the sign-in's key, the raw
// bytes in the disk data cache, the capped public download for the rest, decoding away
// from the main thread.

#include "Api/APIRequestSession.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <list>
#include <optional>

class QPainter;

namespace qelt {

class KitSpinner;
class PublicImageLoader;

class MacPublicImage final : public QWidget {
    Q_OBJECT
public:
    // Delivers at most once, on the main thread, while `context` lives; a null image is a failure.
    using Loader = std::function<void(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver)>;
    enum class Mode { fill, fit };
    enum class State { loading, shown, failed };

    explicit MacPublicImage(Loader loader, Mode mode = Mode::fill, QWidget* parent = nullptr);

    // A new address starts again from the plate; the same address changes nothing.
    void setURL(std::optional<QUrl> url);
    const std::optional<QUrl>& url() const { return m_url; }
    State state() const { return m_state; }
    const QImage& image() const { return m_image; }
    // The picture's rectangle in the view: filled (may overflow) or fitted inside.
    QRectF pictureRect() const;
    // The look without a picture: the grey plate, with the photo mark when it failed and,
    // while it loads, the spinner at `spinAngle` (none: the owner's spinner turns there).
    static void paintPlate(QPainter& painter, const QRectF& rect, State state, std::optional<int> spinAngle);
    // The picture filling `rect` with its proportions kept, centred (the overflow is the
    // owner's to clip).
    static QRectF filledRect(const QSizeF& picture, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSpinner();

    Loader m_loader;
    Mode m_mode;
    std::optional<QUrl> m_url;
    State m_state = State::loading;
    QImage m_image;
    // Each load answers only while it is the newest.
    QPointer<QObject> m_request;
    quint64 m_loads = 0;
    KitSpinner* m_spinner = nullptr;
};

// Decoded public pictures by key, the least recently used going first once either bound
// is passed. Main thread.
class PublicThumbnailCache {
public:
    static constexpr qint64 defaultCostLimit = 33'554'432;
    static constexpr int defaultCountLimit = 100;

    explicit PublicThumbnailCache(qint64 costLimit = defaultCostLimit, int countLimit = defaultCountLimit);
    // The one cache of the process, never released.
    static PublicThumbnailCache& shared();
    // Bytes per row times the height.
    static qint64 costOf(const QImage& image);

    // Null when the key is not kept; a hit counts as a use.
    QImage find(const QString& key);
    void insert(const QString& key, const QImage& image);
    int count() const { return int(m_entries.size()); }
    qint64 cost() const { return m_cost; }

private:
    struct Entry {
        QString key;
        QImage image;
    };
    qint64 m_costLimit;
    int m_countLimit;
    qint64 m_cost = 0;
    std::list<Entry> m_entries; // newest use first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

// What the loader reaches outside: the sign-in, the disk data cache and the download.
struct PublicImagePorts {
    std::function<APIRequestSession()> session;
    std::function<bool(const APIRequestSession&)> isCurrent;
    // The bytes the data cache keeps for the address; none when it keeps none.
    std::function<QCoro::Task<std::optional<QByteArray>>(QUrl url)> cachedBytes;
    std::function<void(const QUrl& url, const QByteArray& bytes)> storeBytes;
    // The public download, https only and capped at the byte limit; throws when it fails.
    std::function<QCoro::Task<QByteArray>(QUrl url)> fetch;
};

class PublicImageLoader final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 byteLimit = 10'485'760;
    static constexpr int maxPixelSize = 2048;
    // Stored sizes above this are refused before decoding: most decoders do not scale
    // while they decode, and a small file can declare a huge picture.
    static constexpr qint64 maxStoredPixels = 50'000'000;

    // Without a cache the process's shared one.
    explicit PublicImageLoader(PublicImagePorts ports, PublicThumbnailCache* cache = nullptr, QObject* parent = nullptr);

    // "<user>:<generation>:<address>", the user empty when there is none.
    static QString cacheKey(const APIRequestSession& session, const QUrl& url);
    // At most `maxPixelSize` on the long side, turned as the file says; null for bytes
    // over the limit, that do not decode or that declare too many pixels. Any thread.
    static QImage decodeThumbnail(const QByteArray& bytes);

    // A view's load: `deliver` gets the picture, or a null one when it failed; nothing
    // when the sign-in changed meanwhile or `context` went.
    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver);
    MacPublicImage::Loader loader();
    // For painted rows: the kept picture, else null and one load for `context`, after
    // which `arrived` runs. An address that failed is not asked again until `retry`.
    QImage picture(const QUrl& url, QObject* context, std::function<void()> arrived);
    struct Tile {
        QImage image;
        MacPublicImage::State state = MacPublicImage::State::loading;
    };
    // The same, with whether it still loads or failed.
    Tile tile(const QUrl& url, QObject* context, std::function<void()> arrived);
    // A failed address is asked again at its next picture (its tile came back on screen).
    void retry(const QUrl& url);
    QImage peek(const QUrl& url);
    // Loads begun and not yet ended, whatever their end.
    int loadsRunning() const { return m_running; }

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage&)> deliver;
    };
    bool wait(const QString& key, QObject* context, std::function<void(const QImage&)> deliver, bool once);
    QCoro::Task<void> run(QString key, QUrl url, APIRequestSession session);
    bool anyoneWaits(const QString& key) const;
    void finish(const QString& key, const QImage& image);

    PublicImagePorts m_ports;
    PublicThumbnailCache* m_cache;
    QHash<QString, QList<Waiter>> m_waiting;
    QSet<QString> m_failed;
    int m_running = 0;
};

// The public pictures of one painted list: each tile filled with its picture or drawn as
// MacPublicImage draws its plate, the spinners turning while any shows; a picture that
// failed is asked again when its tile comes back on screen (as a tile made anew would).
class PublicPictureTiles final : public QObject {
    Q_OBJECT
public:
    // `surface` is what the tiles are painted on (a list's viewport); it is repainted where
    // spinners turn and when a picture arrives.
    explicit PublicPictureTiles(QWidget* surface, PublicImageLoader* loader = nullptr);

    void setLoader(PublicImageLoader* loader);
    PublicImageLoader* loader() const { return m_loader; }
    // The addresses whose tiles are on screen now.
    void setOnScreen(const QSet<QUrl>& urls);
    // Draws the tile of `url` into `rect` (no address: the failed look); the caller clips.
    void paint(QPainter& painter, const QRectF& rect, const std::optional<QUrl>& url);
    MacPublicImage::State state(const QUrl& url);
    bool isSpinning() const { return m_spin.isActive(); }

private:
    QPointer<PublicImageLoader> m_loader;
    QPointer<QWidget> m_surface;
    QSet<QUrl> m_onScreen;
    QTimer m_spin;
    int m_angle = 0;
    // Where spinners were painted since the last step, in the surface's coordinates.
    QRegion m_spinning;
};

} // namespace qelt
