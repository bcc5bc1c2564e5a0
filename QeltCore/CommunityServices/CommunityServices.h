#pragma once
// One signed-in account's community: made by the account's scope at sign-in and destroyed
// with it, so no store, answer or change of one account can reach another's. It holds the
// account's community context (client, socket events, bus, sign-in) and the stores the
// whole account shares, and makes every other community store on request for the page
// that owns it. Its end ends the context: the stores it made stop, send nothing more and
// publish nothing more. Main thread only.

#include "CommunityKit/CommunityBus.h"
#include "CommunityKit/CommunityContext.h"

#include <QtCore/QObject>

#include <memory>

namespace qelt {

class APIClient;
class SocketEventRouter;

class CommunityServices final : public QObject {
    Q_OBJECT
public:
    // api and events outlive the container.
    CommunityServices(APIClient& api, SocketEventRouter* events, QObject* parent = nullptr);
    ~CommunityServices() override;

    const std::shared_ptr<CommunityContext>& context() const { return m_context; }
    CommunityBus& bus() const { return m_context->bus(); }
    APIClient& api() const { return m_context->api(); }

    // The sign-in's warm-ups.
    void start();

private:
    std::shared_ptr<CommunityContext> m_context;
};

} // namespace qelt
