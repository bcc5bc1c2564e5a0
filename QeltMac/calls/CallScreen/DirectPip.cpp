/*
 * Runs the small floating picture of a one-to-one call: dragging, resizing from two corners,
 * swapping on a click, and its content of video or avatar. PipGesture holds the placement and
 * changes it through PipResizeRules; DirectPip turns that placement into widget geometry in place.
 * While the snap after a drag is running, m_shown overrides the placement, which already stands at
 * the target. Code that changes the placement outside the snap therefore clears m_shown before
 * calling place, as settle does. The corner handles are child widgets that feed the same gesture
 * object.
 */
#include "CallScreen/DirectPip.h"

#include "CallScreen/CallChrome.h"
#include "CallScreen/CallSymbolButton.h"
#include "CallScreen/CallVideoSlot.h"
#include "CallViews/CallAvatar.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/TileActions.h"
#include "ViewKit/KitIcons.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace qelt {

using Rules = PipResizeRules;

// `dx` and `dy` are totals since the press, not steps, so they are added to the frame remembered
// from the first call. Adding them to the current placement would count earlier movement again.
void PipGesture::moveChanged(double dx, double dy, Rules::Area area)
{
    if (!dragStart)
        dragStart = frame(area);
    if (resizeStart)
        return;
    const Rules::Frame moved{dragStart->x + dx, dragStart->y + dy, dragStart->width};
    // The moved frame is turned into a state, back into a frame for this area, and stored as the
    // state of that frame.
    placement = Rules::state(Rules::frame(Rules::state(moved, area), area), area);
}

// Does nothing unless moveChanged has run since the last end. The final placement is computed from
// the frame at the drag's start, again with total offsets.
void PipGesture::moveEnded(double dx, double dy, Rules::Area area)
{
    if (!dragStart)
        return;
    const Rules::Frame start = *dragStart;
    dragStart.reset();
    placement = Rules::state(Rules::moved(start, dx, dy, area, true), area);
}

void PipGesture::resizeChanged(Rules::Handle handle, double dx, double dy, Rules::Area area)
{
    // The start frame is taken once per resize and serves every later call, since the offsets are
    // totals here too.
    if (!resizeStart)
        resizeStart = frame(area);
    placement = Rules::state(Rules::resized(*resizeStart, handle, dx, dy, area), area);
}

void PipGesture::adjust(bool increment, Rules::Area area)
{
    Rules::State next = placement;
    next.width += increment ? adjustStep : -adjustStep;
    // The new width goes through the rules' frame and back, so what is stored is what the rules
    // make of it in this area.
    placement = Rules::state(Rules::frame(next, area), area);
}

namespace {

const CallViewColors& colors() { return CallViewColors::shared(); }

constexpr int handleSide = 30;

// The snap to a corner moves as a critically damped spring of half a second's response:
// fast at first, settling without overshoot; 0.6 s takes it to within half a percent.
constexpr double snapSeconds = 0.6;
// Maps animation time to distance covered. Dividing by the value at 0.6 s makes the curve end at
// exactly 1, so the window lands on its target without a jump. Halfway through the time about 89%
// of the way is done.
qreal snapSpring(qreal progress)
{
    const double omega = 2 * M_PI / 0.5;
    const auto at = [omega](double t) { return 1 - (1 + omega * t) * std::exp(-omega * t); };
    return at(progress * snapSeconds) / at(snapSeconds);
}
constexpr double cornerRadius = 12;

// The outline over the picture.
class PipOutline final : public QWidget {
public:
    // A widget of its own, because children such as the video paint over whatever the window
    // paints itself. Mouse events pass through it to what lies below.
    explicit PipOutline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colors().pipBorder, 1));
        painter.setBrush(Qt::NoBrush);
        // The half pixel inset puts the 1 wide pen wholly inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    }
};

} // namespace

// A corner handle: a drag from it resizes the window and never moves it.
class PipHandle final : public QWidget {
public:
    PipHandle(Rules::Handle which, DirectPip& pip) : QWidget(&pip), m_which(which), m_pip(pip)
    {
        setFixedSize(handleSide, handleSide);
        setCursor(which == Rules::Handle::bottomLeft ? Qt::SizeBDiagCursor : Qt::SizeBDiagCursor);
        setAccessibleName(DirectPip::handleLabel);
        setFocusPolicy(Qt::TabFocus);
    }
    Rules::Handle which() const { return m_which; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(hasFocus() ? QPen(Qt::white, 1.5) : Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.45 * 255)));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        const double box = KitIcons::boxFor(12);
        KitIcons::paint(painter, QStringLiteral("arrow.up.right.and.arrow.down.left"),
                        QRectF((width() - box) / 2, (height() - box) / 2, box, box), Qt::white, KitIcons::Weight::bold);
    }
    // The event stays accepted here, so the window below gets no press and starts neither a move
    // nor a swap.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Global coordinates, because the handle moves along with the corner it resizes and local
        // ones would shift under the pointer.
        m_start = event->globalPosition();
        // A zero offset fixes the start frame at the moment of the press.
        m_pip.m_gesture.resizeChanged(m_which, 0, 0, m_pip.area());
        m_pip.place();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_start)
            return;
        const QPointF delta = event->globalPosition() - *m_start;
        m_pip.m_gesture.resizeChanged(m_which, delta.x(), delta.y(), m_pip.area());
        m_pip.place();
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (!m_start)
            return;
        m_start.reset();
        m_pip.m_gesture.resizeEnded();
    }
    // The adjustable handle: up or right widens, down or left narrows.
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Plus:
            m_pip.adjust(true);
            return;
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Minus:
            m_pip.adjust(false);
            return;
        default:
            // The base class ignores the key, so it goes on to the window: Space on a focused
            // handle still swaps.
            QWidget::keyPressEvent(event);
        }
    }

private:
    const Rules::Handle m_which;
    DirectPip& m_pip;
    std::optional<QPointF> m_start;
};

namespace {

// The handle is adjustable for screen readers: increase widens the window by a step,
// decrease narrows it.
class PipHandleAccessible final : public QAccessibleWidget {
public:
    PipHandleAccessible(PipHandle* handle, DirectPip& pip) : QAccessibleWidget(handle, QAccessible::Slider), m_pip(pip) {}
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override
    {
        if (name == increaseAction())
            m_pip.adjust(true);
        else if (name == decreaseAction())
            m_pip.adjust(false);
    }

private:
    DirectPip& m_pip;
};

QAccessibleInterface* handleFactory(const QString&, QObject* object)
{
    // PipHandle has no Q_OBJECT and so no class name of its own to match, which is why the type is
    // tested with dynamic_cast. Null for other objects lets Qt ask elsewhere.
    if (auto* handle = dynamic_cast<PipHandle*>(object))
        if (auto* pip = qobject_cast<DirectPip*>(handle->parentWidget()))
            return new PipHandleAccessible(handle, *pip);
    return nullptr;
}

} // namespace

DirectPip::DirectPip(Content content, double bottomInset, std::function<void()> onSwap,
                     std::function<void()> onSwitchCamera, CallVideoViews* videoViews, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_bottomInset(bottomInset)
    , m_onSwap(std::move(onSwap))
    , m_onSwitchCamera(std::move(onSwitchCamera))
    , m_videoViews(videoViews)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::OpenHandCursor);
    m_avatar = new CallAvatarWidget(CallAvatar{m_content.avatarUrl, m_content.name, 28, colors().avatar, 2}, this);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_switch = new CallSymbolButton({QStringLiteral("camera.rotate"), 15, Qt::white, 30, colors().labelScrim, 0, 44,
                                     KitIcons::Weight::semibold},
                                    CallUI::CallScreen::switchCameraLabel, {}, this);
    connect(m_switch, &QAbstractButton::clicked, this, [this] {
        if (m_onSwitchCamera)
            m_onSwitchCamera();
    });
    m_outline = new PipOutline(this);
    // A static initialiser, so the factory is installed once per process however many windows are
    // made.
    static const bool accessible = [] {
        QAccessible::installFactory(handleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    m_handles[0] = new PipHandle(Rules::Handle::bottomLeft, *this);
    m_handles[1] = new PipHandle(Rules::Handle::topRight, *this);
    m_snap = new QVariantAnimation(this);
    m_snap->setDuration(int(snapSeconds * 1000));
    QEasingCurve spring;
    spring.setCustomType(snapSpring);
    m_snap->setEasingCurve(spring);
    connect(m_snap, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Each step of the snap supplies the rectangle to show; place then applies it.
        m_shown = value.toRectF();
        place();
    });
    connect(m_snap, &QVariantAnimation::finished, this, [this] {
        // From here on the geometry comes from the gesture's placement again.
        m_shown.reset();
        place();
    });
    // The filter reports the container's resizes, on which area depends.
    if (parent)
        parent->installEventFilter(this);
    // Runs after all the children exist, because it ends in arrange, which moves every one of
    // them.
    refreshContent();
    place();
}

DirectPip::~DirectPip() = default;

Rules::Area DirectPip::area() const
{
    const QWidget* container = parentWidget();
    if (!container)
        return {};
    // The strip at the bottom is left out: a container of 900 by 600 with an inset of 100 gives
    // 900 by 500.
    return Rules::Area(container->width(), container->height() - m_bottomInset);
}

QWidget* DirectPip::handle(Rules::Handle which) const { return m_handles[which == Rules::Handle::bottomLeft ? 0 : 1]; }

void DirectPip::setContent(Content content)
{
    // Most changes of the call (voice levels) leave the window as it is.
    if (content == m_content)
        return;
    m_content = std::move(content);
    refreshContent();
}

void DirectPip::setBottomInset(double inset)
{
    if (inset == m_bottomInset)
        return;
    m_bottomInset = inset;
    settle();
}

void DirectPip::adjust(bool increment)
{
    m_gesture.adjust(increment, area());
    settle();
}

void DirectPip::refreshContent()
{
    m_avatar->setAvatar(CallAvatar{m_content.avatarUrl, m_content.name, 28, colors().avatar, 2});
    m_avatar->setVisible(!m_content.showsVideo);
    // The video slot is made when video is first shown and then kept; later changes hide it and
    // hand it an empty track.
    if (m_content.showsVideo && !m_video)
        m_video = makeCallVideoSlot(m_videoViews, this);
    if (m_video) {
        setCallVideo(*m_video, m_content.showsVideo ? m_content.track : CallVideoTrack(), m_content.mirror, true);
        m_video->setVisible(m_content.showsVideo);
        // A child made later lies on top, so the video is sent below the avatar, the buttons and
        // the outline.
        m_video->lower();
    }
    // Shown on the own picture alone, and there only while it has video and the camera can be
    // switched.
    m_switch->setVisible(m_content.showsVideo && m_content.isLocal && m_content.canSwitchCamera);
    TileActions::apply(*this, TileActions{m_content.isLocal ? CallUI::Chrome::pipLocalLabel : m_content.name, {},
                                          [this] {
                                              if (m_onSwap)
                                                  m_onSwap();
                                          },
                                          CallUI::Chrome::pipSwapAction,
                                          {}});
    arrange();
    update();
}

void DirectPip::settle()
{
    // A new size ends the snap where it was going.
    m_snap->stop();
    m_shown.reset();
    place();
}

void DirectPip::place()
{
    const Rules::Frame frame = currentFrame();
    // The animated rectangle wins while there is one; otherwise the placement decides.
    const QRectF target = m_shown.value_or(QRectF(frame.x, frame.y, frame.width, frame.height()));
    setGeometry(target.toRect());
    arrange();
}

// The placement must already be the target when this is called, because the end value is read from
// it.
void DirectPip::animateFrom(const QRectF& from)
{
    const Rules::Frame to = currentFrame();
    m_snap->stop();
    m_snap->setStartValue(from);
    m_snap->setEndValue(QRectF(to.x, to.y, to.width, to.height()));
    // Set before the start, so a call to place in between keeps the window at `from` and not at
    // the target.
    m_shown = from;
    m_snap->start();
}

void DirectPip::arrange()
{
    const QRect inside = rect();
    if (m_video)
        m_video->setGeometry(inside);
    m_avatar->move(inside.center().x() - m_avatar->width() / 2, inside.center().y() - m_avatar->height() / 2);
    // QRect::right is the last column inside, hence the 1: a window 160 wide puts the 44 wide
    // button at 116.
    m_switch->move(inside.right() + 1 - m_switch->width(), inside.bottom() + 1 - m_switch->height());
    m_handles[0]->move(0, inside.bottom() + 1 - handleSide);
    m_handles[1]->move(inside.right() + 1 - handleSide, 0);
    m_outline->setGeometry(inside);
    // The order of the raises is the stacking order: outline, handles, then the camera button on
    // top.
    m_outline->raise();
    m_handles[0]->raise();
    m_handles[1]->raise();
    m_switch->raise();
    // The picture is cut to the rounded frame.
    QPainterPath path;
    path.addRoundedRect(QRectF(inside), cornerRadius, cornerRadius);
    // The mask cuts the children too, and clicks in the cut corners go to what lies behind the
    // window.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// Resize arrives once the container has its new size, so area is already right. The event is
// passed on, not consumed.
bool DirectPip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        settle();
    return QWidget::eventFilter(watched, event);
}

void DirectPip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // The backdrop behind the avatar when there is no video.
    painter.fillPath(path, colors().tile);
}

void DirectPip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Kept in global coordinates, since the window itself follows the pointer.
    m_pressAt = event->globalPosition();
    m_moving = false;
}

void DirectPip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    const QPointF delta = event->globalPosition() - *m_pressAt;
    // Short of the threshold the press still counts as a click. Once crossed, the drag goes on
    // even if the pointer returns to where it began.
    if (!m_moving && std::hypot(delta.x(), delta.y()) < PipGesture::moveThreshold)
        return;
    if (!m_moving) {
        m_moving = true;
        setCursor(Qt::ClosedHandCursor);
    }
    // Taking hold of the window ends a running snap, which would otherwise keep overriding the
    // placement.
    m_snap->stop();
    m_shown.reset();
    m_gesture.moveChanged(delta.x(), delta.y(), area());
    place();
}

void DirectPip::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressAt || event->button() != Qt::LeftButton)
        return;
    const QPointF delta = event->globalPosition() - *m_pressAt;
    m_pressAt.reset();
    // A press that never became a drag is a click, and a click swaps the pictures.
    if (!m_moving) {
        if (m_onSwap)
            m_onSwap();
        return;
    }
    m_moving = false;
    setCursor(Qt::OpenHandCursor);
    // The rectangle on screen at release, from which the snap sets out; moveEnded changes the
    // placement but not the geometry.
    const QRectF from = geometry();
    m_gesture.moveEnded(delta.x(), delta.y(), area());
    animateFrom(from);
}

void DirectPip::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        if (m_onSwap)
            m_onSwap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qelt
