/*
 * Shows a small bird that lands on a chat bubble, sits and flies off, while a rules machine
 * decides when and where. Settings, bubble frames, user input and visibility are gathered into a
 * context, and refresh hands that to the machine, draws the phase it answers with and sets one
 * timer for its next deadline. Only that timer advances the machine; other triggers merely update
 * it. Entering a phase sets the picture and starts a flight or a fixed placement, and each
 * animation step then moves and fades the bird between two stored frames.
 */
#include "ChatVisuals/MacBubbleBirdView.h"

#include "Account/LocalSettingsPort.h"
#include "ChatVisuals/MacBirdAssets.h"
#include "ChatVisuals/WallpaperArt.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/KitAccessible.h"

#include <QtCore/QRandomGenerator>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

AutumnBirdRules::Rect toRect(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
QRectF toQRect(const AutumnBirdRules::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// A window-modal dialog over the window stands in for a sheet attached to it.
bool sheetOver(const QWidget* window)
{
    if (!window)
        return false;
    // A window that is itself the active modal one does not count as covered.
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != window && modal->isVisible();
}

} // namespace

// Durations are in seconds: render turns a landingDuration of 1 into 1000 ms and a takeoffDuration
// of 0.8 into 800 ms.
AutumnBirdRules::Configuration MacBubbleBirdView::configuration()
{
    AutumnBirdRules::Configuration c;
    c.idleDelay = 12;
    c.probability = 0.08;
    c.retryDelay = 60;
    c.minimumCooldown = 90;
    c.landingDuration = 1;
    c.perchDuration = 4;
    c.takeoffDuration = 0.8;
    c.birdWidth = 30;
    c.birdHeight = 24;
    c.flightX = 36;
    c.flightY = 42;
    return c;
}

MacBubbleBirdView::MacBubbleBirdView(LocalSettingsPort& settings, SparkleClock& motion, Environment environment,
                                     QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_motion(motion)
    , m_environment(std::move(environment))
    , m_machine(configuration())
{
    m_uptime.start();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Decoration only: nothing for assistive technology to announce.
    setAccessibleHidden(this);
    m_wake.setSingleShot(true);
    // The only caller that passes true, so the machine is stepped, and offered random numbers,
    // when a deadline wakes it and not on every settings or layout change.
    connect(&m_wake, &QTimer::timeout, this, [this] { refresh(true); });
    m_interaction.setSingleShot(true);
    m_interaction.setInterval(interactionMs);
    connect(&m_interaction, &QTimer::timeout, this, [this] {
        m_context.interacting = false;
        refresh();
    });
    m_flight.setStartValue(0.0);
    m_flight.setEndValue(1.0);
    m_flight.setEasingCurve(QEasingCurve::InOutQuad);
    // Runs from the stored start to the stored target, with t already eased. A quarter of the way
    // through a one-second landing t is 0.125, so the opacity, going from 0 to 1, is 0.125 as
    // well. The old and new places are repainted together, or a trail would stay behind.
    connect(&m_flight, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        const QRectF before = m_shownFrame;
        m_shownFrame = QRectF(m_fromFrame.topLeft() + (m_targetFrame.topLeft() - m_fromFrame.topLeft()) * t,
                              m_fromFrame.size() + (m_targetFrame.size() - m_fromFrame.size()) * t);
        m_shownOpacity = m_fromOpacity + (m_targetOpacity - m_fromOpacity) * t;
        update(before.united(m_shownFrame).toAlignedRect().adjusted(-1, -1, 1, 1));
        Q_EMIT drawnAreaChanged();
    });

    // Replaces the whole context, so it has to come before readSettings fills in the fields.
    m_context = AutumnBirdRules::Context::forChat(std::nullopt);
    readSettings();
    const auto settingsChanged = [this] {
        readSettings();
        refresh();
    };
    connect(&m_settings, &LocalSettingsPort::chatWallpaperChoiceChanged, this, settingsChanged);
    connect(&m_settings, &LocalSettingsPort::chatWallpaperParallaxStrengthChanged, this, settingsChanged);
    connect(&m_settings, &LocalSettingsPort::chatWallpaperMotionChanged, this, settingsChanged);
    connect(&m_motion, &SparkleClock::motionChanged, this, settingsChanged);
    connect(&WallpaperArt::shared(), &WallpaperArt::ready, this, [this] {
        // Forgets the phase drawn last, so that render enters the current one again and fetches
        // its picture, which may have been null until now.
        m_renderedPhase = AutumnPerchedBird::Phase::inactive;
        refresh();
    });
}

MacBubbleBirdView::~MacBubbleBirdView() { removeMonitor(); }

double MacBubbleBirdView::clock() const
{
    // A supplied clock must count in seconds too, since deadlines are compared with it and turned
    // into milliseconds.
    return m_environment.now ? m_environment.now() : double(m_uptime.nsecsElapsed()) / 1e9;
}

// Pulls every outside value anew. The account comes from a callback with no change signal
// connected here, so it is also read again whenever the chat, the frames or the visibility change.
void MacBubbleBirdView::readSettings()
{
    m_context.accountID = m_environment.accountID ? m_environment.accountID() : std::nullopt;
    m_context.autumnSelected = m_settings.chatWallpaperChoice() == ChatWallpaperChoice::autumnLandscape;
    m_context.motionEnabled = m_settings.chatWallpaperMotion();
    m_context.strength = m_settings.chatWallpaperParallaxStrength();
    m_context.reducedMotion = m_motion.reduceMotion();
    m_context.lowPower = m_motion.powerSaving();
    m_context.applicationActive = m_motion.isActive();
    m_context.chatVisible = true;
}

void MacBubbleBirdView::setChatID(std::optional<QString> chatID)
{
    m_context.chatID = std::move(chatID);
    readSettings();
    refresh();
}

void MacBubbleBirdView::setFrames(QHash<QString, QRectF> frames)
{
    m_frames = std::move(frames);
    readSettings();
    refresh();
}

void MacBubbleBirdView::refresh(bool advancing)
{
    // Each refresh plans the wake-up afresh; a deadline from an earlier state must not fire.
    m_wake.stop();
    AutumnBirdRules::Context now = m_context;
    // Conditions of the moment go into a copy, so a dialog or a hidden window leaves no trace in
    // m_context once it is gone. readSettings sets chatVisible to true regardless, and the
    // visibility test here corrects that.
    now.chatVisible = m_context.chatVisible && window() && isVisible();
    now.applicationActive = m_context.applicationActive && m_motion.isActive();
    now.mediaHidden = sheetOver(window());

    // Resting (no bird, none on its way) and not stepped on, the machine reads no bubbles
    // and none is drawn on one: they are not gathered, as the feed moves them at every paint.
    const AutumnPerchedBird::Phase phase = m_machine.phase();
    const bool resting = phase == AutumnPerchedBird::Phase::inactive || phase == AutumnPerchedBird::Phase::waiting;
    QList<AutumnBirdRules::Bubble> bubbles;
    if (advancing || !resting) {
        bubbles.reserve(m_frames.size());
        for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it) {
            const QRectF& r = it.value();
            // The third field is the stretch from 20 inside the left edge to 20 inside the right:
            // a bubble at x = 100, 200 wide, gives 120 to 280.
            bubbles.append({it.key(), toRect(r), {{r.x() + 20, r.x() + r.width() - 20}}});
        }
    }
    AutumnBirdRules::Layout layout{{0, 0, double(width()), double(height())}, bubbles, {}};
    const double at = clock();
    if (advancing) {
        const auto random = m_environment.random ? m_environment.random
                                                 : std::function<double()>([] {
                                                       return QRandomGenerator::global()->generateDouble();
                                                   });
        m_machine.advance(now, layout, at, random);
    } else {
        m_machine.update(now, layout, at);
    }
    render(bubbles, width(), height());
    // While animation is not allowed no timer runs at all; a later refresh sets it again.
    if (m_machine.nextDeadline() && now.canAnimate()) {
        // A deadline already past gives 0 and fires at once. The one-day cap keeps the
        // milliseconds, at most 86,400,000, within an int.
        const double wait = std::clamp(*m_machine.nextDeadline() - clock(), 0.0, 86400.0);
        // Rounded up, so the timer is not set short of the deadline: 0.0004 s becomes 1 ms, not 0.
        m_wake.start(int(std::ceil(wait * 1000)));
    }
}

// Restarts the quiet period at each input, so interacting is cleared only interactionMs after the
// last one.
void MacBubbleBirdView::noteInteraction()
{
    m_interaction.stop();
    m_context.interacting = true;
    refresh();
    m_interaction.start();
}

void MacBubbleBirdView::detach()
{
    m_wake.stop();
    m_interaction.stop();
    // Set before refresh, so the machine learns that the chat is gone and render can take the bird
    // away.
    m_context.chatVisible = false;
    refresh();
    removeMonitor();
}

void MacBubbleBirdView::hideBird()
{
    // Stopped first, or the next animation step would make the bird visible again.
    m_flight.stop();
    // Hidden already, it is drawn nowhere before or after: nothing is painted again.
    if (m_shownOpacity <= 0) {
        m_fromFrame = m_targetFrame = m_shownFrame;
        m_shownOpacity = m_fromOpacity = m_targetOpacity = 0;
        return;
    }
    placeAt(m_shownFrame, 0);
}

// Sets start, shown and target alike, so the bird rests here and a following fly starts from this
// place and opacity.
void MacBubbleBirdView::placeAt(QRectF frame, double opacity)
{
    const QRectF before = m_shownFrame;
    m_shownFrame = m_fromFrame = m_targetFrame = frame;
    m_shownOpacity = m_fromOpacity = m_targetOpacity = opacity;
    update(before.united(frame).toAlignedRect().adjusted(-1, -1, 1, 1));
    Q_EMIT drawnAreaChanged();
}

// Tests the same three conditions as paintEvent, so the area is empty exactly when nothing is
// painted. It is rounded outwards with a pixel to spare, as the repaints are, to take in smoothed
// edges.
QRect MacBubbleBirdView::drawnArea() const
{
    if (m_shownOpacity <= 0 || m_picture.isNull() || m_shownFrame.isEmpty())
        return {};
    return m_shownFrame.toAlignedRect().adjusted(-1, -1, 1, 1);
}

// Starts from whatever is shown now, even midway through another flight. The caller must have
// stopped m_flight before, because starting a running animation does nothing.
void MacBubbleBirdView::fly(QRectF to, double opacity, int durationMs)
{
    m_fromFrame = m_shownFrame;
    m_fromOpacity = m_shownOpacity;
    m_targetFrame = to;
    m_targetOpacity = opacity;
    m_flight.setDuration(std::max(1, durationMs));
    m_flight.start();
}

void MacBubbleBirdView::render(const QList<AutumnBirdRules::Bubble>& bubbles, double width, double height)
{
    using Phase = AutumnPerchedBird::Phase;
    const Phase phase = m_machine.phase();
    const std::optional<AutumnBirdRules::Site>& site = m_machine.site();
    if (!site) {
        hideBird();
        m_renderedPhase = phase;
        return;
    }
    const AutumnBirdRules::Rect bounds{0, 0, width, height};
    // The corridor is free when it lies wholly inside the view and no bubble's frame crosses it.
    bool clear = bounds.contains(site->corridor);
    for (const AutumnBirdRules::Bubble& bubble : bubbles)
        clear = clear && !bubble.frame.intersects(site->corridor);
    // A bubble that moves into the way ends the take-off at once. The bird does not reappear if
    // the corridor clears again: a flight started then would go from opacity 0 to 0.
    if (phase == Phase::takingOff && !clear) {
        hideBird();
        return;
    }
    // Refreshes come often, with each change of the frames; without this test every one would
    // restart the flight.
    if (phase == m_renderedPhase)
        return;
    m_renderedPhase = phase;
    // A flight in progress stops where it is seen and the next one starts from there.
    m_flight.stop();
    m_picture = phase == Phase::perched ? MacBirdAssets::perched() : MacBirdAssets::flight();
    const AutumnBirdRules::Configuration& c = m_machine.configuration();
    switch (phase) {
    case Phase::landing:
        // Order matters: placing the bird unseen at the arrival frame gives fly its starting
        // point, and it fades in on the way to the perch.
        placeAt(toQRect(site->arrivalFrame), 0);
        fly(toQRect(site->perchedFrame), 1, int(c.landingDuration * 1000));
        break;
    case Phase::perched: placeAt(toQRect(site->perchedFrame), 1); break;
    // No placement first: the bird leaves from where it is seen, even if its landing was cut
    // short.
    case Phase::takingOff: fly(toQRect(site->departureFrame), 0, int(c.takeoffDuration * 1000)); break;
    default: placeAt(m_shownFrame, 0); break;
    }
    // The picture may have changed with the phase.
    Q_EMIT drawnAreaChanged();
}

// The flag pairs installing with removing, so repeated show events, or a hide followed by the
// destructor, do the work once.
void MacBubbleBirdView::installMonitor()
{
    if (m_monitoring)
        return;
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void MacBubbleBirdView::removeMonitor()
{
    if (!m_monitoring)
        return;
    qApp->removeEventFilter(this);
    m_monitoring = false;
}

// Watches the whole application, because the view itself lets the mouse through. It only observes:
// returning false lets each event go on to its receiver.
bool MacBubbleBirdView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    bool interaction = false;
    if (type == QEvent::MouseButtonPress)
        interaction = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    else if (type == QEvent::MouseMove)
        interaction = static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton;
    else if (type == QEvent::Wheel)
        interaction = true;
    // The widget check guards the cast, as the filter also sees objects that are not widgets;
    // input in other windows is ignored.
    if (interaction && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window()) {
        noteInteraction();
    } else if ((type == QEvent::WindowBlocked || type == QEvent::WindowUnblocked) && watched == window()) {
        // A dialog opened over the window, or closed: the bird leaves or may come back.
        refresh();
    }
    return false;
}

void MacBubbleBirdView::paintEvent(QPaintEvent*)
{
    if (m_shownOpacity <= 0 || m_picture.isNull() || m_shownFrame.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_shownOpacity);
    // The picture keeps its proportions inside the bird's frame.
    const QSizeF size = QSizeF(m_picture.size()).scaled(m_shownFrame.size(), Qt::KeepAspectRatio);
    // Centres the fitted picture: one of 200 x 100 in a 30 x 24 frame becomes 30 x 15, with 4.5
    // free above and below.
    const QRectF target(m_shownFrame.center() - QPointF(size.width(), size.height()) / 2, size);
    painter.drawImage(target, m_picture);
}

void MacBubbleBirdView::showEvent(QShowEvent*)
{
    installMonitor();
    m_context.chatVisible = true;
    readSettings();
    refresh();
}

void MacBubbleBirdView::hideEvent(QHideEvent*) { detach(); }

// The view's size is part of the layout and bounds the corridor, so a new size has to be judged
// again.
void MacBubbleBirdView::resizeEvent(QResizeEvent*) { refresh(); }

} // namespace qelt
