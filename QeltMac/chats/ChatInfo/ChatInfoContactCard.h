#pragma once
// A person's data in the chat-info panel: the login and the fields of their card, each
// selectable, or a note while the card loads or when the person shows nothing more.

#include "ChatInfo/InfoRows.h"
#include "Account/PublicProfile.h"

#include <QtCore/QPointer>

namespace qelt {

class ChatInfoPort;

class ChatInfoContactCard : public InfoCard {
    Q_OBJECT

public:
    static inline const QString headerText = QStringLiteral("Данные контакта");
    static inline const QString loginLabel = QStringLiteral("Имя в VAMO");
    static inline const QString loadingText = QStringLiteral("Загружаем…");
    static inline const QString hiddenText = QStringLiteral("Человек не открыл дополнительную информацию");

    // The label and symbol of a card's field.
    static QString fieldLabel(PublicProfileRow::Kind kind);
    static QString fieldSymbol(PublicProfileRow::Kind kind);

    explicit ChatInfoContactCard(ChatInfoPort* info, QWidget* parent = nullptr);

private:
    void rebuild();

    QPointer<ChatInfoPort> m_info;
    QWidget* m_rows = nullptr;
};

} // namespace qelt
