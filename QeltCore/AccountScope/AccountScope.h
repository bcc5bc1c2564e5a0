#pragma once
// One signed-in account: made when the account signs in and destroyed when it signs
// out or another account takes its place, with the services that hold that account's
// state (today the outbox; the feature stores of an account go here too). What it owns
// is destroyed with it, newest first, after its lifetime has ended, so a task started
// for the account that holds lifetime() ends at its next resumption instead of
// re-checking the sign-in. Guards of a stored file or a server write (the database's
// account checks, the commit leases, the request session) stay with the services: a
// scope's end does not stop a write already on a worker.
//
// The process-wide services it uses (the chats API, the database and its lane, the
// chat list, the socket, the open-chat registry) must outlive it. Main thread only.

#include "AccountScope/AccountLifetime.h"
#include "ChatOutbox/ChatOutbox.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class ChatOutboxListPort;
class ChatStore;
class ChatsAPI;
class OpenChatRegistry;
class SocketEventSource;

class AccountScope final : public QObject {
    Q_OBJECT
public:
    // What the scope's services use of the process; all of it outlives the scope.
    struct Shared {
        Shared(ChatsAPI& api, ChatStore& store, ChatOutboxListPort& chatList, SocketEventSource& socket,
               OpenChatRegistry& registry)
            : api(api), store(store), chatList(chatList), socket(socket), registry(registry)
        {
        }
        ChatsAPI& api;
        ChatStore& store;
        ChatOutboxListPort& chatList;
        SocketEventSource& socket;
        OpenChatRegistry& registry;
    };

    // accountId is the signed-in user's id, none while the session has not named it.
    // isAuthenticated is the outbox's own check of the session before each server
    // write; it outlives the scope.
    AccountScope(std::optional<QString> accountId, Shared shared, std::function<bool()> isAuthenticated,
                 ChatOutboxTiming outboxTiming = {}, QObject* parent = nullptr);
    // Ends the lifetime first, then destroys the services.
    ~AccountScope() override;

    const std::optional<QString>& accountId() const { return m_accountId; }
    AccountLifetime lifetime() const { return AccountLifetime(m_alive); }

    ChatOutbox& outbox() const { return *m_outbox; }

private:
    std::optional<QString> m_accountId;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    std::unique_ptr<ChatOutbox> m_outbox;
};

} // namespace qelt
