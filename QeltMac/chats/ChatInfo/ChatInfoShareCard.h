#pragma once
// Sharing a person's contact from the chat-info panel: the row opens the chat picker
// "Отправить контакт в…" over the store's targets; the store's answer is the pane's toast.

#include "ChatInfo/InfoRows.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

namespace qelt {

class ChatInfoPort;
class ChatPanels;

class ChatInfoShareCard : public InfoCard {
    Q_OBJECT

public:
    static inline const QString shareTitle = QStringLiteral("Поделиться контактом");
    static inline const QString sheetTitle = QStringLiteral("Отправить контакт в…");

    ChatInfoShareCard(ChatInfoPort* info, ChatPanels* panels, QWidget* parent = nullptr);

    // The chat picker for the person's contact.
    void openSharing();
    void finishSharing(std::optional<ChatSummary> chosen);

    HoverRow* row() const { return m_row; }
    QDialog* sharingSheet() const { return m_sheet; }

private:
    QPointer<ChatInfoPort> m_info;
    QPointer<QDialog> m_sheet;
    HoverRow* m_row = nullptr;
};

} // namespace qelt
