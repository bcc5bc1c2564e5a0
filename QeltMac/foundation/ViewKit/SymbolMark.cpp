/*
 * Paints one named icon into a square or taller widget from state that the setters keep: glyph
 * side, weight, colour and an optional middle line. The paint reads that state back through
 * glyphRect() and color(), so a setter that changes something ends by asking for a repaint. The
 * body-size factory also ties the mark's size to the theme's text scale.
 */
#include "ViewKit/SymbolMark.h"

#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace qelt {

SymbolMark::SymbolMark(QString systemImage, QColor color, int side, double glyphSide, QWidget* parent)
    : QWidget(parent), m_systemImage(std::move(systemImage)), m_glyphSide(glyphSide)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A mark beside a text is decoration: the text says what it means.
    setAccessibleHidden(this);
    setColor(color);
}

SymbolMark* SymbolMark::atBodySize(QString systemImage, QColor color, int frame, QWidget* parent)
{
    auto* mark = new SymbolMark(std::move(systemImage), color, frame, frame, parent);
    // Rounding up keeps the glyph whole inside the widget: with a frame of 20, a glyph of 23.4
    // gives a side of 24, while one of 17 leaves it at 20.
    const auto fit = [mark, frame] {
        const double glyph = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
        mark->setSize(std::max(frame, int(std::ceil(glyph))), glyph);
    };
    fit();
    // The mark is the connection's context, so the connection ends with it and fit cannot run on a
    // deleted widget.
    connect(&ViewTheme::current(), &ViewTheme::changed, mark, fit);
    return mark;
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
    // An invalid colour stands for none. Two invalid ones count as equal without a look at the
    // palette, which holds some text colour even then.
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

void SymbolMark::standOnFirstBaseline(const QFont& textFont, double symbolSize)
{
    const double baseline = QFontMetricsF(textFont).ascent();
    const double cap = QFontMetricsF(KitFonts::font(symbolSize, QFont::Normal)).capHeight();
    // Never above the mark's top: a text too small for the symbol has it from the top.
    m_glyphMiddle = std::max(m_glyphSide / 2, baseline - cap / 2);
    // With an ascent of 15, a cap height of 10 and a glyph side of 16, the middle is max(8, 15 -
    // 5) = 10 and the height 18.
    setFixedHeight(int(std::ceil(*m_glyphMiddle + m_glyphSide / 2)));
    update();
}

QRectF SymbolMark::glyphRect() const
{
    const double g = m_glyphSide;
    const double middle = m_glyphMiddle.value_or(height() / 2.0);
    return {(width() - g) / 2, middle - g / 2, g, g};
}

void SymbolMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitIcons::paint(painter, m_systemImage, glyphRect(), color(), m_weight);
}

} // namespace qelt
