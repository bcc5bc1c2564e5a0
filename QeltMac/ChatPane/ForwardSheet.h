#pragma once
// The recipients sheet of a forward: the user ticks chats in a searchable list and
// presses send; the sheet's own batch then sends every message into every ticked
// chat and, pressed again, only what is still missing. It closes itself once all is
// delivered. The batch is made for this presentation only and sends only while the
// sign-in it was made under is current.

#include "ChatRoom/RecipientBatch.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QSet>
#include <QtWidgets/QDialog>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qelt {

class ForwardSheet final : public QDialog {
    Q_OBJECT

public:
    static inline const QString titleText = QStringLiteral("Получатели");
    static inline const QString closeText = QStringLiteral("Закрыть");
    static inline const QString searchPlaceholder = QStringLiteral("Поиск");
    static inline const QString untitledText = QStringLiteral("Чат");
    static inline const QString retryText = QStringLiteral("Повторить оставшиеся");

    // Without a batch the sheet says that forwarding is unavailable and sends nothing.
    ForwardSheet(std::unique_ptr<RecipientBatch> batch, std::vector<ChatSummary> targets, QWidget* parent = nullptr);
    ~ForwardSheet() override;

    static QString title(const ChatSummary& chat);
    // Shown: a chat that may receive, whose title holds the query (as typed, any case).
    static bool isCandidate(const ChatSummary& chat, const QString& query);
    static QString sendLabel(bool started, int ticked);
    static QString progressText(int sent, int total);

    void toggle(const QString& chatId);
    // Sends to the ticked chats, in the targets' order.
    void send();

    RecipientBatch* batch() const { return m_batch.get(); }
    const QSet<QString>& ticked() const { return m_ticked; }
    bool isSending() const { return m_batch && m_batch->isSending(); }
    bool hasStarted() const { return m_started; }
    QListWidget* list() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* progressLabel() const { return m_progress; }
    QLabel* errorLabel() const { return m_error; }

Q_SIGNALS:
    // A run ended; true when every pair was delivered (the sheet then closes).
    void runFinished(bool delivered);

public Q_SLOTS:
    // Refused while a run is going.
    void reject() override;

private:
    void rebuild();
    void refresh();

    // Shared with a running send, which may outlive the sheet.
    std::shared_ptr<RecipientBatch> m_batch;
    std::vector<ChatSummary> m_targets;
    QSet<QString> m_ticked;
    bool m_started = false;
    QListWidget* m_list = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace qelt
