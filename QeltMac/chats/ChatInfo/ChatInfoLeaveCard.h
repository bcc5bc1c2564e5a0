#pragma once
// Leaving a plain writable group from the chat-info panel: the row asks first ("Выйти"
// destructive, "Отмена" the default, so that Return never leaves), then one leave runs at
// a time; its outcome reaches the pane and the window also when the panel has gone (the
// port tells them).

#include "ChatInfo/InfoRows.h"

#include <QtCore/QPointer>

class QMessageBox;

namespace qelt {

class ChatInfoPort;
class ChatPanels;
class InfoTintedRow;

class ChatInfoLeaveCard : public InfoCard {
    Q_OBJECT

public:
    static inline const QString leaveTitle = QStringLiteral("Выйти из группы");
    static inline const QString leavingTitle = QStringLiteral("Выходим…");
    static inline const QString alertTitle = QStringLiteral("Выйти из группы?");
    static inline const QString alertText =
        QStringLiteral("Вы перестанете получать новые сообщения. Сохранённая история останется на этом компьютере.");
    static inline const QString leaveButtonTitle = QStringLiteral("Выйти");

    ChatInfoLeaveCard(ChatInfoPort* store, ChatPanels* panels, QWidget* parent = nullptr);

    // The confirmation, and the leave it confirms (one request at a time).
    void confirmLeave();
    void leaveGroup();
    bool leaving() const;

    QMessageBox* alert() const;
    HoverRow* row() const { return m_row; }
    InfoTintedRow* label() const { return m_label; }

private:
    void refresh();

    QPointer<ChatInfoPort> m_store;
    QPointer<ChatPanels> m_panels;
    QPointer<QMessageBox> m_alert;
    HoverRow* m_row = nullptr;
    InfoTintedRow* m_label = nullptr;
};

} // namespace qelt
