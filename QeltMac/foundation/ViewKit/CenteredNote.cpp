/*
 * Centres a wrapped text between two stretches and paints an optional symbol above it. The symbol
 * is not a widget. The constructor leaves an empty space for it in the layout, and paintEvent
 * finds its place from the label's current position.
 */
#include "ViewKit/CenteredNote.h"

#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

// The symbol keeps its size whatever the text scale.
double CenteredNote::symbolSide()
{
    return KitIcons::boxFor(60);
}

CenteredNote::CenteredNote(const QString& text, const std::optional<QString>& symbol, QWidget* parent)
    : QWidget(parent), m_symbol(symbol)
{
    const ViewTheme& theme = ViewTheme::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->addStretch();
    if (m_symbol)
        column->addSpacing(int(symbolSide()) + 12);
    m_label = kitLabel(text, KitTextStyle::body, std::nullopt, theme.colors().textSecondary, this);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    setAccessibleLeaf(m_label, QAccessible::StaticText);
    m_label->setAccessibleName(text);
    column->addWidget(m_label);
    column->addStretch();
}

QString CenteredNote::text() const
{
    return m_label->text();
}

void CenteredNote::setText(const QString& text)
{
    m_label->setText(text);
    // The accessible name is a separate copy of the text, so it has to be replaced along with the
    // label's.
    m_label->setAccessibleName(text);
}

void CenteredNote::paintEvent(QPaintEvent*)
{
    if (!m_symbol)
        return;
    QPainter painter(this);
    const double side = symbolSide();
    // The 12 here matches the 12 added to the space in the constructor; change both together, or
    // the symbol no longer fits its space.
    const QRectF box(width() / 2.0 - side / 2, m_label->geometry().top() - 12 - side, side, side);
    KitIcons::paint(painter, *m_symbol, box, withOpacity(ViewTheme::current().colors().primary, 0.5));
}

} // namespace qelt
