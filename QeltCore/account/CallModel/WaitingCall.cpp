/*
 * Builds a waiting call from loose values, running the avatar reference through the avatar policy,
 * and derives its title and hash.
 */
#include "CallModel/WaitingCall.h"

#include "Api/AppConfig.h"
#include "CallModel/CallCallerAvatar.h"
#include "CallModel/CallHasher.h"

namespace qelt {

WaitingCall WaitingCall::make(QString roomId, QString callId, QString callerName, bool video,
                              std::optional<QString> callerId, const std::optional<QString>& callerAvatarUrl)
{
    return make(AppConfig::apiBaseURL(), std::move(roomId), std::move(callId), std::move(callerName), video,
                std::move(callerId), callerAvatarUrl);
}

WaitingCall WaitingCall::make(const QString& apiBaseURL, QString roomId, QString callId, QString callerName, bool video,
                              std::optional<QString> callerId, const std::optional<QString>& callerAvatarUrl)
{
    // Aggregate initialisation follows the declaration order of the fields, and neighbouring
    // strings passed in the wrong order would still compile.
    return WaitingCall{std::move(roomId), std::move(callId), std::move(callerName), std::move(callerId),
                       CallCallerAvatar::publicURL(apiBaseURL, callerAvatarUrl), video};
}

QString WaitingCall::title() const
{
    return (video ? QStringLiteral("Видеозвонок: ") : QStringLiteral("Ещё звонок: ")) + callerName;
}

std::size_t qHash(const WaitingCall& c, std::size_t seed)
{
    // Covers the same fields as the defaulted equality, so equal calls hash alike; hashing
    // something equality ignores would break that.
    return CallHasher(seed).add(c.roomId).add(c.callId).add(c.callerName).add(c.callerId).add(c.callerAvatarUrl).add(c.video).value();
}

} // namespace qelt
