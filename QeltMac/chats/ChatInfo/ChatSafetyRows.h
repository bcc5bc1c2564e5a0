#pragma once
// The end of the chat-info panel's main column: the export of the chat as a plain text
// file through a save dialog, and for a person who is not the user the block and report
// card, whose footer says what blocking does while the person is blocked. Blocking,
// unblocking and reporting go to the application's safety flows, which confirm, report
// the outcome and show the report sheet; the rows follow the block list and its busy set.

#include "Account/BlockedUser.h"
#include "ChatInfo/ChatInfoValues.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace qelt {

class ChatInfoPort;
class ChatInfoShareCard;
class ChatPanels;
class ChatSafetyFlows;
class HoverRow;
class InfoActionRow;
class InfoCard;
class InfoTintedRow;

class ChatSafetyRows : public QWidget {
    Q_OBJECT
public:
    static inline const QString exportTitle = QStringLiteral("Экспорт чата");
    static inline const QString exportingTitle = QStringLiteral("Готовим файл…");
    static inline const QString prepareFailedText = QStringLiteral("Не удалось подготовить файл переписки");
    static inline const QString saveFailedText = QStringLiteral("Не удалось сохранить файл");
    static inline const QString savedText = QStringLiteral("Переписка сохранена");

    // Asks where to save, proposing the name; none when the user cancels. The default
    // is Qt's save dialog for plain text.
    using PickDestination = std::function<std::optional<QString>(QWidget* over, const QString& proposedName)>;

    // Only a chat with a person who is not the signed-in user (or with anyone while the
    // user is not known) has the block and report card.
    static bool showsBlockCard(InfoKind kind, const std::optional<QString>& peerId,
                               const std::optional<QString>& myId);

    ChatSafetyRows(ChatInfoPort* store, ChatPanels* panels, ChatSafetyFlows* safety, QWidget* parent = nullptr);

    void setPickDestination(PickDestination pick) { m_pick = std::move(pick); }
    // The panel's peer is blocked, as the block list says.
    bool peerBlocked() const;

    // The export row moves into the share card, which then shows it; its own card stays empty.
    void placeExportIn(ChatInfoShareCard& card);

    // Prepares the file, then asks where to save it and copies it there; each step's
    // failure is the pane's toast.
    void exportChat();
    void toggleBlock();
    void reportPeer();

    // --- for the tests and the screenshots ---
    InfoCard* exportCard() const { return m_exportCard; }
    HoverRow* exportRow() const { return m_exportRow; }
    InfoActionRow* exportLabel() const { return m_exportLabel; }
    InfoCard* blockCard() const { return m_blockCard; }
    HoverRow* blockRow() const { return m_blockRow; }
    HoverRow* unblockRow() const { return m_unblockRow; }
    HoverRow* reportRow() const { return m_reportRow; }
    InfoTintedRow* blockLabel() const { return m_blockLabel; }
    InfoTintedRow* unblockLabel() const { return m_unblockLabel; }

private:
    void refresh();
    void toast(const QString& text);
    void savePrepared(const QString& prepared);

    QPointer<ChatInfoPort> m_store;
    QPointer<ChatPanels> m_panels;
    ChatSafetyFlows* m_safety;
    PickDestination m_pick;
    InfoCard* m_exportCard = nullptr;
    HoverRow* m_exportRow = nullptr;
    QPointer<ChatInfoShareCard> m_exportHost;
    InfoActionRow* m_exportLabel = nullptr;
    QWidget* m_blockHost = nullptr;
    InfoCard* m_blockCard = nullptr;
    bool m_blockCardFooter = false;
    HoverRow* m_blockRow = nullptr;
    HoverRow* m_unblockRow = nullptr;
    InfoTintedRow* m_blockLabel = nullptr;
    InfoTintedRow* m_unblockLabel = nullptr;
    HoverRow* m_reportRow = nullptr;
};

} // namespace qelt
