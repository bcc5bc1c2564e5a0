#pragma once
// A symbol of the icon set drawn in one colour, centred in a fixed square; it takes no
// clicks. Nothing is drawn for a name the set lacks.

#include "ViewKit/KitIcons.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace qelt {

class SymbolMark final : public QWidget {
public:
    // `glyphSide` is the drawn symbol's side inside the `side` square.
    SymbolMark(QString systemImage, QColor color, int side, double glyphSide, QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(QColor color);
    const QString& systemImage() const { return m_systemImage; }
    KitIcons::Weight weight() const { return m_weight; }
    void setWeight(KitIcons::Weight weight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    QColor m_color;
    double m_glyphSide;
    KitIcons::Weight m_weight = KitIcons::Weight::regular;
};

} // namespace qelt
