#pragma once
// A symbol of the icon set drawn in one colour, centred in a fixed square; it takes no
// clicks and a screen reader skips it. Nothing is drawn for a name the set lacks.

#include "ViewKit/KitIcons.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <optional>

namespace qelt {

class SymbolMark final : public QWidget {
    // Its own meta-object: views and tests find their marks by type (`findChild<SymbolMark*>`).
    Q_OBJECT

public:
    // `glyphSide` is the drawn symbol's side inside the `side` square.
    SymbolMark(QString systemImage, QColor color, int side, double glyphSide, QWidget* parent = nullptr);
    // A symbol with no font of its own: at body text's size in the text scale in force, also
    // after a change of it, in a frame `frame` wide that widens only once the symbol outgrows it.
    static SymbolMark* atBodySize(QString systemImage, QColor color, int frame, QWidget* parent = nullptr);
    // A mark set in a scaled font takes the size of the text scale in force.
    void setSize(int side, double glyphSide);
    double glyphSide() const { return m_glyphSide; }
    // A colour of the theme follows the theme's changes; a colour of its own stays.
    QColor color() const;
    void setColor(QColor color);
    const QString& systemImage() const { return m_systemImage; }
    KitIcons::Weight weight() const { return m_weight; }
    void setWeight(KitIcons::Weight weight);
    // Stands the symbol on the first baseline of a text in `textFont` whose top is the
    // mark's, as the system font of `symbolSize` points sets a symbol there: its middle half
    // that font's cap height above the baseline. The mark keeps its width and is as tall as
    // the symbol then reaches.
    void standOnFirstBaseline(const QFont& textFont, double symbolSize);
    // Where the symbol is drawn.
    QRectF glyphRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    bool m_hasColor = false;
    double m_glyphSide;
    // The symbol's middle from the top, when it stands on a baseline; else centred.
    std::optional<double> m_glyphMiddle;
    KitIcons::Weight m_weight = KitIcons::Weight::regular;
};

} // namespace qelt
