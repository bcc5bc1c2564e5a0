#include "ChatInfo/ChatInfoLeaveCard.h"

#include "ChatInfo/InfoParts.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatPane/ChatPanels.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace qelt {

ChatInfoLeaveCard::ChatInfoLeaveCard(ChatInfoPort* store, ChatPanels* panels, QWidget* parent)
    : InfoCard(std::nullopt, std::nullopt, parent)
    , m_store(store)
    , m_panels(panels)
{
    m_label = new InfoTintedRow(QStringLiteral("rectangle.portrait.and.arrow.right"), leaveTitle,
                                [](const KitColors& c) { return c.danger; });
    m_row = new HoverRow(m_label, [this] { confirmLeave(); });
    m_row->setAccessibleName(leaveTitle);
    addRow(m_row);
    if (m_store)
        connect(m_store, &ChatInfoPort::leavingChanged, this, &ChatInfoLeaveCard::refresh);
    refresh();
}

void ChatInfoLeaveCard::refresh()
{
    // The route alone decides whether a group may be left.
    setVisible(m_store && m_store->canLeave());
    const bool busy = leaving();
    m_label->titleLabel()->setText(busy ? leavingTitle : leaveTitle);
    m_label->setBusy(busy);
    m_row->setEnabled(!busy);
}

bool ChatInfoLeaveCard::leaving() const
{
    return m_store && m_store->leaving();
}

QMessageBox* ChatInfoLeaveCard::alert() const
{
    return m_alert;
}

void ChatInfoLeaveCard::confirmLeave()
{
    if (!m_store || leaving() || m_alert || !m_store->canLeave())
        return;
    auto* alert = new QMessageBox(this);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(alertTitle);
    alert->setText(alertTitle);
    alert->setInformativeText(alertText);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* leave = alert->addButton(leaveButtonTitle, QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(InfoParts::cancelTitle, QMessageBox::RejectRole);
    // Return never leaves a group by mistake.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    connect(leave, &QPushButton::clicked, this, &ChatInfoLeaveCard::leaveGroup);
    m_alert = alert;
    alert->open();
}

void ChatInfoLeaveCard::leaveGroup()
{
    if (m_store)
        m_store->leave();
}

} // namespace qelt
