#include "MediaViewer/ViewerButton.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

namespace qelt {

ViewerButton::ViewerButton(const QString& symbol, const QString& help, qreal symbolSize, bool disc, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbolSize(symbolSize)
    , m_disc(disc)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus); // the arrows keys belong to the viewer, not to a button
    setSymbol(symbol, help);
    resize(sizeHint());
}

void ViewerButton::setSymbol(const QString& symbol, const QString& help)
{
    m_symbol = symbol;
    setToolTip(help);
    setAccessibleName(help);
    update();
}

void ViewerButton::setDiscColor(const QColor& color)
{
    m_discColor = color;
    update();
}

void ViewerButton::setVanishesWhenDisabled(bool vanishes)
{
    m_vanishesWhenDisabled = vanishes;
    update();
}

void ViewerButton::setWeight(KitIcons::Weight weight)
{
    m_weight = weight;
    update();
}

void ViewerButton::setFollowsTextScale(bool follows)
{
    if (m_followsTextScale == follows)
        return;
    m_followsTextScale = follows;
    if (follows)
        connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
    update();
}

qreal ViewerButton::symbolBox() const
{
    return KitIcons::boxFor(m_followsTextScale ? m_symbolSize * ViewTheme::current().textScale() : m_symbolSize);
}

void ViewerButton::paintEvent(QPaintEvent*)
{
    if (m_vanishesWhenDisabled && !isEnabled())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (m_disc && m_discColor) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_discColor);
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
    } else if (m_disc) {
        // Plain buttons: the pointer over one changes nothing.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 36));
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    const qreal side = symbolBox();
    const QRectF icon(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    KitIcons::paint(painter, m_symbol, icon, m_dimsWhenPressed && isDown() ? QColor(255, 255, 255, 180) : QColor(Qt::white),
                    m_weight);
}

} // namespace qelt
