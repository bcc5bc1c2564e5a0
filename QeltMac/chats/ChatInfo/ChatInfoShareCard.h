#pragma once
// Sharing a person's contact from the chat-info panel: the row opens the chat picker
// "Отправить контакт в…" over the store's targets; the store's answer is the pane's toast.
// The chat's export row may stand in the same card, under a divider when both show.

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

    // Takes the export row into this card, below the share row.
    void takeExportRow(QWidget* row);
    // Whether the chat's export row shows; the card shows while either row does.
    void setExportShown(bool shown);
    QWidget* exportDivider() const { return m_exportDivider; }

private:
    void refreshShown();

    QPointer<ChatInfoPort> m_info;
    QPointer<QDialog> m_sheet;
    HoverRow* m_row = nullptr;
    QWidget* m_exportDivider = nullptr;
    QWidget* m_export = nullptr;
    bool m_exportShown = false;
};

} // namespace qelt
