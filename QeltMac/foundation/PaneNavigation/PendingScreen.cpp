/*
 * Builds a hammer glyph over a notice, centred by a stretch above and below, and hands them to a
 * PaneScaffold as its content, while restyle() sets colours, font and glyph size at construction
 * and again on each theme change.
 */
#include "PaneNavigation/PendingScreen.h"

#include "PaneNavigation/PaneScaffold.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

PendingScreen::PendingScreen(const QString& title, QWidget* parent, PaneNavigator* navigator)
    : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("pendingScreen"));
    // No parent yet: the scaffold's layout adopts it when it is added there.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(0);
    column->addStretch();
    m_hammer = new SymbolMark(QStringLiteral("hammer"), QColor(), 0, 0, body);
    m_hammer->setObjectName(QStringLiteral("hammer"));
    column->addWidget(m_hammer, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_notice = new QLabel(notice, body);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setTextFormat(Qt::PlainText);
    column->addWidget(m_notice, 0, Qt::AlignHCenter);
    column->addStretch();
    m_scaffold = new PaneScaffold(navigator, title, std::nullopt, nullptr, body, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    // Uses m_hammer and m_notice unchecked, so it has to come after both are made.
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &PendingScreen::restyle);
}

void PendingScreen::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    m_hammer->setColor(withOpacity(theme.colors().primary, 0.6));
    // Set in points like the notice's text, so it grows with the text scale as the text does.
    const double glyph = KitIcons::boxFor(40 * theme.textScale());
    // The first size is rounded up to a whole number and the second keeps its fraction: a glyph of
    // 50.2 gives 51 and 50.2.
    m_hammer->setSize(int(std::ceil(glyph)), glyph);
    m_notice->setFont(theme.styleFont(KitTextStyle::body));
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, theme.colors().textSecondary);
    m_notice->setPalette(palette);
}

} // namespace qelt
