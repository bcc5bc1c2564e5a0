#pragma once
// What every community store of one account shares: the REST client, the socket's events,
// the account's community bus and the sign-in its requests belong to. The account's
// community container makes one over the scope's lifetime and ends it when the scope
// ends: from the lifetime's end its requests end at the client's checkpoint and a store
// sends nothing more; from end() it publishes nothing more, and ended() tells the stores
// to stop their refreshes. Stores keep it by shared pointer and so may outlive the container safely.
// Main thread only.

#include "Api/AccountLifetime.h"
#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "Api/TaskContext.h"
#include "CommunityKit/CommunityBus.h"

#include <QtCore/QObject>

#include <memory>
#include <optional>

namespace qelt {

class APIClient;
class SocketEventRouter;

class CommunityContext final : public QObject {
    Q_OBJECT
public:
    // api and events outlive the context; either may be null in tests of a store's own rules.
    // Without a lifetime the context belongs to no account's scope and only end() ends it.
    CommunityContext(APIClient* api, SocketEventRouter* events, std::optional<APIRequestSession> session,
                     std::optional<AccountLifetime> account = std::nullopt);
    ~CommunityContext() override;

    // Made with the client's current request session.
    static std::shared_ptr<CommunityContext> make(APIClient& api, SocketEventRouter* events,
                                                  std::optional<AccountLifetime> account = std::nullopt);

    APIClient& api() const { return *m_api; }
    APIClient* apiIfAny() const { return m_api; }
    SocketEventRouter* events() const { return m_events; }
    CommunityBus& bus() const { return *m_bus; }
    const std::optional<APIRequestSession>& session() const { return m_session; }
    const CancelToken& cancel() const { return m_cancel; }
    // The sign-in, the cancellation and the account's lifetime every request of the
    // account's stores carries.
    TaskContext taskContext() const;

    bool hasEnded() const { return m_ended; }
    // Not ended, the account's scope alive, and the sign-in still the client's current one.
    bool isCurrent() const;
    // Throws CancellationError unless isCurrent(): a write refused before it is sent.
    void check() const;
    // Sends the change on the bus unless the context has ended.
    void publish(const CommunityChange& change) const;

    void end();

Q_SIGNALS:
    void ended();

private:
    APIClient* m_api = nullptr;
    SocketEventRouter* m_events = nullptr;
    std::unique_ptr<CommunityBus> m_bus;
    std::optional<APIRequestSession> m_session;
    CancelToken m_cancel;
    std::optional<AccountLifetime> m_account;
    bool m_ended = false;
};

} // namespace qelt
