#pragma once
// What the pane presents before it deletes, pins or forwards: the delete and pin
// confirmations of one message, the delete confirmation of a selection and the
// recipients sheet. Each is window-modal over the pane and opened, never run in a
// loop of its own; its buttons act on the messages it was presented with, and its
// dismissal, by any button or by the window, clears what it was presented for.

#include "Recipients/MacRecipients054.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>

#include <optional>
#include <vector>

namespace qelt {

class ChatPaneRoom;
class FeedPictureSource;
class MessageAdmissionSource;

class ChatMessageDialogs final : public QObject {
    Q_OBJECT

public:
    static inline const QString deleteTitle = QStringLiteral("Удалить сообщение?");
    static inline const QString deleteMessageText = QStringLiteral("Оно исчезнет у всех участников чата.");
    static inline const QString deleteText = QStringLiteral("Удалить");
    static inline const QString cancelText = QStringLiteral("Отмена");
    static inline const QString pinTitle = QStringLiteral("Закрепить сообщение");
    static inline const QString pinMessageText = QStringLiteral("Будет видно всем над перепиской");

    // The dialogs act on the room; without one they present nothing to act on. A forwarded
    // attachment shows its picture from `pictures` (the pane's feed's); none: its mark.
    ChatMessageDialogs(QWidget* pane, ChatPaneRoom* room, FeedPictureSource* pictures = nullptr,
                       MessageAdmissionSource* admissions = nullptr);
    ~ChatMessageDialogs() override;

    void confirmDelete(const ChatMessage& message);
    void choosePin(const ChatMessage& message);
    void forward(const ChatMessage& message);
    // For the selection: nothing without one; the room's own answer when none of it
    // may be deleted; else the count's confirmation.
    void confirmDeleteSelection();
    void forwardSelection();

    const std::optional<ChatMessage>& deleting() const { return m_deleting; }
    const std::optional<ChatMessage>& pinning() const { return m_pinning; }
    const std::optional<std::vector<ChatMessage>>& forwarding() const { return m_forwarding; }
    QMessageBox* deleteDialog() const { return m_deleteBox; }
    QMessageBox* pinDialog() const { return m_pinBox; }
    QMessageBox* selectionDeleteDialog() const { return m_selectionBox; }
    MacRecipients054* forwardSheet() const { return m_sheet; }

Q_SIGNALS:
    void deletingChanged();
    void pinningChanged();
    void forwardingChanged();

private:
    QMessageBox* makeBox(const QString& title, const QString& text);
    void present(std::vector<ChatMessage> messages, bool fromSelection);

    QPointer<QWidget> m_pane;
    QPointer<ChatPaneRoom> m_room;
    FeedPictureSource* m_pictures = nullptr;
    MessageAdmissionSource* m_admissions = nullptr;
    std::optional<ChatMessage> m_deleting;
    std::optional<ChatMessage> m_pinning;
    std::optional<std::vector<ChatMessage>> m_forwarding;
    QPointer<QMessageBox> m_deleteBox;
    QPointer<QMessageBox> m_pinBox;
    QPointer<QMessageBox> m_selectionBox;
    QPointer<MacRecipients054> m_sheet;
};

} // namespace qelt
