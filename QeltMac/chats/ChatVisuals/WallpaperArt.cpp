#include "ChatVisuals/WallpaperArt.h"

#include "ChatVisuals/MacBirdAssets.h"

#include "Support/SerialQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

static void initWallpaperResources()
{
    // A static library's resources are not registered unless something asks for them.
    Q_INIT_RESOURCE(wallpaper);
}

namespace qelt {

namespace {

const char* resourceOf(WallpaperArt::Picture picture)
{
    switch (picture) {
    case WallpaperArt::Picture::mountains: return ":/wallpaper/ChatWallpaperMountains.svg";
    case WallpaperArt::Picture::doodles: return ":/wallpaper/ChatWallpaperDoodles.svg";
    case WallpaperArt::Picture::landscape: return ":/wallpaper/ChatAutumnLandscape063.svg";
    case WallpaperArt::Picture::leaves: return ":/wallpaper/ChatAutumnLeaves063.svg";
    case WallpaperArt::Picture::flightBird: return ":/wallpaper/autumnBirdFlight.svg";
    case WallpaperArt::Picture::perchedBird: return ":/wallpaper/autumnBirdPerched.svg";
    }
    return "";
}


// The small pictures are drawn at twice their design size so that they stay sharp when enlarged.
int renderScale(WallpaperArt::Picture picture)
{
    return picture == WallpaperArt::Picture::leaves || picture == WallpaperArt::Picture::flightBird
            || picture == WallpaperArt::Picture::perchedBird
        ? 2
        : 1;
}

// The theme's pictures are only ever used for their shape (the wallpaper tints them):
// kept as coverage alone, a quarter of their colour form, for as long as the process runs.
bool isShape(WallpaperArt::Picture picture)
{
    return picture == WallpaperArt::Picture::mountains || picture == WallpaperArt::Picture::doodles;
}

std::array<QImage, WallpaperArt::pictureCount> renderAll()
{
    std::array<QImage, WallpaperArt::pictureCount> images;
    for (int i = 0; i < WallpaperArt::pictureCount; ++i) {
        const WallpaperArt::Picture picture = WallpaperArt::Picture(i);
        QImage image = WallpaperArt::render(picture);
        // The bird is placed and sized by its outline, not by its canvas.
        if (picture == WallpaperArt::Picture::flightBird || picture == WallpaperArt::Picture::perchedBird)
            image = MacBirdAssets::trimmed(image);
        images[size_t(i)] = isShape(picture) ? image.convertToFormat(QImage::Format_Alpha8) : std::move(image);
    }
    return images;
}

} // namespace

WallpaperArt& WallpaperArt::shared()
{
    static WallpaperArt* art = new WallpaperArt;
    return *art;
}

WallpaperArt::WallpaperArt()
{
    initWallpaperResources();
}

WallpaperArt::~WallpaperArt() = default;

QImage WallpaperArt::render(Picture picture)
{
    QSvgRenderer renderer(QString::fromLatin1(resourceOf(picture)));
    if (!renderer.isValid())
        return {};
    const QSize size = renderer.defaultSize() * renderScale(picture);
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return image;
}

void WallpaperArt::load()
{
    if (m_started)
        return;
    m_started = true;
    m_worker = std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.wallpaper-art"),
                                             SerialQueue::Priority::utility);
    qAddPostRoutine(&WallpaperArt::stopWorker);
    QPointer<WallpaperArt> self(this);
    m_worker->submit([self] {
        std::array<QImage, pictureCount> images = renderAll();
        QMetaObject::invokeMethod(
            qApp, [self, images = std::move(images)]() mutable {
                if (self)
                    self->take(std::move(images));
            },
            Qt::QueuedConnection);
    });
}

void WallpaperArt::stopWorker() { shared().m_worker.reset(); }

void WallpaperArt::loadNow()
{
    if (m_loaded)
        return;
    m_started = true;
    take(renderAll());
}

void WallpaperArt::take(std::array<QImage, pictureCount> images)
{
    if (m_loaded)
        return;
    m_images = std::move(images);
    m_loaded = true;
    Q_EMIT ready();
}

} // namespace qelt
