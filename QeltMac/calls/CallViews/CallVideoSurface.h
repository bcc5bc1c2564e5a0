#pragma once
// Where a participant's video goes: a `CallVideoView` filling the surface, mirrored and
// with rounded corners as asked; without one, or under one that stands in while the call
// media loads, a grey-green gradient. Takes no clicks and
// is no element for screen readers.

#include <QtWidgets/QWidget>

namespace qelt {

class CallVideoView;

class CallVideoSurface final : public QWidget {
    Q_OBJECT
public:
    explicit CallVideoSurface(QWidget* parent = nullptr);

    // Takes the view as a child (the one before is deleted); null shows the placeholder.
    void setVideo(CallVideoView* view);
    CallVideoView* video() const { return m_video; }
    // Without a view, or under a view that stands in while the call media loads.
    bool showsPlaceholder() const;
    void setMirror(bool mirror);
    bool mirror() const { return m_mirror; }
    void setFill(bool fill);
    bool fill() const { return m_fill; }
    void setCornerRadius(double radius);

    // The placeholder's two colours, top to bottom.
    static QColor placeholderTop();
    static QColor placeholderBottom();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();

    CallVideoView* m_video = nullptr;
    mutable bool m_standIn = false;
    bool m_mirror = false;
    bool m_fill = true;
    double m_radius = 0;
};

} // namespace qelt
