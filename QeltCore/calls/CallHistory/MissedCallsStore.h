#pragma once
// The number of missed calls the user has not seen, as the server last counted them,
// for the calls badge. It keeps no seen mark of its own.

#include "Api/APIRequestSession.h"
#include "Api/AccountLifetime.h"

#include <QCoro/QCoroTask>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace qelt {

class APIClient;
class SocketEventRouter;

class MissedCallsStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct RefreshRequest {
        std::function<QCoro::Task<qint64>()> fetch;
        std::function<bool()> isCurrent;
    };
    using Prepare = std::function<RefreshRequest(std::optional<APIRequestSession>)>;

    // Counts with GET "/calls/missed" under the sign-in each refresh was prepared for,
    // while the account's scope lives.
    static MissedCallsStore* fromAPI(APIClient& api, AccountLifetime account, QObject* parent = nullptr);
    // Over any counting closure, always current.
    static MissedCallsStore* fromFetch(std::function<QCoro::Task<qint64>()> fetch, QObject* parent = nullptr);
    explicit MissedCallsStore(Prepare prepare, QObject* parent = nullptr);

    int count() const { return m_count; }
    quint64 generation() const { return m_generation; }
    // Nothing below 1, "99+" from 99.
    std::optional<QString> badge() const;

    RefreshRequest captureRefresh(const std::optional<APIRequestSession>& expectedSession) const;
    QCoro::Task<void> refresh(std::optional<RefreshRequest> request = std::nullopt);
    // Clears the count; an answer still on its way is dropped.
    void reset();

    // Refreshes again whenever the socket connects: a failed refresh clears the badge,
    // and a reconnect is when the count can be read again.
    void refreshOnReconnect(SocketEventRouter& events);

Q_SIGNALS:
    void countChanged(int count);

private:
    void setCount(qint64 value);

    Prepare m_prepare;
    int m_count = 0;
    quint64 m_generation = 0;
    QMetaObject::Connection m_reconnects;
};

} // namespace qelt
