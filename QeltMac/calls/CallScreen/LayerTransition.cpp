#include "CallScreen/LayerTransition.h"

#include "CallViews/CallAnimationClock.h"

#include <QtCore/QEasingCurve>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace qelt {

LayerTransition::LayerTransition(QWidget& layer, Edge edge, double seconds, UnderReduceMotion reduced)
    : QObject(&layer), m_layer(layer), m_edge(edge), m_seconds(seconds), m_reduced(reduced),
      m_clock(CallAnimationClock::current())
{
    setObjectName(QStringLiteral("layerTransition"));
    m_shown = !layer.isHidden();
    m_amount = m_shown ? 1 : 0;
    m_rest = layer.geometry();
    // Reduce motion turning on mid-way drops the slide; the fade goes on.
    connect(&m_clock, &CallAnimationClock::reduceMotionChanged, this, [this] {
        if (m_running)
            apply();
    });
}

LayerTransition::~LayerTransition() { m_clock.unfollow(this); }

LayerTransition* LayerTransition::of(const QWidget* layer)
{
    return layer ? layer->findChild<LayerTransition*>(QStringLiteral("layerTransition"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void LayerTransition::show(QWidget* layer, bool shown)
{
    if (!layer)
        return;
    if (LayerTransition* transition = of(layer))
        transition->setShown(shown);
    else if (layer->isHidden() == shown)
        layer->setVisible(shown);
}

bool LayerTransition::isIn(const QWidget* layer)
{
    if (!layer)
        return false;
    const LayerTransition* transition = of(layer);
    return transition ? transition->shown() : !layer->isHidden();
}

void LayerTransition::place(QWidget* layer, const QRect& rest)
{
    if (LayerTransition* transition = of(layer))
        transition->setRest(rest);
    else if (layer)
        layer->setGeometry(rest);
}

void LayerTransition::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    const QWidget* parent = m_layer.parentWidget();
    if (!parent || !parent->isVisible()) {
        m_amount = shown ? 1 : 0;
        apply();
        return;
    }
    // From wherever the last change got to, in the share of the time that is left.
    m_from = m_amount;
    m_start = m_clock.now();
    if (shown)
        m_layer.show();
    if (!m_running) {
        m_running = true;
        m_clock.follow(this, [this] { step(); });
    }
    step();
}

void LayerTransition::setRest(const QRect& rest)
{
    // A leaving layer slides out from where it was.
    if (!m_shown && m_running)
        return;
    m_rest = rest;
    apply();
}

void LayerTransition::step()
{
    const double target = m_shown ? 1 : 0;
    const double span = m_seconds * std::abs(target - m_from);
    const double progress = span > 0 ? std::clamp((m_clock.now() - m_start) / span, 0.0, 1.0) : 1.0;
    m_amount = m_from + (target - m_from) * progress;
    apply();
}

void LayerTransition::apply()
{
    if (m_amount == (m_shown ? 1 : 0)) {
        stop();
        // At rest: no effect, which would cost a layer on every repaint.
        if (m_effect && m_layer.graphicsEffect() == m_effect)
            m_layer.setGraphicsEffect(nullptr);
        m_effect = nullptr;
        m_layer.setGeometry(m_rest);
        if (m_layer.isHidden() == m_shown)
            m_layer.setVisible(m_shown);
        return;
    }
    const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(m_amount);
    if (!m_effect && !m_layer.graphicsEffect()) {
        m_effect = new QGraphicsOpacityEffect(&m_layer);
        m_layer.setGraphicsEffect(m_effect);
    }
    if (m_effect)
        m_effect->setOpacity(eased);
    int offset = 0;
    const QWidget* parent = m_layer.parentWidget();
    const bool slides = m_reduced == UnderReduceMotion::slides || !m_clock.reduceMotion();
    if (slides && m_edge == Edge::top)
        offset = int(std::lround(-(m_rest.bottom() + 1) * (1 - eased)));
    else if (slides && m_edge == Edge::bottom && parent)
        offset = int(std::lround((parent->height() - m_rest.top()) * (1 - eased)));
    m_layer.setGeometry(m_rest.translated(0, offset));
}

void LayerTransition::stop()
{
    if (!std::exchange(m_running, false))
        return;
    m_clock.unfollow(this);
}

} // namespace qelt
