#pragma once
// The small bird of the autumn wallpaper that now and then lands on a message bubble's
// top edge, sits a few seconds and flies off. It lies over the feed, fed with the frames
// of the bubbles on screen; the core's state machine decides, this view wakes it at the
// times it asks for, keeps it away while the user clicks or scrolls in the window, and
// draws the bird gliding in and out. Pure decoration: no pointer input, nothing for
// assistive technology. Main thread.

#include "Appearance/AutumnPerchedBird.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace qelt {

class LocalSettingsPort;
class SparkleClock;

class MacBubbleBirdView final : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        // The signed-in user's id, or none.
        std::function<std::optional<QString>()> accountID;
        // Monotonic seconds; none: the process's own clock.
        std::function<double()> now;
        // Uniform in [0, 1); none: the system generator.
        std::function<double()> random;
    };

    static AutumnBirdRules::Configuration configuration();
    // How long the user counts as interacting after the last click, drag or scroll.
    static constexpr int interactionMs = 350;

    // Being in front, reduced motion and power saving come from `motion` (the kit's clock).
    MacBubbleBirdView(LocalSettingsPort& settings, SparkleClock& motion, Environment environment,
                      QWidget* parent = nullptr);
    ~MacBubbleBirdView() override;

    void setChatID(std::optional<QString> chatID);
    // The visible bubbles' frames in this view's coordinates, by message id.
    void setFrames(QHash<QString, QRectF> frames);
    const QHash<QString, QRectF>& frames() const { return m_frames; }

    // Feeds the machine the state of now; `advancing` lets it take its next timed step.
    void refresh(bool advancing = false);
    void noteInteraction();
    // The bird goes and nothing wakes it until the view is shown in a window again.
    void detach();

    AutumnPerchedBird::Phase phase() const { return m_machine.phase(); }
    const std::optional<double>& nextDeadline() const { return m_machine.nextDeadline(); }
    bool wakeScheduled() const { return m_wake.isActive(); }
    bool interacting() const { return m_context.interacting; }
    // Where the bird is drawn now and where its current flight ends; its opacity now.
    QRectF shownFrame() const { return m_shownFrame; }
    QRectF targetFrame() const { return m_targetFrame; }
    double shownOpacity() const { return m_shownOpacity; }
    // Where paintEvent draws now (empty while the bird is hidden); drawnAreaChanged follows
    // each change of it.
    QRect drawnArea() const;
    // The picture drawn in the current phase (null while hidden or without artwork).
    const QImage& picture() const { return m_picture; }

Q_SIGNALS:
    void drawnAreaChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void readSettings();
    void render(const QList<AutumnBirdRules::Bubble>& bubbles, double width, double height);
    void hideBird();
    void fly(QRectF to, double opacity, int durationMs);
    void placeAt(QRectF frame, double opacity);
    void installMonitor();
    void removeMonitor();
    double clock() const;

    LocalSettingsPort& m_settings;
    SparkleClock& m_motion;
    Environment m_environment;
    QElapsedTimer m_uptime;
    AutumnPerchedBird m_machine;
    AutumnBirdRules::Context m_context;
    QHash<QString, QRectF> m_frames;
    QTimer m_wake;
    QTimer m_interaction;
    AutumnPerchedBird::Phase m_renderedPhase = AutumnPerchedBird::Phase::inactive;
    QVariantAnimation m_flight;
    QRectF m_fromFrame;
    double m_fromOpacity = 0;
    QRectF m_targetFrame;
    double m_targetOpacity = 0;
    QRectF m_shownFrame;
    double m_shownOpacity = 0;
    QImage m_picture;
    QPointer<QWidget> m_watchedWindow;
    bool m_monitoring = false;
};

} // namespace qelt
