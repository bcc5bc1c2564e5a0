/*
 * Three switches over the port's state. Each row is given a getter and a setter that call the
 * port, so the card stores no values itself. A click writes to the port, and the port's change
 * signals bring the card back to refresh, which updates the rows, the bell icon and the card's own
 * visibility.
 */
#include "ChatInfo/ChatInfoSettingsCard.h"

#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatPane/ChatPanels.h"

namespace qelt {

ChatInfoSettingsCard::ChatInfoSettingsCard(ChatInfoPort* info, ChatPanels* panels, QWidget* parent)
    : InfoCard(std::nullopt, footerText, parent)
    , m_info(info)
{
    // The closures share a weak pointer, so a row that outlives the port reads as off and its
    // clicks do nothing.
    QPointer<ChatInfoPort> held(info);
    // The row asks for notifications while the port stores muting, so both directions are negated:
    // muted() true shows off, and switching on calls switchMuted(false).
    m_notifications = new InfoToggleRow(QStringLiteral("bell"), notificationsTitle,
                                        {[held] { return held && !held->muted(); },
                                         [held](bool on) {
                                             if (held)
                                                 held->switchMuted(!on);
                                         }});
    m_pin = new InfoToggleRow(QStringLiteral("pin"), pinTitle,
                              {[held] { return held && held->pinned(); },
                               [held](bool on) {
                                   if (held)
                                       held->switchPinned(on);
                               }});
    m_favorite = new InfoToggleRow(QStringLiteral("heart"), favoriteTitle,
                                   {[held] { return held && held->favorite(); },
                                    [held](bool on) {
                                        if (held)
                                            held->switchFavorite(on);
                                    }});
    addRow(m_notifications);
    addRow(new InfoDivider(44));
    addRow(m_pin);
    addRow(new InfoDivider(44));
    addRow(m_favorite);
    if (m_info) {
        // The list's row says whether the chat is listed, muted and pinned.
        connect(m_info, &ChatInfoPort::summaryChanged, this, &ChatInfoSettingsCard::refresh);
        connect(m_info, &ChatInfoPort::favoriteChanged, this, &ChatInfoSettingsCard::refresh);
        // A failed switch is the pane's toast; the switch follows the row, not the click.
        if (panels)
            connect(m_info, &ChatInfoPort::switchFailed, panels,
                    [panels](const QString& text) { panels->setToast(text); });
    }
    // The signals report only later changes, so the first state has to be read here.
    refresh();
}

// With the port gone the card keeps its last look and visibility.
void ChatInfoSettingsCard::refresh()
{
    if (!m_info)
        return;
    setVisible(m_info->menu().chatSettings);
    m_notifications->setIcon(m_info->muted() ? QStringLiteral("bell.slash") : QStringLiteral("bell"));
    m_notifications->refresh();
    m_pin->refresh();
    m_favorite->refresh();
}

} // namespace qelt
