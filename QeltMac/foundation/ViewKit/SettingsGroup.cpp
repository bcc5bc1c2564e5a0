/*
 * Stacks a title over a painted card and adds callers' rows to the card's column. A row given as a
 * widget moves under the card and takes the body text style; one given as a layout only joins the
 * column. On each theme change the group sets its fonts again and gives the theme's text colour to
 * labels in the card that have no palette of their own.
 */
#include "ViewKit/SettingsGroup.h"

#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors& colors = ViewTheme::current().colors();
    p.setPen(QPen(colors.divider, 1));
    p.setBrush(colors.card);
    // The inset of 0.5 is half the pen's width, which keeps the outline inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

SettingsGroup::SettingsGroup(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_title = new QLabel(title, this);
    // A title is shown as written, never read as markup.
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    m_card = new SettingsCard(this);
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(14, 14, 14, 14);
    m_rows->setSpacing(10);
    column->addWidget(m_card);
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &SettingsGroup::restyle);
}

void SettingsGroup::addRow(QWidget* row)
{
    row->setParent(m_card);
    followTextStyle(row, KitTextStyle::body);
    m_rows->addWidget(row);
}

void SettingsGroup::addRow(QLayout* row)
{
    // The widgets in the layout become the card's children, since m_rows is the card's own layout.
    m_rows->addLayout(row);
}

void SettingsGroup::restyle()
{
    m_title->setFont(ViewTheme::current().styleFont(KitTextStyle::subheadline, QFont::DemiBold));
    setTextColor(m_title, ViewTheme::current().colors().textSecondary);
    // Children of the card without a font of their own inherit this one.
    m_card->setFont(ViewTheme::current().styleFont(KitTextStyle::body));
    // A label its row gave a colour of its own (a secondary line) keeps it: that colour
    // follows the theme by itself.
    for (QLabel* label : m_card->findChildren<QLabel*>())
        if (!label->testAttribute(Qt::WA_SetPalette))
            setTextColor(label, &KitColors::text);
    m_card->update();
}

} // namespace qelt
