#pragma once
// The side panels of one pane: the chat's info column, the details of one message, a
// user's card, the pane's toast and the in-chat search. The panels' own views attach
// to these signals; the search bar shows while a search is open.

#include "Chats/ChatMessage.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class ChatPaneRoom;
class ChatSearchModel;
class MessageSearchPort;

class ChatPanels final : public QObject {
    Q_OBJECT
public:
    struct UserCardRequest {
        QString userId;
        friend bool operator==(const UserCardRequest&, const UserCardRequest&) = default;
    };
    // A new search store of the chat, one per opened search.
    using SearchMaker = std::function<std::unique_ptr<MessageSearchPort>(const ChatRoute& route)>;

    using QObject::QObject;
    ~ChatPanels() override;

    bool infoOpen() const { return m_infoOpen; }
    void setInfoOpen(bool open);
    void toggleInfo() { setInfoOpen(!m_infoOpen); }
    // A step back inside the open info column (from a page of it to its main page), which
    // Esc takes before it closes the column; true when there was one.
    void setInfoBack(std::function<bool()> back) { m_infoBack = std::move(back); }
    bool infoBack() const { return m_infoBack && m_infoBack(); }
    const std::optional<ChatMessage>& messageInfo() const { return m_messageInfo; }
    void setMessageInfo(std::optional<ChatMessage> message);
    const std::optional<UserCardRequest>& userCard() const { return m_userCard; }
    void setUserCard(std::optional<UserCardRequest> request);
    const std::optional<QString>& toast() const { return m_toast; }
    void setToast(std::optional<QString> text);
    // Whether a view shows the details of one message; until one does, the message
    // menu does not offer them.
    bool messageInfoShown() const { return m_messageInfoShown; }
    void setMessageInfoShown(bool shown) { m_messageInfoShown = shown; }

    // --- the in-chat search ---
    // Without a maker there is no search to open.
    void setSearchMaker(SearchMaker maker) { m_searchMaker = std::move(maker); }
    bool searchAvailable() const { return bool(m_searchMaker); }
    // The header's button, its menu and the menu command: the pane opens the search on this.
    void requestSearch() { Q_EMIT searchRequested(); }
    ChatSearchModel* search() const { return m_search.get(); }
    // Opens the chat's search, or puts the focus back into the open one, which keeps
    // its text, hits and position. A failed reveal shows as the panels' toast.
    void searchModel(const ChatRoute& route, ChatPaneRoom* room);
    // Drops the search with its store; the next opening starts afresh.
    void closeSearch();
    // The open search's query for the rows that mark matches; empty while none is open.
    QString searchQuery() const;

    // Whether the room's window holds the message.
    static bool roomHasMessage(const ChatPaneRoom& room, const QString& id);
    // A request to show a message of this chat (the global search's hit in the open
    // chat): reached and highlighted, else the toast. Without a message id, nothing.
    void revealRequested(const ChatRoute& request, ChatPaneRoom* room);

Q_SIGNALS:
    void infoOpenChanged(bool open);
    void messageInfoChanged();
    void userCardChanged();
    void toastChanged();
    void searchRequested();
    // The search opened or closed.
    void searchChanged();
    void searchQueryChanged(const QString& query);

private:
    bool m_infoOpen = false;
    std::function<bool()> m_infoBack;
    bool m_messageInfoShown = false;
    std::optional<ChatMessage> m_messageInfo;
    std::optional<UserCardRequest> m_userCard;
    std::optional<QString> m_toast;
    SearchMaker m_searchMaker;
    std::unique_ptr<ChatSearchModel> m_search;
};

} // namespace qelt
