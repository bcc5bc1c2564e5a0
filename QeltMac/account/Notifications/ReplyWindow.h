#pragma once
// The small window a reply is typed into when the notification service has no text
// field of its own: titled by the chat, one line and "Отправить". Non-modal and
// top-level; Escape closes it; an empty reply sends nothing.

#include <QtWidgets/QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace qelt {

class ReplyWindow final : public QDialog {
    Q_OBJECT
public:
    using Send = std::function<void(const QString& text)>;

    ReplyWindow(const QString& chatTitle, Send send, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* sendButton() const { return m_send; }

private:
    void submit();

    Send m_sendText;
    QLineEdit* m_field = nullptr;
    QPushButton* m_send = nullptr;
};

} // namespace qelt
