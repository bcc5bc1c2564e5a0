#include "ViewKit/SymbolMark.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

namespace qelt {

SymbolMark::SymbolMark(QString systemImage, QColor color, int side, double glyphSide, QWidget* parent)
    : QWidget(parent), m_systemImage(std::move(systemImage)), m_glyphSide(glyphSide)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setColor(color);
}

void SymbolMark::setSize(int side, double glyphSide)
{
    if (size() == QSize(side, side) && m_glyphSide == glyphSide)
        return;
    m_glyphSide = glyphSide;
    setFixedSize(side, side);
    update();
}

QColor SymbolMark::color() const
{
    // Held as the text colour, which keeps a theme colour of the theme in force.
    return m_hasColor ? palette().color(QPalette::WindowText) : QColor();
}

void SymbolMark::setColor(QColor color)
{
    if (m_hasColor == color.isValid() && (!m_hasColor || color == this->color()))
        return;
    m_hasColor = color.isValid();
    if (m_hasColor)
        setTextColor(this, color);
    update();
}

void SymbolMark::setWeight(KitIcons::Weight weight)
{
    if (weight == m_weight)
        return;
    m_weight = weight;
    update();
}

void SymbolMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double g = m_glyphSide;
    KitIcons::paint(painter, m_systemImage, QRectF((width() - g) / 2, (height() - g) / 2, g, g), color(), m_weight);
}

} // namespace qelt
