#include "ChatInfo/ChatInfoSettingsCard.h"

#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfoStore/ChatInfoStore.h"
#include "ChatPane/ChatPanels.h"

#include <QCoro/QCoroTask>

namespace qelt {

namespace {

// Runs a switch's store write and shows its failure text as the pane's toast; the switch
// follows the store, not the click.
QCoro::Task<void> switchAndReport(QPointer<ChatInfoStore> store, QPointer<ChatPanels> panels, bool mute, bool value)
{
    if (!store)
        co_return;
    auto writing = mute ? store->setMuted(value) : store->setPinned(value);
    const std::optional<QString> failure = co_await std::move(writing);
    if (failure && panels)
        panels->setToast(*failure);
}

} // namespace

ChatInfoSettingsCard::ChatInfoSettingsCard(ChatInfoStore* store, ChatPanels* panels, QWidget* parent)
    : InfoCard(std::nullopt, footerText, parent)
    , m_store(store)
{
    QPointer<ChatInfoStore> held(store);
    QPointer<ChatPanels> shown(panels);
    m_notifications = new InfoToggleRow(QStringLiteral("bell"), notificationsTitle,
                                        {[held] { return held && !held->muted(); },
                                         [held, shown](bool on) { switchAndReport(held, shown, true, !on); }});
    m_pin = new InfoToggleRow(QStringLiteral("pin"), pinTitle,
                              {[held] { return held && held->pinned(); },
                               [held, shown](bool on) { switchAndReport(held, shown, false, on); }});
    m_favorite = new InfoToggleRow(QStringLiteral("heart"), favoriteTitle,
                                   {[held] { return held && held->favorite(); },
                                    [held](bool on) {
                                        if (held)
                                            held->setFavorite(on);
                                    }});
    addRow(m_notifications);
    addRow(new InfoDivider(44));
    addRow(m_pin);
    addRow(new InfoDivider(44));
    addRow(m_favorite);
    if (m_store) {
        // The list's row says whether the chat is listed, muted and pinned.
        connect(m_store, &ChatInfoStore::summaryChanged, this, &ChatInfoSettingsCard::refresh);
        connect(m_store, &ChatInfoStore::favoriteChanged, this, &ChatInfoSettingsCard::refresh);
    }
    refresh();
}

void ChatInfoSettingsCard::refresh()
{
    if (!m_store)
        return;
    setVisible(m_store->menu().chatSettings);
    m_notifications->setIcon(m_store->muted() ? QStringLiteral("bell.slash") : QStringLiteral("bell"));
    m_notifications->refresh();
    m_pin->refresh();
    m_favorite->refresh();
}

} // namespace qelt
