#pragma once
// The socket's view of the API client: which sign-in is current and its access
// token. The API client implements it; tests use a fake.

#include "Api/APIRequestSession.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class SocketSessionSource {
public:
    virtual ~SocketSessionSource() = default;
    // The current request session; none, or one without a user, while signed out.
    virtual std::optional<APIRequestSession> currentSession() const = 0;
    // The access token now in use (it changes when the client refreshes it); awaited,
    // since it may have to be read from the keychain.
    virtual QCoro::Task<std::optional<QString>> currentAccessToken() const = 0;
};

} // namespace qelt
