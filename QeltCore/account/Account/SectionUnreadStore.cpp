#include "Account/SectionUnreadStore.h"

#include "Api/APIClient.h"
#include "Api/APIPath.h"

namespace qelt {

SectionUnreadStore::SectionUnreadStore(APIClient& api, SocketEventSource* socket, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_socket(socket)
{
}

QCoro::Task<void> SectionUnreadStore::refresh()
{
    const quint64 ticket = ++m_refreshes;
    const APIRequestSession session = m_api.requestSession();
    // Named: GCC 12 destroys an aggregate temporary of a co_await expression twice.
    const TaskContext ctx{session, m_cancel};
    std::optional<SectionUnread> loaded;
    try {
        const JSONValue answer = co_await m_api.get(unreadPath, {}, ctx);
        loaded = SectionUnread::fromJSON(answer);
    } catch (...) {
    }
    // A reset meanwhile cancelled the context; the client's checkpoint ended an answer of a
    // sign-in gone.
    if (!loaded || ctx.isCancelled() || ticket != m_refreshes)
        co_return;
    setUnread(*loaded);
}

void SectionUnreadStore::reset()
{
    m_cancel.cancel();
    m_cancel = CancelToken();
    setUnread(SectionUnread{});
}

QCoro::Task<void> SectionUnreadStore::markSeen(QString key)
{
    bool accepted = false;
    const TaskContext ctx{std::nullopt, m_cancel};
    try {
        APIRequest request(HTTPMethod::Post, APIPath::join({u"reads", key, u"seen"}));
        co_await m_api.send(std::move(request), ctx);
        accepted = true;
    } catch (...) {
    }
    if (accepted && !ctx.isCancelled())
        co_await refresh();
}

void SectionUnreadStore::setUnread(const SectionUnread& unread)
{
    if (m_unread == unread)
        return;
    m_unread = unread;
    Q_EMIT unreadChanged();
}

} // namespace qelt
