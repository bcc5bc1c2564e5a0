#include "CallHistory/MissedCallsStore.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/APIErrorCases.h"
#include "ChatListSync/ChatsTabLayout.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Support/Error.h"
#include "Support/SharedTask.h"
#include "Values/JSONValue.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace qelt {

namespace {

QCoro::Task<qint64> fetchMissed(APIClient* api, APIRequestSession session, AccountLifetime account)
{
    APIRequest request(HTTPMethod::Get, QStringLiteral("/calls/missed"));
    const TaskContext ctx = TaskContext(session, CancelToken()).within(std::move(account));
    const APIResponse response = co_await api->send(std::move(request), ctx);
    const JSONValue body = JSONValue::fromData(response.data());
    co_return body[QStringLiteral("missedUnseen")].intValue().value_or(0);
}

} // namespace

MissedCallsStore* MissedCallsStore::fromAPI(APIClient& api, AccountLifetime account, QObject* parent)
{
    APIClient* client = &api;
    return new MissedCallsStore(
        [client, account](std::optional<APIRequestSession> expected) {
            const APIRequestSession session = expected ? *expected : client->requestSession();
            return RefreshRequest{[client, session, account]() { return fetchMissed(client, session, account); },
                                  [account]() { return account.alive(); }};
        },
        parent);
}

MissedCallsStore* MissedCallsStore::fromFetch(std::function<QCoro::Task<qint64>()> fetch, QObject* parent)
{
    return new MissedCallsStore(
        [fetch = std::move(fetch)](std::optional<APIRequestSession>) {
            return RefreshRequest{fetch, [] { return true; }};
        },
        parent);
}

MissedCallsStore::MissedCallsStore(Prepare prepare, QObject* parent) : QObject(parent), m_prepare(std::move(prepare)) {}

std::optional<QString> MissedCallsStore::badge() const
{
    if (m_count < 1)
        return std::nullopt;
    return ChatsBadge::missedCallsLabel(m_count);
}

MissedCallsStore::RefreshRequest
MissedCallsStore::captureRefresh(const std::optional<APIRequestSession>& expectedSession) const
{
    return m_prepare(expectedSession);
}

QCoro::Task<void> MissedCallsStore::refresh(std::optional<RefreshRequest> given)
{
    const RefreshRequest request = given ? std::move(*given) : m_prepare(std::nullopt);
    if (!request.isCurrent())
        co_return;
    const quint64 mine = ++m_generation;
    QPointer<MissedCallsStore> self(this);

    std::optional<qint64> value;
    std::exception_ptr failure;
    try {
        value = co_await request.fetch();
    } catch (...) {
        failure = std::current_exception();
    }
    // The store may be gone, a newer refresh or a reset may have started, the sign-in
    // may have changed during the wait.
    if (!self || self->m_generation != mine || !request.isCurrent())
        co_return;
    if (failure && isCancellationOrAbort(failure))
        co_return;
    self->setCount(value ? *value : 0);
}

void MissedCallsStore::reset()
{
    ++m_generation;
    setCount(0);
}

void MissedCallsStore::refreshOnReconnect(SocketEventRouter& events)
{
    QObject::disconnect(m_reconnects);
    m_reconnects = events.subscribeConnection(this, [this](const SocketEvent&, const ConnectionEvent& connection) {
        if (connection.kind == ConnectionEvent::Kind::connected)
            startDetached([self = QPointer<MissedCallsStore>(this)]() -> QCoro::Task<void> {
                if (self)
                    co_await self->refresh();
            });
    });
}

void MissedCallsStore::setCount(qint64 value)
{
    const int next = int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
    if (next == m_count)
        return;
    m_count = next;
    Q_EMIT countChanged(m_count);
}

} // namespace qelt
