#pragma once
// The groups the user shares with a person, in the chat-info panel: each opens its chat,
// and above them "Создать группу с контактом" opens the new chat sheet with the person
// picked (a chat it creates opens).

#include "ChatInfo/InfoRows.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatSearch/UserSearchResult.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

namespace qelt {

class NewChatPort;

class ChatInfoCommonCard : public InfoCard {
    Q_OBJECT

public:
    static inline const QString createGroupTitle = QStringLiteral("Создать группу с контактом");

    // Opens another chat in the main window.
    using OpenChat = std::function<void(const ChatRoute& route)>;
    // A new chat store over the application's client with the person picked, for the new
    // chat sheet, shared so that the sheet's end ends it; none: the row that starts a chat
    // with the person is not offered.
    using MakeNewChat = std::function<std::shared_ptr<NewChatPort>(const UserSearchResult& picked)>;
    // Runs when a new chat sheet goes, so that the chat list shows what it made.
    using RefreshChatList = std::function<void()>;

    // The person of a chat with them, for a new chat that starts with them picked.
    static UserSearchResult contactPerson(const ChatRoute& route, const std::optional<PublicProfile>& card);

    explicit ChatInfoCommonCard(ChatInfoPort* info, QWidget* parent = nullptr);

    void setOpenChat(OpenChat open) { m_openChat = std::move(open); }
    void setNewChatMaker(MakeNewChat make, RefreshChatList refresh = {});

    // The new chat sheet with the person picked.
    void createGroupWithContact();
    void finishNewGroup(std::optional<ChatRoute> created);

    // The create row when offered, then one per group.
    QList<HoverRow*> rows() const;
    QDialog* newGroupSheet() const { return m_newGroupSheet; }

private:
    void rebuild();

    QPointer<ChatInfoPort> m_info;
    OpenChat m_openChat;
    MakeNewChat m_makeNewChat;
    RefreshChatList m_refreshChatList;
    QPointer<QDialog> m_newGroupSheet;
    QWidget* m_rows = nullptr;
};

} // namespace qelt
