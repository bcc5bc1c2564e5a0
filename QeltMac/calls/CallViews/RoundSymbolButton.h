#pragma once
// A white symbol on a filled circle, centred in a larger square that takes the clicks
// (the whole square, not only the circle). The participant tile's camera-switch and
// re-invite buttons.

#include "CallViews/PressDimStyle.h"

#include <QtGui/QColor>

namespace qelt {

class RoundSymbolButton final : public PressDimButton {
    Q_OBJECT
public:
    RoundSymbolButton(QString symbol, double symbolSize, double circle, QColor circleColor, int square,
                      QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    double circle() const { return m_circle; }
    QSize sizeHint() const override { return {m_square, m_square}; }

protected:
    void paintLabel(QPainter& painter) override;

private:
    QString m_symbol;
    double m_symbolSize;
    double m_circle;
    QColor m_circleColor;
    int m_square;
};

} // namespace qelt
