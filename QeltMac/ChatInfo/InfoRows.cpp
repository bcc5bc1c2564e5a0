/*
 * Provides two building blocks for info lists: a thin divider line and a clickable row that is
 * tinted under the pointer. In both, the drawing sits in a function that works from its arguments
 * and the current theme, and paintEvent calls it with the widget's own rectangle and state. Both
 * repaint when the theme changes, since colours are looked up at paint time.
 */
#include "ChatInfo/InfoRows.h"

#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

InfoDivider::InfoDivider(double inset, QWidget* parent)
    : QWidget(parent)
    , m_inset(inset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

void InfoDivider::paint(QPainter& painter, const QRectF& band, double inset)
{
    // The inset moves the left end and leaves the right end in place. A band 20 wide with an inset
    // of 30 gives width 0, not a negative one.
    const QRectF line(band.left() + inset, band.top(), std::max(0.0, band.width() - inset), thickness);
    painter.fillRect(line, ViewTheme::current().colors().divider);
}

void InfoDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_inset);
}

HoverRow::HoverRow(QWidget* label, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    // The label only shows; the row takes every click and hover.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // An empty action is allowed; the click then does nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

void HoverRow::paintBackground(QPainter& painter, const QRectF& rect, bool hovered)
{
    if (hovered)
        painter.fillRect(rect, ViewTheme::current().colors().hover);
}

void HoverRow::paintEvent(QPaintEvent*)
{
    // Paints the background alone; the label is a child widget and draws itself on top.
    QPainter painter(this);
    paintBackground(painter, QRectF(rect()), m_hover);
}

void HoverRow::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverRow::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QSize HoverRow::sizeHint() const
{
    // The layout has no margins, so the label's size is the row's size.
    return m_label->sizeHint();
}

} // namespace qelt
