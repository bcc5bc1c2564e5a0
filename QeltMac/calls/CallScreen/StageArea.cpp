#include "CallScreen/StageArea.h"

#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallControlsView.h"
#include "CallScreen/CallColors.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallScreenPaint.h"
#include "CallScreen/LayerTransition.h"
#include "CallScreen/LinkStripGeometry.h"
#include "CallViews/CallAnimationClock.h"
#include "CallViews/LinkDiagramCard.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QEasingCurve>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

constexpr double columnSpacing = 8;
constexpr double side = 12;

// The held call's bar: its title and the way back to it, on a rounded translucent card.
class HeldCallBar final : public QWidget {
public:
    explicit HeldCallBar(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kitColor(CallUI::CallColors::controlPanelOverVideo));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

double heightIn(const QWidget& widget, double width)
{
    if (widget.hasHeightForWidth())
        return widget.heightForWidth(int(width));
    return std::max(widget.sizeHint().height(), widget.minimumHeight());
}

// As wide as the text on one line and what stands beside it, so that a short card is centred
// rather than laid across the column; a longer one is held to the column and wraps.
int naturalWidth(const QLabel& label, int beside)
{
    const QMargins margins = label.contentsMargins();
    const double text = QFontMetricsF(label.font()).horizontalAdvance(label.text());
    return int(std::ceil(text)) + margins.left() + margins.right() + beside;
}

CoordinatorCallState* coordinatorOf(CallScreenState& call)
{
    return dynamic_cast<CoordinatorCallState*>(&call);
}

} // namespace

StageGeometry StageGeometry::of(const Inputs& inputs)
{
    StageGeometry geometry;
    geometry.panelReserve = inputs.chromeVisible ? inputs.panelHeight : hiddenPanelReserve;
    const double free = inputs.stageHeight - geometry.panelReserve;
    if (inputs.tiles >= 2) {
        const CallUI::ScreenModel::MiniLayout mini = CallUI::ScreenModel::miniLayout(inputs.tiles - 1, free);
        geometry.miniCount = mini.count;
        geometry.miniHeight = mini.height;
        geometry.miniWidth = mini.width;
        geometry.hasFocus = inputs.focusValid && !inputs.oneToOne;
    }
    geometry.bannerTrailing = geometry.hasFocus && geometry.miniCount > 0 ? geometry.miniWidth + 20 : side;
    geometry.bottomInset =
        (inputs.cardsHeight > 0 ? inputs.cardsHeight + 8 : 0) + geometry.panelReserve + 8;
    // One-to-one without a waiting call keeps 16 clear, else 96: the card's own rule.
    geometry.diagramMaxHeight = CallUI::DiagramLayout::maxHeight(free, inputs.oneToOne, inputs.waiting);
    return geometry;
}

StageArea::StageArea(CallScreenControls& controls, Layers layers, QWidget* parent)
    : QWidget(parent), m_controls(controls), m_clock(CallAnimationClock::current())
{
    setMouseTracking(true);
    const auto make = [this](const Maker& maker) -> QWidget* {
        if (!maker)
            return nullptr;
        QWidget* layer = maker(*this);
        if (layer) {
            layer->setParent(this);
            layer->hide();
        }
        return layer;
    };
    // Made back to front: the order of making is the order of stacking.
    m_participants = make(layers.participants);
    if (m_participants)
        m_participants->show();
    m_banner = make(layers.banner);
    m_hold = make(layers.holdBanner);
    m_diagram = make(layers.diagram);
    m_notice = make(layers.peerNotice);

    m_heldBar = new HeldCallBar(this);
    auto* row = new QHBoxLayout(m_heldBar);
    row->setContentsMargins(12, 12, 12, 12);
    m_heldTitle = new QLabel(m_heldBar);
    // It carries the held call's name.
    m_heldTitle->setTextFormat(Qt::PlainText);
    m_heldTitle->setFont(callFont(14));
    QPalette white = m_heldTitle->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_heldTitle->setPalette(white);
    m_heldTitle->setWordWrap(true);
    m_switchBack = new QPushButton(switchBack, m_heldBar);
    m_switchBack->setFlat(true);
    m_switchBack->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_heldTitle, 1);
    row->addWidget(m_switchBack);
    m_heldBar->hide();
    connect(m_switchBack, &QPushButton::clicked, this, [this] {
        if (auto* coordinated = coordinatorOf(m_controls.call()))
            coordinated->coordinator()->switchHeldCall();
    });

    m_waitingError = new QLabel(this);
    // A failure may carry the server's own words.
    m_waitingError->setTextFormat(Qt::PlainText);
    m_waitingError->setWordWrap(true);
    m_waitingError->setFont(callFont(14));
    m_waitingError->setContentsMargins(10, 10, 10, 10);
    m_waitingError->setAutoFillBackground(true);
    QPalette alarm = m_waitingError->palette();
    // The system red of the call window's dark scheme, at half opacity.
    alarm.setColor(QPalette::Window, withOpacity(systemColor(SystemColor::red, true), 0.5));
    alarm.setColor(QPalette::WindowText, Qt::white);
    m_waitingError->setPalette(alarm);
    m_waitingError->hide();
    m_waiting = make(layers.waitingCard);

    m_bar = new CallControlsView(controls, this);

    // The banners come down from the top, the notice up from the bottom, the waiting card
    // fades, and the bar fades in rising with the rest of the controls.
    using Edge = LayerTransition::Edge;
    const auto moving = [](QWidget* layer, Edge edge, double seconds) {
        if (layer)
            new LayerTransition(*layer, edge, seconds);
    };
    moving(m_banner, Edge::top, bannerSeconds);
    moving(m_hold, Edge::top, bannerSeconds);
    moving(m_diagram, Edge::top, diagramSeconds);
    moving(m_notice, Edge::bottom, bannerSeconds);
    moving(m_waiting, Edge::none, bannerSeconds);
    moving(m_bar, Edge::bottom, CallUI::Chrome::animation);

    connect(&controls, &CallScreenControls::changed, this, &StageArea::refresh);
    connect(&controls.call(), &CallScreenState::objectWillChange, this, &StageArea::refresh);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        // The two texts follow a change of the text scale, as the cards' own do.
        m_heldTitle->setFont(callFont(14));
        m_waitingError->setFont(callFont(14));
        refresh();
    });
    refresh();
}

bool StageArea::tapHidesChrome() const
{
    return !(m_controls.isDirectOneToOne() && !m_controls.directShowsVideo());
}

void StageArea::setScreenWidth(double width)
{
    if (width == m_screenWidth)
        return;
    m_screenWidth = width;
    m_bar->setScreenWidth(width);
    relayout();
}

void StageArea::refresh()
{
    CallScreenState& call = m_controls.call();
    const bool held = call.onHold() || call.heldByPeer();
    const bool oneToOne = m_controls.isDirectOneToOne();
    const auto setShown = [](QWidget* layer, bool shown) { LayerTransition::show(layer, shown); };
    setShown(m_banner, m_controls.banner().has_value());
    setShown(m_hold, held);
    setShown(m_diagram, m_controls.diagramOpen());
    setShown(m_notice, m_controls.peerNotice().has_value());
    setShown(m_waiting, call.waitingCall().has_value());
    setShown(m_bar, m_controls.chromeVisible());

    // The held call and the waiting error are the coordinator's; over one engine neither.
    CoordinatorCallState* coordinated = coordinatorOf(call);
    const CallCoordinator* coordinator = coordinated ? coordinated->coordinator().get() : nullptr;
    const std::optional<CallCoordinator::HeldCall> heldCall = coordinator ? coordinator->heldCall() : std::nullopt;
    if (heldCall) {
        m_heldTitle->setText(heldPrefix + heldCall->title);
        m_switchBack->setEnabled(!coordinator->waitingTransition().has_value());
        const QMargins padding = m_heldBar->layout()->contentsMargins();
        const int beside = m_heldBar->layout()->spacing() + m_switchBack->sizeHint().width() + padding.left() +
                           padding.right();
        m_heldBar->setMaximumWidth(naturalWidth(*m_heldTitle, beside));
    }
    setShown(m_heldBar, heldCall.has_value());
    const std::optional<QString> error = coordinator ? coordinator->waitingError() : std::nullopt;
    if (error) {
        m_waitingError->setText(*error);
        m_waitingError->setMaximumWidth(naturalWidth(*m_waitingError, 0));
    }
    setShown(m_waitingError, error.has_value());

    // A held group call fades; a one-to-one stage dims itself.
    fadeParticipants(held && !oneToOne);
    relayout();
}

void StageArea::fadeParticipants(bool faded)
{
    const double target = faded ? CallUI::CallColors::heldOpacity : 1.0;
    if (!m_participants || target == m_fadeTarget)
        return;
    m_fadeTarget = target;
    // Off screen there is nothing to see move.
    if (!isVisible()) {
        m_clock.unfollow(this);
        setParticipantsOpacity(target);
        return;
    }
    // From wherever a fade under way got to.
    m_fadeFrom = m_participantsOpacity;
    m_fadeStart = m_clock.now();
    m_clock.follow(this, [this] { stepFade(); });
    stepFade();
}

void StageArea::stepFade()
{
    const double progress = std::clamp((m_clock.now() - m_fadeStart) / heldSeconds, 0.0, 1.0);
    const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
    setParticipantsOpacity(m_fadeFrom + (m_fadeTarget - m_fadeFrom) * eased);
    if (progress >= 1)
        m_clock.unfollow(this);
}

void StageArea::setParticipantsOpacity(double opacity)
{
    m_participantsOpacity = opacity;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_participants->graphicsEffect());
    // Fully opaque: no effect, which would cost a layer on every repaint.
    if (opacity >= 1) {
        if (effect)
            m_participants->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_participants);
        m_participants->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

void StageArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void StageArea::relayout()
{
    if (m_laying)
        return;
    m_laying = true;
    const double width = this->width();
    const double height = this->height();
    CallScreenState& call = m_controls.call();
    const std::vector<CallUI::ScreenModel::Tile> tiles = m_controls.tiles();
    const bool oneToOne = m_controls.isDirectOneToOne();

    // The bar's height survives while the bar is away.
    const bool chrome = m_controls.chromeVisible();
    const double barHeight = m_bar->sizeHint().height();
    if (chrome && barHeight > 0)
        m_panelHeight = barHeight;

    StageGeometry::Inputs inputs;
    inputs.tiles = int(tiles.size());
    inputs.focusValid = !oneToOne && CallUI::ScreenModel::validFocus(m_controls.focusedId(), tiles).has_value();
    inputs.oneToOne = oneToOne;
    inputs.waiting = call.waitingCall().has_value();
    inputs.chromeVisible = chrome;
    inputs.stageHeight = height;
    inputs.panelHeight = m_panelHeight;

    // The notice column: from its bottom, just over the bar's reserve, upwards.
    const double reserve = chrome ? m_panelHeight : StageGeometry::hiddenPanelReserve;
    const double noticeWidth = std::max(0.0, width - 2 * side);
    double cards = 0;
    std::vector<std::pair<QWidget*, double>> notices;
    for (QWidget* layer : {m_notice, m_heldBar, static_cast<QWidget*>(m_waitingError), m_waiting}) {
        if (!LayerTransition::isIn(layer))
            continue;
        const double w = std::min(noticeWidth, double(layer->maximumWidth()));
        const double h = heightIn(*layer, w);
        notices.emplace_back(layer, h);
        cards += (cards > 0 ? columnSpacing : 0) + h;
    }
    m_cardsHeight = cards;
    inputs.cardsHeight = cards;
    const StageGeometry geometry = StageGeometry::of(inputs);

    if (m_participants)
        m_participants->setGeometry(rect());

    // The banner column, from the top, clear of the strip of small tiles.
    const double bannerLeft = side;
    const double bannerWidth = std::max(0.0, width - side - geometry.bannerTrailing);
    double top = 8;
    // The card scrolls its content within its limit; another layer is cut at it.
    if (auto* card = qobject_cast<LinkDiagramCard*>(m_diagram))
        card->setMaxHeight(geometry.diagramMaxHeight);
    if (m_diagram)
        m_diagram->setMaximumHeight(int(geometry.diagramMaxHeight));
    for (QWidget* layer : {m_banner, m_hold, m_diagram}) {
        if (!LayerTransition::isIn(layer))
            continue;
        const double w = std::min(bannerWidth, double(layer->maximumWidth()));
        const double h = std::min(heightIn(*layer, w), double(layer->maximumHeight()));
        LayerTransition::place(layer, QRectF(bannerLeft + (bannerWidth - w) / 2, top, w, h).toRect());
        top += h + columnSpacing;
    }

    double y = height - reserve - 8 - cards;
    for (const auto& [layer, h] : notices) {
        const double w = std::min(noticeWidth, double(layer->maximumWidth()));
        LayerTransition::place(layer, QRectF(side + (noticeWidth - w) / 2, y, w, h).toRect());
        y += h + columnSpacing;
    }

    if (chrome) {
        const double w = std::min(width, double(m_bar->maximumWidth()));
        LayerTransition::place(m_bar, QRectF((width - w) / 2, height - barHeight, w, barHeight).toRect());
    }

    const bool changed = geometry != m_geometry;
    m_geometry = geometry;
    if (!m_reportedInset || *m_reportedInset != geometry.bottomInset) {
        m_reportedInset = geometry.bottomInset;
        m_controls.reportBottomInset(geometry.bottomInset);
    }
    m_laying = false;
    if (changed)
        Q_EMIT geometryChanged();
}

void StageArea::mousePressEvent(QMouseEvent* event)
{
    // Only what no layer took reaches the area: the empty stage.
    m_pressed = event->button() == Qt::LeftButton && tapHidesChrome();
    event->setAccepted(m_pressed);
}

void StageArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (std::exchange(m_pressed, false) && rect().contains(event->position().toPoint()) && tapHidesChrome())
        m_controls.hideChromeOnTap();
    event->accept();
}

} // namespace qelt
