#pragma once
// Everything of the call screen below its header: the participants, the banners at the
// top, the column of notices and cards over the control bar, and the bar. It shares the
// area out among them, keeps each layer present only while its condition holds and tells
// the controller how much room the bar and the cards take at the bottom. The layers of
// other views come from makers; they are made once and shown or hidden. Main thread.

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qelt {

class CallAnimationClock;
class CallControlsView;
class CallScreenControls;
class StageArea;

// The shares of the area, from the numbers of one layout pass.
struct StageGeometry {
    struct Inputs {
        int tiles = 0;
        // The controller's focus names a tile of the list (never in a one-to-one view).
        bool focusValid = false;
        bool oneToOne = false;
        bool waiting = false;
        bool chromeVisible = true;
        double stageHeight = 0;
        double panelHeight = 0;
        double cardsHeight = 0;
    };
    // Kept for the hidden controls' bar while the controls are away.
    static constexpr double hiddenPanelReserve = 84;

    double panelReserve = 0;
    int miniCount = 0;
    double miniWidth = 0;
    double miniHeight = 0;
    bool hasFocus = false;
    double bottomInset = 0;
    // The banners' trailing padding, clear of the strip of small tiles.
    double bannerTrailing = 12;
    double diagramMaxHeight = 0;

    static StageGeometry of(const Inputs& inputs);
    friend bool operator==(const StageGeometry&, const StageGeometry&) = default;
};

class StageArea final : public QWidget {
    Q_OBJECT
public:
    // Makes one layer inside the area; none leaves it out.
    using Maker = std::function<QWidget*(StageArea& area)>;
    struct Layers {
        Maker participants;
        // Present while the controller has a banner.
        Maker banner;
        // Present while the call is held, by either side.
        Maker holdBanner;
        // Present while the controller's diagram is open.
        Maker diagram;
        // Present while the controller has a peer notice.
        Maker peerNotice;
        // Present while the call has a waiting call.
        Maker waitingCard;
    };
    static inline const QString heldPrefix = QStringLiteral("На удержании: ");
    static inline const QString switchBack = QStringLiteral("Вернуться");
    // Before anything was measured.
    static constexpr double initialPanelHeight = 250;
    // How long the banners, the notice and the waiting card take to come and go.
    static constexpr double bannerSeconds = 0.25;
    static constexpr double diagramSeconds = 0.22;
    // A held group call's participants fade to the held opacity, and back, in this time.
    static constexpr double heldSeconds = 0.25;

    // The controls outlive it.
    StageArea(CallScreenControls& controls, Layers layers, QWidget* parent = nullptr);

    const StageGeometry& shares() const { return m_geometry; }
    double panelHeight() const { return m_panelHeight; }
    double cardsHeight() const { return m_cardsHeight; }
    // The width of the whole call screen, which caps the bar.
    void setScreenWidth(double width);

    CallControlsView* controlBar() const { return m_bar; }
    // A click on the empty stage hides the controls, except in a one-to-one call without
    // video.
    bool tapHidesChrome() const;
    QWidget* participants() const { return m_participants; }
    // The participants layer's opacity as drawn now.
    double participantsOpacity() const { return m_participantsOpacity; }
    QWidget* bannerLayer() const { return m_banner; }
    QWidget* holdLayer() const { return m_hold; }
    QWidget* diagramLayer() const { return m_diagram; }
    QWidget* noticeLayer() const { return m_notice; }
    QWidget* waitingLayer() const { return m_waiting; }
    QWidget* heldCallBar() const { return m_heldBar; }
    QLabel* waitingError() const { return m_waitingError; }

    void refresh();

Q_SIGNALS:
    // The shares changed; the participants read `shares()` again.
    void geometryChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();
    void fadeParticipants(bool faded);
    void stepFade();
    void setParticipantsOpacity(double opacity);
    CallScreenControls& m_controls;
    CallAnimationClock& m_clock;
    QWidget* m_participants = nullptr;
    QWidget* m_banner = nullptr;
    QWidget* m_hold = nullptr;
    QWidget* m_diagram = nullptr;
    QWidget* m_notice = nullptr;
    QWidget* m_waiting = nullptr;
    QWidget* m_heldBar = nullptr;
    QLabel* m_heldTitle = nullptr;
    QPushButton* m_switchBack = nullptr;
    QLabel* m_waitingError = nullptr;
    CallControlsView* m_bar = nullptr;
    StageGeometry m_geometry;
    double m_panelHeight = initialPanelHeight;
    double m_cardsHeight = 0;
    double m_screenWidth = 0;
    std::optional<double> m_reportedInset;
    bool m_laying = false;
    bool m_pressed = false;
    double m_participantsOpacity = 1;
    double m_fadeTarget = 1;
    double m_fadeFrom = 1;
    double m_fadeStart = 0;
};

} // namespace qelt
