#pragma once
// The wallpaper's pictures, rendered once per process from the program's resources on a
// worker: the theme's mountains and doodles (shapes on transparency, kept as their
// coverage alone), the autumn
// landscape, its leaf atlas and the bird, flying and perched. Until they are there a picture is null
// and the views show what they show without it. Main thread.

#include <QtCore/QObject>
#include <QtGui/QImage>

#include <array>
#include <memory>

namespace qelt {

class SerialQueue;

class WallpaperArt final : public QObject {
    Q_OBJECT
public:
    enum class Picture { mountains, doodles, landscape, leaves, flightBird, perchedBird };
    static constexpr int pictureCount = 6;

    static WallpaperArt& shared();
    ~WallpaperArt() override;

    // Starts the rendering on the first call; `ready` follows once.
    void load();
    // Renders on the calling thread and waits: tests and tools only.
    void loadNow();
    bool isLoaded() const { return m_loaded; }
    // Null until loaded, or when the picture could not be rendered.
    const QImage& image(Picture picture) const { return m_images[size_t(picture)]; }

    // The picture from its resource at its own size (any thread).
    static QImage render(Picture picture);

Q_SIGNALS:
    void ready();

private:
    // Joins the worker while the application still stands: a picture half drawn when the
    // program's Gui goes away crashes its exit.
    static void stopWorker();
    WallpaperArt();
    void take(std::array<QImage, pictureCount> images);

    std::unique_ptr<SerialQueue> m_worker;
    std::array<QImage, pictureCount> m_images;
    bool m_started = false;
    bool m_loaded = false;
};

} // namespace qelt
