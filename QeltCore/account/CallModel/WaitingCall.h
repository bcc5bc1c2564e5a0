#pragma once
// A second incoming call that arrives while the user is already talking.

#include <QtCore/QString>

#include <cstddef>
#include <optional>

namespace qelt {

struct WaitingCall {
    QString roomId;
    QString callId;
    QString callerName;
    std::optional<QString> callerId;
    // Absolute, and accepted by the notification avatar policy at the API's origin.
    std::optional<QString> callerAvatarUrl;
    bool video = false;

    // The avatar reference passes the avatar policy of AppConfig::apiBaseURL(); refused ones are dropped.
    static WaitingCall make(QString roomId, QString callId, QString callerName, bool video,
                            std::optional<QString> callerId = std::nullopt,
                            const std::optional<QString>& callerAvatarUrl = std::nullopt);
    // The same against a given base address.
    static WaitingCall make(const QString& apiBaseURL, QString roomId, QString callId, QString callerName, bool video,
                            std::optional<QString> callerId, const std::optional<QString>& callerAvatarUrl);

    // "Ещё звонок: " or "Видеозвонок: " followed by the caller's name.
    QString title() const;
    static inline const QString notice = QStringLiteral("Если ответить, нынешний разговор завершится.");

    friend bool operator==(const WaitingCall&, const WaitingCall&) = default;
};
std::size_t qHash(const WaitingCall& call, std::size_t seed = 0);

} // namespace qelt
