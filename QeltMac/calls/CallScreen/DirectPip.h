#pragma once
// The picture-in-picture window of a one-to-one video call: one of the two pictures, small,
// over the other. It is dragged (and snaps to the nearest corner when let go), resized from
// two corner handles, clicked to swap the pictures and, on the own camera, offers the
// camera switch. Its place is kept as fractions of the free travel (`PipResizeRules`), so
// that it keeps its corner when the window changes size; it lives as long as the widget.
// Main thread only.

#include "CallMedia/CallScreenState.h"
#include "CallScreen/PipResizeRules.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace qelt {

class CallAvatarWidget;
class CallSymbolButton;

// The place of the window and the gestures that change it, without a widget.
struct PipGesture {
    // A drag moves the window only once it went this far.
    static constexpr double moveThreshold = 8;
    // One accessibility step.
    static constexpr double adjustStep = 12;

    PipResizeRules::State placement;
    std::optional<PipResizeRules::Frame> dragStart;
    std::optional<PipResizeRules::Frame> resizeStart;

    PipResizeRules::Frame frame(PipResizeRules::Area area) const { return PipResizeRules::frame(placement, area); }
    // The window follows the pointer within the margins; ignored while a resize runs.
    void moveChanged(double dx, double dy, PipResizeRules::Area area);
    // Snaps to the nearest corner (a fraction of exactly 0.5 goes right or down).
    void moveEnded(double dx, double dy, PipResizeRules::Area area);
    void resizeChanged(PipResizeRules::Handle handle, double dx, double dy, PipResizeRules::Area area);
    void resizeEnded() { resizeStart.reset(); }
    // Wider (or narrower) by one step, within the rules' bounds, keeping the corner.
    void adjust(bool increment, PipResizeRules::Area area);
};

class DirectPip final : public QWidget {
    Q_OBJECT
public:
    static inline const QString handleLabel = QStringLiteral("Изменить размер своего видео");

    struct Content {
        QString name;
        std::optional<QString> avatarUrl;
        bool isLocal = false;
        CallVideoTrack track;
        bool showsVideo = false;
        bool mirror = false;
        bool canSwitchCamera = false;
        friend bool operator==(const Content&, const Content&) = default;
    };

    // Placed over `parent`, whose size it follows; `videoViews` draws the video, none
    // draws the placeholder.
    DirectPip(Content content, double bottomInset, std::function<void()> onSwap, std::function<void()> onSwitchCamera,
              CallVideoViews* videoViews, QWidget* parent);
    ~DirectPip() override;

    void setContent(Content content);
    const Content& content() const { return m_content; }
    void setBottomInset(double inset);

    const PipGesture& gesture() const { return m_gesture; }
    PipResizeRules::State placement() const { return m_gesture.placement; }
    PipResizeRules::Area area() const;
    // The window's frame for the current placement (also while the snap animates).
    PipResizeRules::Frame currentFrame() const { return m_gesture.frame(area()); }
    // Accessibility's increment and decrement.
    void adjust(bool increment);

    CallSymbolButton* switchCameraButton() const { return m_switch; }
    QWidget* handle(PipResizeRules::Handle which) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class PipHandle;
    void place();
    void settle();
    void arrange();
    void refreshContent();
    void animateFrom(const QRectF& from);

    Content m_content;
    double m_bottomInset;
    std::function<void()> m_onSwap;
    std::function<void()> m_onSwitchCamera;
    CallVideoViews* m_videoViews;
    PipGesture m_gesture;
    CallAvatarWidget* m_avatar;
    QWidget* m_video = nullptr;
    QWidget* m_outline = nullptr;
    CallSymbolButton* m_switch;
    QWidget* m_handles[2] = {nullptr, nullptr};
    // A press on the window, before it counts as a drag.
    std::optional<QPointF> m_pressAt;
    bool m_moving = false;
    QVariantAnimation* m_snap;
    std::optional<QRectF> m_shown;
};

} // namespace qelt
