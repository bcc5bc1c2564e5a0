#include "MessageInfo/MessageInfoStore.h"

#include "Api/APIError.h"
#include "ChatsApi/ChatMessagesAPI.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QPointer>
#include <QCoro/QCoroTimer>

namespace qelt {

MessageInfoStore::Requests MessageInfoStore::Requests::over(ChatMessagesAPI& api)
{
    ChatMessagesAPI* messages = &api;
    Requests requests;
    requests.info = [messages](QString chatId, QString messageId) {
        return messages->messageInfo(std::move(chatId), std::move(messageId));
    };
    requests.readState = [messages](QString chatId) { return messages->readState(std::move(chatId)); };
    return requests;
}

MessageInfoStore::MessageInfoStore(Requests requests, ChatMessage message, bool direct, QString peerName,
                                   std::optional<QString> peerAvatar, SocketEventRouter* events,
                                   std::chrono::milliseconds reloadDelay, Sleep sleep, QObject* parent)
    : MessageInfoPort(parent)
    , m_requests(std::move(requests))
    , m_message(std::move(message))
    , m_direct(direct)
    , m_peerName(std::move(peerName))
    , m_peerAvatar(std::move(peerAvatar))
    , m_reloadDelay(reloadDelay)
    , m_sleep(sleep ? std::move(sleep) : Sleep([](std::chrono::milliseconds d) { return QCoro::sleepFor(d); }))
{
    if (events) {
        m_subscription = events->subscribeChats(this, [this](const SocketEvent&, const ChatEvent& event) {
            if (event.kind == ChatEvent::Kind::read && event.chatId == m_message.chatId)
                scheduleReload();
        });
    }
}

QCoro::Task<void> MessageInfoStore::load()
{
    QPointer<MessageInfoStore> self(this);
    const Requests requests = m_requests; // the store may go while the request runs
    const QString chatId = m_message.chatId;
    std::optional<MessageInfo> answer;
    bool notFound = false;
    try {
        auto asking = requests.info(chatId, m_message.id);
        answer = co_await std::move(asking);
    } catch (const APIError& error) {
        notFound = error.status() == 404;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (answer) {
        setInfo(std::move(answer));
        setFailed(false);
        co_return;
    }
    if (!notFound) {
        // What is shown stays; only an empty sheet says it failed.
        if (!m_info)
            setFailed(true);
        co_return;
    }
    std::optional<ChatReadState> state;
    try {
        auto reading = requests.readState(chatId);
        state = co_await std::move(reading);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!state && !m_info) {
        setFailed(true);
        co_return;
    }
    setInfo(MessageInfo::fallback(m_message.createdAt, state, m_direct, m_peerName, m_peerAvatar));
    setFailed(false);
}

void MessageInfoStore::stop()
{
    ++m_stopRevision;
    m_reloadPending = false;
    disconnect(m_subscription);
}

void MessageInfoStore::scheduleReload()
{
    // One reload per burst of events.
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    reloadLater(m_stopRevision);
}

QCoro::Task<void> MessageInfoStore::reloadLater(quint64 revision)
{
    QPointer<MessageInfoStore> self(this);
    const Sleep sleep = m_sleep;
    co_await sleep(m_reloadDelay);
    if (!self || self->m_stopRevision != revision)
        co_return;
    // Events during the load schedule another one.
    self->m_reloadPending = false;
    auto loading = self->load();
    co_await std::move(loading);
}

void MessageInfoStore::setInfo(std::optional<MessageInfo> info)
{
    m_info = std::move(info);
    Q_EMIT infoChanged();
}

void MessageInfoStore::setFailed(bool failed)
{
    if (m_failed == failed)
        return;
    m_failed = failed;
    Q_EMIT failedChanged();
}

} // namespace qelt
