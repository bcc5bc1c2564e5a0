#pragma once
// A VoIP push read into a fixed record: an incoming call or its cancellation, with a
// default for everything the payload leaves out, so that a receiver can show the call
// at once. Reading never fails; whether a push can be shown is the receiver's call.

#include "Values/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>
#include <utility>

namespace qelt {

struct VoIPPush {
    enum class Kind { call, cancel };

    static inline const QString defaultCallerName = QStringLiteral("Входящий звонок");

    Kind kind = Kind::call;
    QString roomId;
    QString callerName = defaultCallerName;
    bool video = false;
    QString sessionId; // the room when the payload names no call
    std::optional<QString> callerId;
    std::optional<QString> callerAvatarUrl; // absolute, accepted by the avatar policy

    VoIPPush() = default;
    // The avatar reference passes the caller avatar policy; the rest is kept as given.
    VoIPPush(Kind kind, QString roomId, QString callerName, bool video, QString sessionId,
             std::optional<QString> callerId, const std::optional<QString>& callerAvatarUrl);

    static VoIPPush fromPayload(const JSONValue& payload);
    // As the platform hands a notification over; entries whose keys are not text are dropped.
    static VoIPPush fromDictionary(const QList<std::pair<QVariant, QVariant>>& dictionary);

    friend bool operator==(const VoIPPush&, const VoIPPush&) = default;
};

} // namespace qelt
