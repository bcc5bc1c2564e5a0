#pragma once
// The small indeterminate spinner of running work; it turns only while shown.

#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QPainter;
class QRectF;

namespace qelt {

class KitSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit KitSpinner(int side = 13, QWidget* parent = nullptr);
    bool isSpinning() const { return m_spin.isActive(); }
    // The theme's secondary text colour until a colour is given (white over media).
    void setColor(const QColor& color);
    // The spinner as it shows at `angle` (degrees, turned 30 at a step), for painted rows.
    static void paintArc(QPainter& painter, const QRectF& box, int angle, const QColor& color);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_spin;
    int m_angle = 0;
    QColor m_color;
};

} // namespace qelt
