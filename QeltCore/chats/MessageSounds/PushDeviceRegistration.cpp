#include "MessageSounds/PushDeviceRegistration.h"

#include "Api/APIClient.h"
#include "Api/APIResponse.h"
#include "Values/JSONValue.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {
const QString devicesPath = QStringLiteral("/devices");
QString fcmToken(const QString& token) { return QStringLiteral("mac:") + token; }
} // namespace

PushDeviceRegistration::PushDeviceRegistration(APIClient& api, Links links, QObject* parent)
    : QObject(parent), m_api(api), m_links(std::move(links))
{
}

QString PushDeviceRegistration::tokenText(const QByteArray& deviceToken)
{
    return QString::fromLatin1(deviceToken.toHex());
}

APIRequest PushDeviceRegistration::registration(const QString& token, MessageSoundChoice choice)
{
    return APIRequest(HTTPMethod::Post, devicesPath, {},
                      APIRequest::Body::json(JSONValue::object({{QStringLiteral("fcmToken"), fcmToken(token)},
                                                                {QStringLiteral("platform"), QStringLiteral("macos")},
                                                                {QStringLiteral("apnsToken"), token},
                                                                {QStringLiteral("messageSound"), rawValue(choice)}})));
}

APIRequest PushDeviceRegistration::withdrawal(const QString& token)
{
    return APIRequest(HTTPMethod::Delete, devicesPath, {},
                      APIRequest::Body::json(JSONValue::object({{QStringLiteral("fcmToken"), fcmToken(token)}})));
}

void PushDeviceRegistration::setSync(MessageSoundSyncState state)
{
    if (m_sync == state)
        return;
    m_sync = state;
    Q_EMIT syncChanged(state);
}

void PushDeviceRegistration::setPushToken(const QString& token)
{
    m_token = token;
    registerPushToken();
}

void PushDeviceRegistration::registerPushToken()
{
    if (!m_token)
        return;
    const std::optional<QString> user = m_links.userId ? m_links.userId() : std::nullopt;
    if (!user)
        return;
    const MessageSoundChoice choice = m_links.choice ? m_links.choice() : MessageSoundChoice::system;
    const QString key = *user + *m_token + rawValue(choice);
    if (m_key == key)
        return;
    const APIRequestSession session = m_api.requestSession();
    m_key = key;
    setSync(MessageSoundSyncState::sending);
    auto send = [](QPointer<PushDeviceRegistration> self, APIClient& api, APIRequest request,
                   APIRequestSession session, QString key, MessageSoundChoice choice) -> QCoro::Task<void> {
        try {
            auto sending = api.send(std::move(request), TaskContext().binding(session));
            const APIResponse answer = co_await std::move(sending);
            // An answer for an ended sign-in (the client's checkpoint ended it), or of a
            // registration a newer one replaced, changes nothing.
            if (self && self->m_key == key)
                self->setSync(messageSoundResponse(answer.json(), choice));
        } catch (...) {
            if (self && self->m_key == key) {
                self->m_key.reset();
                self->setSync(MessageSoundSyncState::failed);
            }
        }
    };
    // Quick changes of the sound register one after another, in the order made.
    QPointer<PushDeviceRegistration> self(this);
    APIClient* api = &m_api;
    m_queue.enqueue([send, self, api, request = registration(*m_token, choice), session, key, choice]() {
        return send(self, *api, request, session, key, choice);
    });
}

QCoro::Task<void> PushDeviceRegistration::unregisterPushToken()
{
    m_key.reset();
    if (!m_token)
        co_return;
    try {
        auto sending = m_api.send(withdrawal(*m_token));
        co_await std::move(sending);
    } catch (...) {
        // Logout goes on whatever the server says.
    }
}

} // namespace qelt
