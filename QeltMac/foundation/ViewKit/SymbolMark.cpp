#include "ViewKit/SymbolMark.h"

#include "ViewKit/KitIcons.h"

#include <QtGui/QPainter>

namespace qelt {

SymbolMark::SymbolMark(QString systemImage, QColor color, int side, double glyphSide, QWidget* parent)
    : QWidget(parent), m_systemImage(std::move(systemImage)), m_color(color), m_glyphSide(glyphSide)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolMark::setColor(QColor color)
{
    if (color == m_color)
        return;
    m_color = color;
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
    KitIcons::paint(painter, m_systemImage, QRectF((width() - g) / 2, (height() - g) / 2, g, g), m_color, m_weight);
}

} // namespace qelt
