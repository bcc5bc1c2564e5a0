/*
 * Paints a conversation's background in one of several looks, and moves it slightly with the
 * pointer. Settings, theme, application state and pointer events all end up changing a few
 * members: the choice, the target offset, the shown offset and a dirty flag. For the theme look,
 * painting goes through two caches: buildLayers makes the pictures for a size and colour, and
 * paintEvent composes them for the current glide place and copies the result. The other looks are
 * child widgets, made on first use and hidden afterwards, over a plain fill. The autumn child gets
 * its state through syncScene, so whatever changes one of its inputs has to end there.
 */
#include "ChatVisuals/MacWallpaper.h"

#include "Account/LocalSettingsPort.h"
#include "Account/ServerSettingsPort.h"
#include "Appearance/ChatWallpapers.h"
#include "ChatVisuals/MacAutumnLandscapeScene.h"
#include "ChatVisuals/WallpaperArt.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/HeritageBackground.h"
#include "Shell/HiddenAccessible.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QEasingCurve>
#include <QtGui/QAccessible>
#include <QtGui/QGuiApplication>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

namespace qelt {

namespace {

// Qt passes the class name with its namespace as the key, so the literal has to follow any
// renaming of the class. Null for other keys lets Qt go on to its other factories.
QAccessibleInterface* hiddenWallpaperFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("qelt::MacWallpaper"))
        if (auto* w = qobject_cast<MacWallpaper*>(object))
            return new HiddenAccessible(w);
    return nullptr;
}

// The picture scaled to fill the size keeping its aspect, centred, in the ink colour:
// only its alpha counts.
QPixmap tinted(const QImage& picture, QSize pixels, qreal dpr, const QColor& ink)
{
    // A null picture skips the drawing and leaves a fully transparent pixmap, so callers can draw
    // the result without asking whether the art has loaded.
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (!picture.isNull() && !pixels.isEmpty()) {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The side that overflows is cut evenly at both ends. A 200x100 picture in a 100x100 area
        // stays 200x100 and is drawn at x = (100 - 200) / 2 = -50.
        const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(pixels), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2,
                           fitted.width(), fitted.height()),
                    picture);
        // SourceIn keeps the alpha already drawn and replaces the colour, so the fill recolours
        // the shape and leaves the empty pixels empty.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), ink);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(out));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

QTransform MacWallpaper::layerTransform(const WallpaperParallax::Transform& t, QSizeF area)
{
    // QTransform products apply from left to right: centre to origin, scale, then back with the
    // shift added. In a 400x300 area with scale 1.1 and shift (5, 0), the centre (200, 150) goes
    // to (205, 150) and the corner (0, 0) to (-15, -15).
    const double cx = area.width() / 2;
    const double cy = area.height() / 2;
    return QTransform::fromTranslate(-cx, -cy) * QTransform::fromScale(t.scale, t.scale)
           * QTransform::fromTranslate(cx + t.x, cy + t.y);
}

MacWallpaper::MacWallpaper(LocalSettingsPort& settings, ServerSettingsPort* server, QWidget* parent)
    : MacWallpaper(settings, server, SparkleClock::shared(), parent)
{
}

MacWallpaper::MacWallpaper(LocalSettingsPort& settings, ServerSettingsPort* server, SparkleClock& motion,
                           QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_server(server)
    , m_motion(motion)
    , m_active(QGuiApplication::applicationState() == Qt::ApplicationActive)
{
    // Factories are registered for the whole process, so the static initialiser keeps a second
    // wallpaper from installing the same one again.
    static const bool installed = [] {
        QAccessible::installFactory(hiddenWallpaperFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("chatWallpaper"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt no longer clears the background before a paint, so each branch of paintEvent has to cover
    // the whole view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);

    m_glide = new QVariantAnimation(this);
    m_glide->setDuration(glideMs);
    m_glide->setEasingCurve(QEasingCurve::OutCubic);
    // The shown offset is kept up to date under any choice, so the theme's pictures stand in the
    // right place when it is chosen again. Only the theme draws from it here, hence the condition
    // on the repaint.
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toPointF();
        if (m_choice == ChatWallpaperChoice::theme)
            update();
    });

    m_resized = new QTimer(this);
    m_resized->setSingleShot(true);
    m_resized->setInterval(resizeSettleMs);
    // Runs once the restarts from resizeEvent stop, and has the stretched pictures rebuilt at the
    // final size.
    connect(m_resized, &QTimer::timeout, this, [this] {
        m_layersDirty = true;
        update();
    });

    connect(&settings, &LocalSettingsPort::chatWallpaperChoiceChanged, this, &MacWallpaper::applyChoice);
    connect(&settings, &LocalSettingsPort::chatWallpaperParallaxStrengthChanged, this, &MacWallpaper::motionChanged);
    connect(&settings, &LocalSettingsPort::autumnAppearanceChanged, this, &MacWallpaper::syncScene);
    connect(&motion, &SparkleClock::motionChanged, this, &MacWallpaper::motionChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setApplicationActive(state == Qt::ApplicationActive); });
    // The gradient and the ink are baked into the pixmaps, so a colour change needs a rebuild and
    // not just a repaint. The scene gets its palette through syncScene.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        m_layersDirty = true;
        syncScene();
        update();
    });
    // If the art was loaded earlier, `ready` does not come again, but the first paint builds the
    // layers anyway and finds the images there. Otherwise that paint shows the gradient alone
    // until the signal arrives.
    WallpaperArt& art = WallpaperArt::shared();
    connect(&art, &WallpaperArt::ready, this, [this] {
        m_layersDirty = true;
        update();
    });
    art.load();
    // The pointer is followed over everything that lies above it in its window.
    qApp->installEventFilter(this);
    applyChoice();
}

MacWallpaper::~MacWallpaper() = default;

bool MacWallpaper::powerSaving() const { return m_motion.powerSaving(); }

bool MacWallpaper::reduceMotion() const { return m_motion.reduceMotion(); }

bool MacWallpaper::motionAllowed() const
{
    return m_settings.chatWallpaperMotion() && !reduceMotion() && m_active && !powerSaving();
}

int MacWallpaper::strength() const
{
    // Unlike motionAllowed, this ignores activation and power saving. When either of them ends the
    // motion, the strength stays as it was and the pictures glide back to the centre.
    return m_settings.chatWallpaperMotion() && !reduceMotion() ? m_settings.chatWallpaperParallaxStrength() : 0;
}

MacWallpaper::Layers MacWallpaper::layers() const
{
    const int s = strength();
    // Both layers take the same strength and offset and differ only in their travel. The offset is
    // the glide's current one, not its target, so each animation step gives a new result and with
    // it a new composition.
    return {WallpaperParallax::transform(width(), height(), s, m_shown.x(), m_shown.y(),
                                         WallpaperParallax::backgroundTravel),
            WallpaperParallax::transform(width(), height(), s, m_shown.x(), m_shown.y(),
                                         WallpaperParallax::foregroundTravel)};
}

void MacWallpaper::applyChoice()
{
    // Stored before anything else because syncScene, called below, does nothing unless the choice
    // is already the autumn scene.
    m_choice = m_settings.chatWallpaperChoice();
    // The second layer is swapped at once.
    if (m_choice == ChatWallpaperChoice::admin) {
        if (!m_admin) {
            m_admin = new HeritageBackground(adminOpacity, true, this);
            if (m_server) {
                m_admin->setImageURL(m_server->heritageImageURL());
                // The picture is the connection's context object, so the connection ends with it.
                connect(m_server, &ServerSettingsPort::heritageImageURLChanged, m_admin, [this] {
                    if (m_server && m_admin)
                        m_admin->setImageURL(m_server->heritageImageURL());
                });
            }
        }
        // No layout manages the child, so it gets its size here and from then on in resizeEvent.
        // The explicit show is needed because a child added to a visible parent starts hidden.
        m_admin->setGeometry(rect());
        m_admin->show();
    } else if (m_admin) {
        m_admin->hide();
    }
    if (m_choice == ChatWallpaperChoice::autumnLandscape) {
        if (!m_scene)
            m_scene = new MacAutumnLandscapeScene(this);
        m_scene->setGeometry(rect());
        m_scene->show();
        syncScene();
    } else if (m_scene) {
        // Hidden, the scene stops its clock.
        m_scene->hide();
    }
    update();
}

void MacWallpaper::syncScene()
{
    // A hidden scene is left with its last configuration. applyChoice brings it up to date when it
    // is shown again.
    if (!m_scene || m_choice != ChatWallpaperChoice::autumnLandscape)
        return;
    // The scene takes each pointer offset at once; only the theme's pictures glide.
    m_scene->configure(ViewTheme::current().colors().palette, m_settings.chatWallpaperParallaxStrength(),
                       m_settings.autumnAppearance(), m_pointer, motionAllowed());
}

void MacWallpaper::motionChanged()
{
    // Motion that stops recentres the pictures; motion that starts waits for the pointer.
    if (!motionAllowed())
        glideTo(QPointF());
    // Needed even after glideTo, which returns before its own sync when the pointer is already
    // centred. A changed strength would then not reach the scene.
    syncScene();
    update();
}

void MacWallpaper::setApplicationActive(bool active)
{
    if (m_active == active)
        return;
    // Set before glideTo, whose syncScene reads motionAllowed and would otherwise still see the
    // old state.
    m_active = active;
    if (!active)
        glideTo(QPointF());
    syncScene();
}

void MacWallpaper::pointerMoved(QPointF local)
{
    const QRectF area(0, 0, width(), height());
    const bool inside = local.x() >= area.left() && local.x() <= area.right() && local.y() >= area.top()
                        && local.y() <= area.bottom();
    if (!inside || !motionAllowed()) {
        glideTo(QPointF());
        return;
    }
    // Maps a position to -1...1 with 0 in the middle: x = 300 in a width of 400 gives 2 * 300 /
    // 400 - 1 = 0.5. The lower bound of 1 on the length prevents a division by zero in an empty
    // view.
    const auto axis = [](double p, double length) { return std::clamp(2 * p / std::max(length, 1.0) - 1, -1.0, 1.0); };
    glideTo(QPointF(axis(local.x(), width()), axis(local.y(), height())));
}

void MacWallpaper::pointerLeft()
{
    glideTo(QPointF());
}

void MacWallpaper::glideTo(QPointF pointer)
{
    // Pointer moves outside the view ask for the centre again and again. Without this return each
    // of them would restart the glide and configure the scene anew.
    if (pointer == m_pointer)
        return;
    m_pointer = pointer;
    syncScene();
    // Nobody sees a hidden view glide, so the shown offset jumps to the target and the next paint
    // starts from there.
    if (!isVisible()) {
        m_glide->stop();
        m_shown = pointer;
        return;
    }
    m_glide->stop();
    // Starting from the shown offset lets a new target in mid-glide carry on from the current
    // place without a jump.
    m_glide->setStartValue(m_shown);
    m_glide->setEndValue(pointer);
    m_glide->start();
}

bool MacWallpaper::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // As a filter on the application this sees events of objects that are not widgets too, so the
    // type check has to come before the cast.
    if ((type == QEvent::MouseMove || type == QEvent::Leave) && watched->isWidgetType() && isVisible()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == window()) {
            // Leave also comes when the pointer passes from one child widget to another. Only the
            // window's own Leave means that the pointer has gone.
            if (type == QEvent::Leave && widget == window())
                pointerLeft();
            else if (type == QEvent::MouseMove)
                pointerMoved(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MacWallpaper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With no earlier pictures there is nothing to stretch, so they are built at the next paint.
    // Otherwise each resize restarts the timer and puts the rebuild off.
    if (m_base.isNull())
        m_layersDirty = true;
    else
        m_resized->start();
    if (m_admin)
        m_admin->setGeometry(rect());
    if (m_scene)
        m_scene->setGeometry(rect());
}

void MacWallpaper::buildLayers(qreal dpr)
{
    // Device pixels, so a 300x200 view at ratio 2 gets 600x400 pictures.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    m_layersDirty = false;
    // The count is part of the composed picture's key. It makes a rebuild count as a change even
    // when size, ratio, offset and darkness are the same.
    ++m_layerBuilds;
    const KitColors& colors = ViewTheme::current().colors();
    const ChatWallpaperStyle style = ChatWallpapers::style(colors.palette);
    QPixmap base(pixels);
    base.setDevicePixelRatio(dpr);
    {
        QPainter p(&base);
        const QRectF area{QPointF(), QSizeF(size())};
        // A new pixmap has undefined contents, so the whole area is filled before the gradient
        // goes over it.
        p.fillRect(area, colors.background);
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, kitColor(style.top));
        gradient.setColorAt(1, kitColor(style.bottom));
        p.fillRect(area, gradient);
    }
    m_base = base;
    const WallpaperArt& art = WallpaperArt::shared();
    const QColor ink = kitColor(style.ink);
    m_mountains = tinted(art.image(WallpaperArt::Picture::mountains), pixels, dpr, ink);
    m_doodles = tinted(art.image(WallpaperArt::Picture::doodles), pixels, dpr, ink);
}

void MacWallpaper::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const KitColors& colors = ViewTheme::current().colors();
    if (m_choice != ChatWallpaperChoice::theme) {
        // The admin picture and the autumn scene lie over the base colour as views of their own.
        p.fillRect(rect(), colors.background);
        // Frees the composed picture while another look is shown. The null check below then
        // composes it afresh when the theme returns.
        m_composed = QPixmap();
        return;
    }
    // At the pixel ratio of what is painted on (the screen's, or a picture's): a painter
    // redirected into a picture still names the view as its device.
    const qreal dpr = PaintCache::pixelRatio(p);
    // The ratio changes when the window moves to a screen of another density, without any resize
    // to mark the layers dirty.
    if (m_layersDirty || m_base.isNull() || !qFuzzyCompare(m_base.devicePixelRatioF(), dpr))
        buildLayers(dpr);
    // Has to follow buildLayers, which raises the build count recorded here.
    const Composed now{size(), dpr, layers(), colors.palette.isDark(), m_layerBuilds};
    if (m_composed.isNull() || !(m_composedOf == now)) {
        QPixmap composed((QSizeF(size()) * dpr).toSize());
        composed.setDevicePixelRatio(dpr);
        {
            QPainter c(&composed);
            paintLayers(c, now.layers, now.dark);
        }
        m_composed = composed;
        m_composedOf = now;
        ++m_compositions;
    }
    p.drawPixmap(0, 0, m_composed);
}

void MacWallpaper::paintLayers(QPainter& p, const Layers& t, bool dark) const
{
    const QRectF area{QPointF(), QSizeF(size())};
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Equal logical sizes allow a plain copy. They differ between a resize and the rebuild after
    // it, and then the old base is stretched over the new area.
    if (m_base.deviceIndependentSize() == area.size())
        p.drawPixmap(0, 0, m_base);
    else
        p.drawPixmap(area, m_base, QRectF(m_base.rect()));
    // Painting is clipped to the view: the enlarged pictures never spill.
    p.setOpacity(dark ? mountainsDarkOpacity : mountainsOpacity);
    // setTransform replaces the previous transform, so the doodles below do not inherit the
    // mountains' shift. The base was drawn before any opacity or transform was set and stays fixed
    // and opaque.
    p.setTransform(layerTransform(t.mountains, area.size()));
    p.drawPixmap(area, m_mountains, QRectF(m_mountains.rect()));
    p.setOpacity(dark ? doodlesDarkOpacity : doodlesOpacity);
    p.setTransform(layerTransform(t.doodles, area.size()));
    p.drawPixmap(area, m_doodles, QRectF(m_doodles.rect()));
}

} // namespace qelt
