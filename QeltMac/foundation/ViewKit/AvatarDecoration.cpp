/*
 * Draws what surrounds an avatar: a green glow when online, a story ring and sparkles. A widget
 * gets a source through handTo(), AvatarDecorationSource::of() finds it from the widgets below,
 * and AvatarDecorationLook turns a person's state into what to draw. The painter functions keep
 * the still parts in PaintCache and draw the moving sparkles afresh. AvatarViewportRegistry
 * gathers which people are on screen and tells their sources whom to track. SparkleClock supplies
 * the phase and ticks while somebody listens and motion is allowed.
 */
#include "ViewKit/AvatarDecoration.h"

#include "ViewKit/PaintCache.h"
#include "ViewKit/RowAvatarDecorations.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtCore/QVariant>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qelt {

namespace {

// The property through which a widget holds the source handed to it.
constexpr const char* handedSource = "qeltAvatarDecorations";

// The decoration's square (side 2r + 2 x outset) around the centre, drawn once per key,
// pixel ratio and theme (the system colours have a dark variant).
void drawCentred(QPainter& painter, QPointF centre, double radius, const QString& kind, int variant,
                 const std::function<void(QPainter&, QPointF centre)>& draw)
{
    const double half = radius + AvatarDecorationPainter::outset;
    const bool dark = ViewTheme::current().colors().palette.isDark();
    // The key must name all that the drawing depends on, or a picture made for another case comes
    // back. The radius goes in as hundredths: radius 20 with a glowing unseen ring in the dark
    // theme gives avatar-ring-2000-3-dark.
    const QString key = QStringLiteral("avatar-%1-%2-%3-%4")
                            .arg(kind)
                            .arg(qRound(radius * 100))
                            .arg(variant)
                            .arg(dark ? u"dark" : u"light");
    PaintCache::draw(painter, centre - QPointF(half, half), key, QSizeF(2 * half, 2 * half), [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, QPointF(half, half));
    });
}

// The shape's coverage blurred as a shadow of that blur radius is (a Gaussian of half the
// radius as its deviation, in device pixels), painted in `colour`.
QImage shadowOf(const QImage& shape, double blurRadius, const QColor& colour)
{
    const int w = shape.width(), h = shape.height();
    const double sigma = blurRadius / 2;
    // Three deviations hold nearly all of the curve. A blurRadius of 6 gives sigma 3, reach 9 and
    // 19 weights; it must be above 0, since sigma is a divisor below.
    const int reach = int(std::ceil(3 * sigma));
    std::vector<double> kernel(std::size_t(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[std::size_t(i + reach)] = std::exp(-(i * i) / (2 * sigma * sigma));
    // Scaled to a sum of 1, so a solid area keeps its full coverage.
    for (double& k : kernel)
        k /= sum;
    std::vector<double> alpha(std::size_t(w) * h), across(alpha.size());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[std::size_t(y) * w + x] = qAlpha(line[x]) / 255.0;
    }
    const auto blur = [&](const std::vector<double>& from, std::vector<double>& to, int dx, int dy) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double v = 0;
                for (int i = -reach; i <= reach; ++i) {
                    const int sx = x + i * dx, sy = y + i * dy;
                    if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                        v += kernel[std::size_t(i + reach)] * from[std::size_t(sy) * w + sx];
                }
                to[std::size_t(y) * w + x] = v;
            }
    };
    // A Gaussian splits into a row pass and a column pass, so 19 weights cost 38 samples a pixel
    // instead of 361. Each pass needs a separate target because it reads neighbours it would
    // otherwise have overwritten.
    blur(alpha, across, 1, 0);
    blur(across, alpha, 0, 1);
    QImage out(shape.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(shape.devicePixelRatio());
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double a = std::clamp(alpha[std::size_t(y) * w + x], 0.0, 1.0) * colour.alphaF();
            // The format wants premultiplied colour; full coverage at 0.35 gives an alpha of 89.
            line[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), int(std::lround(a * 255))));
        }
    }
    return out;
}

} // namespace

AvatarDecorationLook AvatarDecorationLook::of(const AvatarDecorationState& state, bool reduceMotion)
{
    const bool unseen = state.ring == AvatarStoryState115::unseen;
    // Reduced motion takes the glow and sparkles from an unseen ring but leaves the ring itself
    // and the online glow.
    return {state.online, state.ring, unseen && !reduceMotion, unseen && !reduceMotion};
}

AvatarDecorationLook AvatarDecorationLook::of(const std::optional<QString>& userID,
                                              const AvatarDecorationSource* source, bool reduceMotion)
{
    if (!userID || userID->isEmpty() || !source)
        return {};
    return of(source->state(*userID), reduceMotion);
}

AvatarDecorationSource* AvatarDecorationSource::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // The nearest widget with the property decides, starting with the widget itself. If its
        // source has gone, the answer is null and the search does not climb further.
        const QVariant handed = w->property(handedSource);
        if (handed.isValid())
            return qobject_cast<AvatarDecorationSource*>(handed.value<QPointer<QObject>>().data());
    }
    return nullptr;
}

// A null source sets an invalid value, which removes the property, so of() looks further up again.
void AvatarDecorationSource::handTo(QWidget& widget, AvatarDecorationSource* source)
{
    // Held weakly: a source gone leaves the widget's avatars bare.
    widget.setProperty(handedSource, source ? QVariant::fromValue(QPointer<QObject>(source)) : QVariant());
    // What the widget already holds wears it from now on.
    for (UserAvatar* avatar : widget.findChildren<UserAvatar*>())
        avatar->followSource();
    for (RowAvatarDecorations* rows : widget.findChildren<RowAvatarDecorations*>())
        rows->followHandedSource();
}

namespace AvatarDecorationPainter {

void paintBehind(QPainter& painter, QPointF centre, double radius, const AvatarDecorationState& state)
{
    // Reduced motion makes no difference here, because only the online glow is read.
    paintBehind(painter, centre, radius, AvatarDecorationLook::of(state, false));
}

void paintBehind(QPainter& painter, QPointF centre, double radius, const AvatarDecorationLook& look)
{
    if (!look.glow)
        return;
    drawCentred(painter, centre, radius, QStringLiteral("glow"), 0, [radius](QPainter& p, QPointF c) {
        // From green at 0.5 just inside the avatar's edge to nothing 8 points beyond it.
        const double outer = radius + outset;
        QRadialGradient gradient(c, outer);
        QColor strong = green();
        strong.setAlphaF(0.5);
        QColor clear = green();
        clear.setAlphaF(0);
        // Inside the first stop the colour stays at 0.5. For radius 20 and an outset of 8 that
        // stop is 19 / 28, about 0.68; the max keeps it from going negative for a radius below 1.
        gradient.setColorAt(std::max(0.0, (radius - 1) / outer), strong);
        gradient.setColorAt(1, clear);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(c, outer, outer);
    });
}

void paintGlowAround(QPainter& painter, QPointF centre, double radius, const AvatarDecorationLook& look)
{
    if (!look.glow)
        return;
    // The cut is made in the cached picture, so it does not erase what the target already shows
    // inside the circle.
    drawCentred(painter, centre, radius, QStringLiteral("glow-around"), 0, [radius](QPainter& p, QPointF c) {
        paintBehind(p, c, radius, AvatarDecorationLook{true});
        // What the avatar covers is cut out.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(c, radius, radius);
    });
}

void paintFront(QPainter& painter, QPointF centre, double radius, const AvatarDecorationState& state,
                bool reduceMotion, std::optional<double> sparklePhase)
{
    paintFront(painter, centre, radius, AvatarDecorationLook::of(state, reduceMotion), sparklePhase);
}

void paintFront(QPainter& painter, QPointF centre, double radius, const AvatarDecorationLook& look,
                std::optional<double> sparklePhase)
{
    if (look.ring == AvatarStoryState115::none)
        return;
    const bool unseen = look.ring == AvatarStoryState115::unseen;
    const bool glowing = look.ringGlow;
    // Tells the ring's pictures apart in the cache: 0 for a plain grey ring, 1 for unseen, 3 for
    // unseen and glowing.
    const int variant = int(unseen) + 2 * int(glowing);
    drawCentred(painter, centre, radius, QStringLiteral("ring"), variant, [radius, unseen, glowing](QPainter& p,
                                                                                                     QPointF c) {
        const double r = radius + ringGap;
        QPen pen(unseen ? green() : grey(), ringWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        if (unseen)
            pen.setDashPattern({10 / ringWidth, 2 / ringWidth}); // 10 on, 2 off, in pen widths
        if (glowing) {
            // The ring's glow: its own dashes blurred 3 points wide in green at 0.35, under it.
            const double dpr = p.device()->devicePixelRatioF();
            // The device measures in pixels: at ratio 2 a picture 112 wide is 56 points, rendered
            // back to 112 pixels so that it lies exactly over this one. The blur is counted in
            // pixels too, hence 3 times the ratio.
            const QImage shape = PaintCache::render(QSizeF(p.device()->width(), p.device()->height()) / dpr, dpr,
                                              [&](QPainter& q) {
                                                  q.setRenderHint(QPainter::Antialiasing);
                                                  q.setPen(pen);
                                                  q.setBrush(Qt::NoBrush);
                                                  q.drawEllipse(c, r, r);
                                              });
            QColor halo = green();
            halo.setAlphaF(0.35);
            const QImage glow = shadowOf(shape, 3 * dpr, halo);
            p.drawImage(QPointF(0, 0), glow);
        }
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
    });
    // Drawn straight to the target, since the phase changes with the clock and a cached picture
    // would stand still.
    if (look.sparkles && sparklePhase)
        paintSparkles(painter, centre, radius, *sparklePhase);
}

void paintSparkles(QPainter& painter, QPointF centre, double radius, double phase)
{
    const double d = 2 * radius;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, int(std::lround(0.85 * 255))));
    for (const QPointF& p : AvatarStorySparkles115::offsets(d, d, phase)) {
        const QPointF c = centre + p;
        const QPointF diamond[4] = {c + QPointF(0, -3), c + QPointF(2, 0), c + QPointF(0, 3), c + QPointF(-2, 0)};
        painter.drawPolygon(diamond, 4);
    }
    painter.restore();
}

bool hitsRing(QPointF offset, double radius)
{
    // Takes in the whole disc out to the ring's outer edge, avatar included, and a point exactly
    // on that edge counts. The pen is centred on radius + ringGap, so half its width lies outside.
    const double reach = radius + ringGap + ringWidth / 2;
    return offset.x() * offset.x() + offset.y() * offset.y() <= reach * reach;
}

} // namespace AvatarDecorationPainter

AvatarViewportRegistry& AvatarViewportRegistry::shared()
{
    // Never deleted, so its timer is not destroyed while the program's statics are being taken
    // down.
    static auto* registry = new AvatarViewportRegistry;
    return *registry;
}

AvatarViewportRegistry::AvatarViewportRegistry(QObject* parent) : QObject(parent)
{
    // A zero single-shot timer fires once control is back in the event loop, and starting it again
    // only restarts the one pending push.
    m_push.setSingleShot(true);
    m_push.setInterval(0);
    connect(&m_push, &QTimer::timeout, this, &AvatarViewportRegistry::push);
}

// A token holds one entry: a new userID replaces the old one and an absent one removes it. A
// person shown under two tokens stays visible until both have gone.
void AvatarViewportRegistry::setVisible(QUuid token, std::optional<QString> userID, AvatarDecorationSource* source)
{
    if (userID)
        m_visible.insert(token, Shown{*userID, source});
    else
        m_visible.remove(token);
    // Every change of this pass ends in the one push of the next.
    m_push.start();
}

QSet<QString> AvatarViewportRegistry::visiblePeople() const
{
    QSet<QString> people;
    for (const Shown& shown : m_visible)
        people.insert(shown.userID);
    return people;
}

void AvatarViewportRegistry::push()
{
    QHash<AvatarDecorationSource*, QSet<QString>> people;
    for (const Shown& shown : std::as_const(m_visible))
        if (shown.source)
            people[shown.source].insert(shown.userID);
    // A source told of people before and having none now gets one empty set. It is then left out
    // of m_pushedTo, so the next push does not tell it again.
    for (const QPointer<AvatarDecorationSource>& source : std::as_const(m_pushedTo))
        if (source && !people.contains(source))
            people.insert(source, {});
    m_pushedTo.clear();
    for (auto it = people.begin(); it != people.end(); ++it) {
        if (!it.value().isEmpty())
            m_pushedTo.push_back(it.key());
        it.key()->track(std::move(it.value()), m_consumer);
    }
}

SparkleClock& SparkleClock::shared()
{
    static auto* clock = new SparkleClock;
    return *clock;
}

SparkleClock::SparkleClock(std::function<double()> now, QObject* parent) : QObject(parent), m_now(std::move(now))
{
    if (!m_now) {
        m_now = [] {
            static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
            return double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
        };
    }
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &SparkleClock::ticked);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The signal tells only of changes, so the present state is read first.
        m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { setActive(state == Qt::ApplicationActive); });
    }
}

// The phase follows absolute time: after a pause it goes on where the clock is now, not where it
// stopped.
double SparkleClock::phase() const { return isPaused() ? 0 : m_now() * radiansPerSecond; }

// exchange() returns the old value, so an unchanged setting does nothing. The timer is adjusted
// before the signal, so slots meet the clock in its new state; the two setters below work alike.
void SparkleClock::setActive(bool active)
{
    if (std::exchange(m_active, active) == active)
        return;
    refresh();
    Q_EMIT motionChanged();
}

void SparkleClock::setPowerSaving(bool saving)
{
    if (std::exchange(m_powerSaving, saving) == saving)
        return;
    refresh();
    Q_EMIT motionChanged();
}

void SparkleClock::setReduceMotion(bool reduce)
{
    if (std::exchange(m_reduceMotion, reduce) == reduce)
        return;
    refresh();
    Q_EMIT motionChanged();
}

// Listeners form a set, so one added twice still takes a single removal. Only the pointer is kept:
// a listener must be taken out before it is destroyed, or its entry keeps the timer running.
void SparkleClock::listen(const QObject* listener, bool on)
{
    on ? (void)m_listeners.insert(listener) : (void)m_listeners.remove(listener);
    refresh();
}

void SparkleClock::refresh()
{
    const bool run = !m_listeners.isEmpty() && !isPaused() && !m_reduceMotion;
    // A running timer is left alone, as start() would begin its interval anew and put off the next
    // tick.
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run)
        m_timer.stop();
}

} // namespace qelt
