#include "DeliveryReport/DeliveryReporter.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/AppConfig.h"
#include "ChatsApi/ChatsAPI.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>

namespace qelt {

namespace {

// A member read as text (a number or boolean in its text form); none when absent,
// null, an array or an object. Only objects with members are read.
std::optional<QString> text(const JSONValue& payload, QStringView key)
{
    const JSONObject* object = payload.object();
    if (!object || object->empty())
        return std::nullopt;
    const JSONValue* value = object->find(key);
    return value ? value->stringValue() : std::nullopt;
}

std::optional<QString> present(const JSONValue& payload, QStringView key)
{
    std::optional<QString> value = text(payload, key);
    return value && !value->isEmpty() ? value : std::nullopt;
}

} // namespace

DeliveryReporter::DeliveryReporter(ChatsAPI& api, SocketEventRouter& events, std::function<void()> onMissing,
                                   QObject* parent)
    : QObject(parent), m_api(api), m_onMissing(std::move(onMissing))
{
    events.subscribeMessages(this, [this](const SocketEvent& event, const MessageEvent& value) {
        if (!std::holds_alternative<MessageEvent::Created>(value.value))
            return;
        // A frame of a connection opened for an earlier sign-in marks nothing.
        if (event.originalSession084 && !m_api.frame.api().isCurrent(*event.originalSession084))
            return;
        const std::optional<QString> me = m_myId();
        if (!me)
            return;
        const std::optional<Target> target = fromRouted(value, event.data, me);
        if (!target)
            return;
        // The receipts of a burst wait together, in their order.
        m_waiting.push_back(Waiting{m_api.frame.api().requestSession(), *target});
        // Past the event's turn, whose later subscribers hand the message's write on.
        if (m_waiting.size() == 1)
            QMetaObject::invokeMethod(this, [this] { sendOnceStored(); }, Qt::QueuedConnection);
    });
}

QCoro::Task<void> DeliveryReporter::sendOnceStored()
{
    QPointer<DeliveryReporter> self(this);
    if (m_settled) {
        try {
            co_await m_settled();
        } catch (...) {
            // Marked all the same: the server has the message whatever this device holds.
        }
        if (!self)
            co_return;
    }
    m_afterPaint.post([this] { sendWaiting(); });
}

void DeliveryReporter::sendWaiting()
{
    const std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    QPointer<DeliveryReporter> self(this);
    for (const Waiting& receipt : waiting) {
        if (!self)
            return;
        if (m_api.frame.api().isCurrent(receipt.session))
            report(receipt.target.chatId, receipt.target.messageId);
    }
}

void DeliveryReporter::notePush(const JSONValue& payload)
{
    if (!m_myId())
        return;
    if (const std::optional<Target> target = fromPush(payload))
        report(target->chatId, target->messageId);
}

QCoro::Task<void> DeliveryReporter::report(QString chatId, std::optional<QString> messageId)
{
    QPointer<DeliveryReporter> self(this);
    const APIRequestSession session = m_api.frame.api().requestSession();
    try {
        co_await m_api.messages.markDelivered(std::move(chatId), std::move(messageId), TaskContext(session, CancelToken()));
    } catch (const APIError& e) {
        const auto* http = e.as<APIError::Http>();
        // The list is reloaded for the sign-in that asked, never for a later one: the
        // client's checkpoint turned an answer of a sign-in gone into a cancellation.
        if (http && http->status == 404 && self && self->m_onMissing)
            self->m_onMissing();
    } catch (...) {
    }
}

std::optional<DeliveryReporter::Target> DeliveryReporter::fromRouted(const MessageEvent& event, const JSONValue& data,
                                                                     const std::optional<QString>& myId)
{
    const auto* created = std::get_if<MessageEvent::Created>(&event.value);
    if (!created)
        return std::nullopt;
    // The strict decoder wants a sender id; a message without one is still marked.
    if (!created->message)
        return fromSocket(data, myId);
    const ChatMessage& message = *created->message;
    if (myId && message.senderId == *myId)
        return std::nullopt;
    return Target{message.chatId, message.id};
}

std::optional<DeliveryReporter::Target> DeliveryReporter::fromSocket(const JSONValue& data,
                                                                     const std::optional<QString>& myId)
{
    const std::optional<QString> chatId = present(data, u"chatId");
    const std::optional<QString> id = present(data, u"id");
    if (!chatId || !id)
        return std::nullopt;
    std::optional<QString> sender = text(data, u"senderId");
    if (!sender) {
        if (const JSONValue* object = data.find(u"sender"))
            sender = text(*object, u"id");
    }
    if (myId && sender && *sender == *myId)
        return std::nullopt;
    return Target{*chatId, *id};
}

std::optional<DeliveryReporter::Target> DeliveryReporter::fromPush(const JSONValue& payload)
{
    if (text(payload, u"type") != QStringLiteral("message"))
        return std::nullopt;
    const std::optional<QString> chatId = present(payload, u"chatId");
    if (!chatId)
        return std::nullopt;
    return Target{*chatId, present(payload, u"messageId")};
}

namespace PushDeliveryReceipt {

std::optional<QString> receipt(const JSONValue& payload)
{
    if (text(payload, u"type") != QStringLiteral("message"))
        return std::nullopt;
    return present(payload, u"receipt");
}

std::optional<Request> request(const QString& receipt, const QString& apiPrefix)
{
    const QUrl url(apiPrefix + QStringLiteral("/chats/delivered-receipt"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    Request out;
    out.url = url;
    out.body = JSONValue::object({{QStringLiteral("receipt"), receipt}}).encoded();
    return out;
}

QString apiPrefix(const UserDefaults* defaults)
{
    if (defaults)
        if (const std::optional<QString> stored = defaults->string(apiPrefixKey); stored && !stored->isEmpty())
            return *stored;
    return AppConfig::apiPrefix();
}

void rememberAPIPrefix(const QString& prefix, UserDefaults* defaults)
{
    if (!defaults || defaults->string(apiPrefixKey) == prefix)
        return;
    defaults->set(apiPrefixKey, prefix);
}

} // namespace PushDeliveryReceipt

} // namespace qelt
