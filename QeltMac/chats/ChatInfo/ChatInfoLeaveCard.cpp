#include "ChatInfo/ChatInfoLeaveCard.h"

#include "ChatInfo/InfoParts.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfoStore/ChatInfoStore.h"
#include "ChatPane/ChatPanels.h"
#include "ChatsApi/ChatMembershipAPI093.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace qelt {

ChatInfoLeaveCard::ChatInfoLeaveCard(ChatInfoStore* store, ChatPanels* panels, QWidget* parent)
    : InfoCard(std::nullopt, std::nullopt, parent)
    , m_store(store)
    , m_panels(panels)
{
    m_label = new InfoTintedRow(QStringLiteral("rectangle.portrait.and.arrow.right"), leaveTitle,
                                [](const KitColors& c) { return c.danger; });
    m_row = new HoverRow(m_label, [this] { confirmLeave(); });
    m_row->setAccessibleName(leaveTitle);
    addRow(m_row);
    refresh();
}

void ChatInfoLeaveCard::refresh()
{
    // The route alone decides whether a group may be left.
    setVisible(m_store && ChatLeaveRules093::eligible(m_store->route()));
    m_label->titleLabel()->setText(m_leaving ? leavingTitle : leaveTitle);
    m_label->setBusy(m_leaving);
    m_row->setEnabled(!m_leaving);
}

void ChatInfoLeaveCard::setLeaving(bool leaving)
{
    if (m_leaving == leaving)
        return;
    m_leaving = leaving;
    refresh();
}

QMessageBox* ChatInfoLeaveCard::alert() const
{
    return m_alert;
}

void ChatInfoLeaveCard::confirmLeave()
{
    if (!m_store || m_leaving || m_alert || !ChatLeaveRules093::eligible(m_store->route()))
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
    if (!m_store || m_leaving || !ChatLeaveRules093::eligible(m_store->route()))
        return;
    setLeaving(true);
    runLeave(this, m_store, m_panels, m_leftChat);
}

QCoro::Task<void> ChatInfoLeaveCard::runLeave(QPointer<ChatInfoLeaveCard> self, QPointer<ChatInfoStore> store,
                                              QPointer<ChatPanels> panels, LeftChat left)
{
    const QString chatId = store->route().chatId;
    auto leaving = store->leaveGroup();
    const ChatInfoStore::LeaveOutcome outcome = co_await std::move(leaving);
    // The panel may have gone meanwhile; the outcome still reaches the pane and the window.
    if (outcome.kind == ChatInfoStore::LeaveOutcome::left) {
        if (left)
            left(chatId);
    } else if (outcome.kind == ChatInfoStore::LeaveOutcome::failed && panels) {
        panels->setToast(outcome.text);
    }
    if (self)
        self->setLeaving(false);
}

} // namespace qelt
