#pragma once
// The chat's settings in the chat-info panel, shown while the chat is in the list: the
// notifications, the pin and the favourite mark, each a switch that shows the store's
// value and writes through it (a failure is the pane's toast).

#include "ChatInfo/InfoRows.h"

#include <QtCore/QPointer>

namespace qelt {

class ChatInfoPort;
class ChatPanels;
class InfoToggleRow;

class ChatInfoSettingsCard : public InfoCard {
    Q_OBJECT

public:
    static inline const QString footerText =
        QStringLiteral("Избранные чаты — под кнопкой «Избранные» над списком чатов.");
    static inline const QString notificationsTitle = QStringLiteral("Уведомления");
    static inline const QString pinTitle = QStringLiteral("Закрепить чат");
    static inline const QString favoriteTitle = QStringLiteral("В избранном");

    ChatInfoSettingsCard(ChatInfoPort* info, ChatPanels* panels, QWidget* parent = nullptr);

    InfoToggleRow* notificationsRow() const { return m_notifications; }
    InfoToggleRow* pinRow() const { return m_pin; }
    InfoToggleRow* favoriteRow() const { return m_favorite; }

private:
    void refresh();

    QPointer<ChatInfoPort> m_info;
    InfoToggleRow* m_notifications = nullptr;
    InfoToggleRow* m_pin = nullptr;
    InfoToggleRow* m_favorite = nullptr;
};

} // namespace qelt
