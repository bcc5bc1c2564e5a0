#pragma once
// This computer as a push device of the signed-in user, with the message sound pushes
// should carry. A registration goes out only when the user, the token or the sound
// changed since the last one sent (and not failed); its answer says how far the server
// took the sound. The withdrawal at logout names the device by its token. No vendor
// push reaches a Linux desktop, so without a token source nothing is ever sent. Main
// thread.

#include "Api/APIRequest.h"
#include "MessageSounds/MessageSoundRegistrationQueue.h"
#include "MessageSounds/MessageSoundSyncState.h"
#include "Settings/MessageSoundChoice.h"

#include <QtCore/QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qelt {

class APIClient;

class PushDeviceRegistration final : public QObject {
    Q_OBJECT
public:
    struct Links {
        // The signed-in user's id; none unless authenticated.
        std::function<std::optional<QString>()> userId;
        std::function<MessageSoundChoice()> choice;
    };

    PushDeviceRegistration(APIClient& api, Links links, QObject* parent = nullptr);

    // Lower-case hexadecimal, two digits a byte.
    static QString tokenText(const QByteArray& deviceToken);
    static APIRequest registration(const QString& token, MessageSoundChoice choice);
    static APIRequest withdrawal(const QString& token);

    const std::optional<QString>& pushToken() const { return m_token; }
    const std::optional<QString>& registeredKey() const { return m_key; }
    MessageSoundSyncState sync() const { return m_sync; }

    // The token source reported a token: kept, then registered.
    void setPushToken(const QString& token);
    // Sends a registration unless the same one was sent and has not failed; one goes out
    // after the one before has been answered.
    void registerPushToken();
    // At logout, while the access token is still stored; never fails.
    QCoro::Task<void> unregisterPushToken();

Q_SIGNALS:
    void syncChanged(qelt::MessageSoundSyncState state);

private:
    void setSync(MessageSoundSyncState state);

    APIClient& m_api;
    Links m_links;
    std::optional<QString> m_token;
    std::optional<QString> m_key;
    MessageSoundSyncState m_sync = MessageSoundSyncState::local;
    MessageSoundRegistrationQueue m_queue;
};

} // namespace qelt
