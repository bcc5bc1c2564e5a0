#pragma once
// The model of one chat's info screen: the conversation's stored and live messages, what
// they shared, the messages whose media the user starred (kept in the local chat
// database), the chat's row in the chat list with its favourite mark and avatar changes
// (followed live), and a group's member list with the user's own role. Main thread only.

#include "ChatInfo/ChatInfoValues.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"
#include "ChatsApi/ChatInfoValues.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;
class ChatListStore;
class ChatStore;
class ChatsAPI;

struct ChatInfoDependencies {
    ChatStore* store = nullptr; // none: nothing stored, no favourites
    // Whether the sign-in the store was made under still holds; asked before and after
    // every wait. None holds always.
    std::function<bool()> sessionHolds;
    QTimeZone timeZone;
    // None: nothing is asked of the server, nothing remembered is shown.
    ChatsAPI* api = nullptr;
    // None: the chat is in no list, never a favourite.
    ChatListStore* chatList = nullptr;

    // Bound to the client's request session of this moment.
    static ChatInfoDependencies forClient(ChatStore& store, ChatsAPI& api, ChatListStore& chatList, QTimeZone timeZone);
};

class ChatInfoStore : public QObject {
    Q_OBJECT

public:
    // The newest stored messages the index is built from.
    static constexpr int messageLimit = 1000;

    ChatInfoStore(ChatRoute route, ChatInfoDependencies deps, QObject* parent = nullptr);
    ~ChatInfoStore() override;

    const ChatRoute& route() const { return m_route; }
    // Oldest first.
    const std::vector<ChatMessage>& messages() const { return m_messages; }
    // Always the index of messages().
    const ChatMediaIndex& index() const { return m_index; }
    const QSet<QString>& starredIds() const { return m_starredIds; }
    ChatMediaIndex starred() const;
    const QTimeZone& timeZone() const { return m_deps.timeZone; }

    // This chat's row of the chat list; absent when the chat is not there (or the list is
    // not loaded). Followed for the store's whole life.
    const std::optional<ChatSummary>& summary() const { return m_summary; }
    bool inChatList() const { return m_summary.has_value(); }
    bool muted() const { return m_summary && m_summary->muted; }
    bool pinned() const { return m_summary && m_summary->pinned(); }
    bool favorite() const { return m_favorite; }
    // The system account's fixed picture; else the latest avatar change (which may remove
    // it); else the chat list row's; else the route's.
    std::optional<QString> avatarURL() const;

    // A group's (or family hub's) member list with the user's role; at first what the
    // session remembers, absent when nothing is.
    const std::optional<ChatMembers>& members() const { return m_members; }
    // A member request runs and no list was known when it started.
    bool membersLoading() const { return m_membersLoading; }
    // The member list's length; else the chat list row's count; else 0.
    int membersCount() const;
    bool membersUnavailable() const { return !m_members && !m_membersLoading; }

    // The stored messages of the chat plus those of `extra` the database does not hold yet
    // (live ones), sorted by time; a later call supersedes an earlier one still reading.
    QCoro::Task<void> reloadMessages(std::vector<ChatMessage> extra);
    // The starred marks, read again (empty when the read fails).
    QCoro::Task<void> reloadStarred();
    // Flips the mark of one message in one database write, then reads the marks again.
    // True when the message is now starred; false when it no longer is, when the write
    // failed, or when the store is closed or its sign-in ended (nothing is written then).
    QCoro::Task<bool> toggleStar(QString messageId);
    // Asks the server for the member list again (groups and family hubs only). A failed
    // request keeps the list shown; an answer that arrives after the sign-in ended is
    // dropped. The loading flag is always cleared.
    QCoro::Task<void> loadMembers();

    // Once closed, nothing running publishes or writes any more.
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void messagesChanged();
    void indexChanged();
    void starredIdsChanged();
    void membersChanged();
    void summaryChanged();
    void favoriteChanged();
    void avatarChanged();

private:
    bool live() const;
    bool hasMembers() const;
    void followChatList();
    void takeSummary();
    void takeFavorite();
    void takeAvatarUpdate();
    void setStarredIds(QSet<QString> ids);

    ChatRoute m_route;
    ChatInfoDependencies m_deps;
    std::vector<ChatMessage> m_messages;
    ChatMediaIndex m_index;
    QSet<QString> m_starredIds;
    quint64 m_messagesRead = 0;
    quint64 m_starredRead = 0;
    std::optional<ChatMembers> m_members;
    bool m_membersLoading = false;
    QPointer<ChatListStore> m_chatList;
    std::optional<ChatSummary> m_summary;
    bool m_favorite = false;
    std::optional<ChatAvatarUpdate> m_avatarUpdate;
    bool m_closed = false;
};

} // namespace qelt
