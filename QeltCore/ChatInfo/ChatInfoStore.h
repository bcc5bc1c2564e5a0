#pragma once
// The model of one chat's info screen, as far as its media browser needs it: the
// conversation's stored and live messages, what they shared, and the messages whose
// media the user starred, kept in the local chat database. Main thread only.

#include "ChatInfo/ChatInfoValues.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

namespace qelt {

class APIClient;
class ChatStore;

struct ChatInfoDependencies {
    ChatStore* store = nullptr; // none: nothing stored, no favourites
    // Whether the sign-in the store was made under still holds; asked before and after
    // every wait. None holds always.
    std::function<bool()> sessionHolds;
    QTimeZone timeZone;

    // Bound to the client's request session of this moment.
    static ChatInfoDependencies forClient(ChatStore& store, const APIClient& api, QTimeZone timeZone);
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

    // The stored messages of the chat plus those of `extra` the database does not hold
    // yet (live ones), sorted by time; a later call supersedes an earlier one still reading.
    QCoro::Task<void> reloadMessages(std::vector<ChatMessage> extra);
    // The starred marks, read again (empty when the read fails).
    QCoro::Task<void> reloadStarred();
    // Flips the mark of one message in one database write, then reads the marks again.
    // True when the message is now starred; false when it no longer is, when the write
    // failed, or when the store is closed or its sign-in ended (nothing is written then).
    QCoro::Task<bool> toggleStar(QString messageId);

    // Once closed, nothing running publishes or writes any more.
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void messagesChanged();
    void indexChanged();
    void starredIdsChanged();

private:
    bool live() const;
    void setStarredIds(QSet<QString> ids);

    ChatRoute m_route;
    ChatInfoDependencies m_deps;
    std::vector<ChatMessage> m_messages;
    ChatMediaIndex m_index;
    QSet<QString> m_starredIds;
    quint64 m_messagesRead = 0;
    quint64 m_starredRead = 0;
    bool m_closed = false;
};

} // namespace qelt
