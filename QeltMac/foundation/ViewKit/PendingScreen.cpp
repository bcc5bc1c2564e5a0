/*
 * Builds a fixed column of title, symbol and notice, and leaves theme-dependent looks to
 * restyle(), which runs once at the end of construction and again on each theme change. The title
 * is set bold here and is not touched by restyle().
 */
#include "ViewKit/PendingScreen.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

PendingScreen::PendingScreen(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("pendingScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    layout->addStretch();
    const double glyph = KitIcons::boxFor(40);
    // The colour is left unset because restyle() gives it. The widget's side is rounded up to
    // whole pixels so the fractional glyph fits.
    m_hammer = new SymbolMark(QStringLiteral("hammer"), QColor(), int(std::ceil(glyph)), glyph, this);
    m_hammer->setObjectName(QStringLiteral("hammer"));
    layout->addWidget(m_hammer, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    m_notice = new QLabel(notice, this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setTextFormat(Qt::PlainText);
    layout->addWidget(m_notice, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Needs both the symbol and the notice to exist, as it uses them unchecked.
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &PendingScreen::restyle);
}

void PendingScreen::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    m_hammer->setColor(withOpacity(theme.colors().primary, 0.6));
    m_notice->setFont(theme.styleFont(KitTextStyle::body));
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, theme.colors().textSecondary);
    m_notice->setPalette(palette);
}

} // namespace qelt
