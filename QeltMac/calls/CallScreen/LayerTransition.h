#pragma once
// Brings one layer of the call screen in and out: a fade, with a slide from the top or
// the bottom edge of its parent when asked, eased in and out, on the call views' clock
// (nothing runs while nothing moves). Under reduce motion a sliding layer only fades,
// unless it slides whatever the setting; the change is instant while the parent is not
// on screen. The owner lays the layer out as before, through
// `place`, which keeps the layer's resting frame; the slide is an offset from it, and a
// leaving layer keeps its last frame until it is gone. Main thread.

#include <QtCore/QObject>
#include <QtCore/QRect>

class QGraphicsOpacityEffect;
class QWidget;

namespace qelt {

class CallAnimationClock;

class LayerTransition final : public QObject {
    Q_OBJECT
public:
    enum class Edge { none, top, bottom };
    // What reduce motion does to the slide: leaves a plain fade, or nothing.
    enum class UnderReduceMotion { fades, slides };

    // The layer outlives the transition (it is the transition's parent).
    LayerTransition(QWidget& layer, Edge edge, double seconds,
                    UnderReduceMotion reduced = UnderReduceMotion::fades);
    ~LayerTransition() override;

    // The transition of a layer, none when it has no transition.
    static LayerTransition* of(const QWidget* layer);
    // Shows or hides a layer, through its transition when it has one.
    static void show(QWidget* layer, bool shown);
    // Whether a layer counts in its parent's layout: shown, or coming in.
    static bool isIn(const QWidget* layer);
    static void place(QWidget* layer, const QRect& rest);

    // The target: the layer is in, or on its way in.
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    bool running() const { return m_running; }
    // 0 out, 1 in, linear in time.
    double amount() const { return m_amount; }
    void setRest(const QRect& rest);

private:
    void step();
    void apply();
    void stop();

    QWidget& m_layer;
    const Edge m_edge;
    const double m_seconds;
    const UnderReduceMotion m_reduced;
    CallAnimationClock& m_clock;
    bool m_shown = false;
    bool m_running = false;
    double m_amount = 0;
    double m_from = 0;
    double m_start = 0;
    QRect m_rest;
    QGraphicsOpacityEffect* m_effect = nullptr;
};

} // namespace qelt
