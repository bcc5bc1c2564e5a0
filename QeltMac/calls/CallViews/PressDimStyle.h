#pragma once
// The press look of every call button: what the button draws is shown at 0.6 while it is
// held down and at full opacity otherwise, switched at once (no fade, no graphics effect,
// which would cost a layer each and break video children).

#include <QtWidgets/QAbstractButton>

class QPainter;

namespace qelt {

namespace PressDimStyle {
inline constexpr double pressedOpacity = 0.6;
inline double opacity(bool down) { return down ? pressedOpacity : 1.0; }
} // namespace PressDimStyle

// A call button: subclasses paint their look in `paintLabel`, under the press opacity.
class PressDimButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PressDimButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) final;
    virtual void paintLabel(QPainter& painter) = 0;
};

} // namespace qelt
