#pragma once
// The bar an open chat shows while messages are selected: the count, and buttons to
// forward or delete the selection or to leave selection mode. It hides itself while
// nothing is selected.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;
class QPushButton;

namespace qelt {

class ChatPaneRoom;

class SelectionBar final : public QWidget {
    Q_OBJECT

public:
    static inline const QString forwardText = QStringLiteral("Переслать");
    static inline const QString deleteText = QStringLiteral("Удалить");
    static inline const QString cancelText = QStringLiteral("Отмена");
    static QString countText(qsizetype count);

    explicit SelectionBar(ChatPaneRoom* room, QWidget* parent = nullptr);

    QLabel* countLabel() const { return m_count; }
    QPushButton* forwardButton() const { return m_forward; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void forwardRequested();
    void deleteRequested();

private:
    void follow();

    QPointer<ChatPaneRoom> m_room;
    QLabel* m_count = nullptr;
    QPushButton* m_forward = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace qelt
