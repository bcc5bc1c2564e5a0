#pragma once
// The picture behind a conversation and behind the call screen: the base colour, then
// by the user's choice nothing more, the administrators' picture under its strong scrim,
// the theme's gradient with its tinted mountains and doodles, or the autumn scene. The
// theme's pictures and the autumn planes glide a few points after the pointer while
// motion is allowed: the user's motion setting on, reduced motion off, the application
// active and power saving off. It reads the device settings and the colours itself and
// redraws only when they, the pointer's glide or the scene change. It takes no clicks
// and is hidden from screen readers. Main thread.

#include "Appearance/WallpaperParallax.h"
#include "Settings/ChatWallpaperChoice.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

namespace qelt {

class HeritageBackground;
class LocalSettingsPort;
class MacAutumnLandscapeScene;
class ServerSettingsPort;
class SparkleClock;

class MacWallpaper final : public QWidget {
    Q_OBJECT
public:
    static constexpr int glideMs = 200;
    static constexpr int resizeSettleMs = 150;
    static constexpr double adminOpacity = 0.3;
    static constexpr double mountainsOpacity = 0.15;
    static constexpr double mountainsDarkOpacity = 0.12;
    static constexpr double doodlesOpacity = 0.25;
    static constexpr double doodlesDarkOpacity = 0.22;

    // The stores and the motion outlive it. No server store: the administrators' picture
    // is never there. No motion: the view kit's (the desktop's reduced motion and power saving).
    MacWallpaper(LocalSettingsPort& settings, ServerSettingsPort* server, QWidget* parent = nullptr);
    MacWallpaper(LocalSettingsPort& settings, ServerSettingsPort* server, SparkleClock& motion,
                 QWidget* parent = nullptr);
    ~MacWallpaper() override;

    ChatWallpaperChoice choice() const { return m_choice; }
    // The pointer offset the pictures glide to, each axis in -1...1 (0: centred).
    QPointF pointer() const { return m_pointer; }
    // Where the glide is now.
    QPointF shownPointer() const { return m_shown; }
    bool isActive() const { return m_active; }
    bool powerSaving() const;
    bool reduceMotion() const;
    // Motion on, reduced motion off, active and no power saving.
    bool motionAllowed() const;
    // The strength the theme's pictures move at: 0 unless motion is on and not reduced.
    int strength() const;

    struct Layers {
        WallpaperParallax::Transform mountains;
        WallpaperParallax::Transform doodles;
        friend bool operator==(const Layers&, const Layers&) = default;
    };
    // The theme pictures' scale and shift at the glide's place now.
    Layers layers() const;

    // The application's activation, as the application reports it.
    void setApplicationActive(bool active);
    // The pointer at `local` (its own coordinates), or gone from it.
    void pointerMoved(QPointF local);
    void pointerLeft();

    QVariantAnimation* glide() const { return m_glide; }
    HeritageBackground* adminPicture() const { return m_admin; }
    MacAutumnLandscapeScene* autumnScene() const { return m_scene; }
    // How often the tinted pictures were made for a size or colour, and the pictures as made.
    int layerBuilds() const { return m_layerBuilds; }
    // How often the layers were composed into the picture the paints copy.
    int compositions() const { return m_compositions; }
    const QPixmap& mountainsLayer() const { return m_mountains; }
    const QPixmap& doodlesLayer() const { return m_doodles; }
    // Scaled about the area's centre, then shifted.
    static QTransform layerTransform(const WallpaperParallax::Transform& t, QSizeF area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyChoice();
    void glideTo(QPointF pointer);
    void motionChanged();
    void syncScene();
    void buildLayers(qreal dpr);
    void paintLayers(QPainter& painter, const Layers& layers, bool dark) const;

    LocalSettingsPort& m_settings;
    QPointer<ServerSettingsPort> m_server;
    SparkleClock& m_motion;
    ChatWallpaperChoice m_choice = ChatWallpaperChoice::theme;
    bool m_active = false;
    QPointF m_pointer;
    QPointF m_shown;
    QVariantAnimation* m_glide = nullptr;
    HeritageBackground* m_admin = nullptr;
    MacAutumnLandscapeScene* m_scene = nullptr;
    // The theme's base (colour and gradient) and its two tinted pictures, at the view's size.
    QPixmap m_base;
    QPixmap m_mountains;
    QPixmap m_doodles;
    bool m_layersDirty = true;
    // While the view is being resized the pictures of the last size are stretched, and
    // made anew once the size has stood still for a moment.
    QTimer* m_resized = nullptr;
    int m_layerBuilds = 0;
    // The layers composed at one glide place, size, pixel ratio and look. A feed that
    // scrolls over the wallpaper repaints all of it, and the pictures' smooth, scaled,
    // translucent draws cost the painting thread milliseconds each time (the raster engine
    // hands them to its threads and waits), where a copy of the composed picture costs little.
    struct Composed {
        QSize size;
        qreal dpr = 0;
        Layers layers;
        bool dark = false;
        int builds = -1;
        friend bool operator==(const Composed&, const Composed&) = default;
    };
    QPixmap m_composed;
    Composed m_composedOf;
    int m_compositions = 0;
};

} // namespace qelt
