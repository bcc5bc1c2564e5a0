#pragma once
// One past call as the server's call history keeps it, and one page of that history.

#include "Values/Date.h"

#include "CallHistory/CallDisplayNames.h"
#include "CallPorts/CallUI.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

namespace qelt {

class JSONValue;

namespace CallUI {
// The confirmation before calling back.
struct RecallPrompt {
    static inline const QString cancel = QStringLiteral("Отмена");
    static inline const QString confirm = QStringLiteral("Позвонить");
    static inline const QString noPermission = QStringLiteral("Нужен доступ к микрофону/камере");

    QString title;
    QString message;
    bool video = false;

    static RecallPrompt make(const std::optional<QString>& name, bool video);
    friend bool operator==(const RecallPrompt&, const RecallPrompt&) = default;
};
} // namespace CallUI

struct CallLogEntry {
    QString id;
    QString chatId;
    QString chatType = QStringLiteral("group");
    std::optional<QString> chatTitle;
    std::optional<QString> chatAvatarUrl;
    std::optional<QString> peerId;
    std::optional<QString> systemKey;
    bool outgoing = false;
    QString callerName;
    std::optional<QString> callerId;
    std::optional<QString> callerAvatarUrl;
    bool missed = false;
    QString resultCode;
    qint64 durationSec = 0;
    bool video = false;
    Date createdAt;

    // The callers' order, with the result last: "missed" or "answered" when not given.
    static CallLogEntry make(QString id, QString chatId, QString chatType, std::optional<QString> chatTitle,
                             std::optional<QString> chatAvatarUrl, std::optional<QString> peerId,
                             std::optional<QString> systemKey, bool outgoing, QString callerName,
                             std::optional<QString> callerId, std::optional<QString> callerAvatarUrl, bool missed,
                             qint64 durationSec, bool video, Date createdAt,
                             std::optional<QString> resultCode = std::nullopt);
    // None for a non-object or a missing or empty "id" or "chatId"; an unreadable
    // "createdAt" gives `now`.
    static std::optional<CallLogEntry> fromJSON(const JSONValue& json, Date now, const QTimeZone& zone);

    bool callable() const { return !systemKey; }
    bool isDirect() const { return chatType == QStringLiteral("direct"); }
    bool isMissedIncoming() const { return missed && !outgoing; }

    // The texts of the calls pane.
    QString displayTitle() const;
    QString kindLabel() const;
    QString statusText() const;
    static QString durationText(qint64 seconds);
    std::optional<QString> callerLine() const;
    struct NameParts {
        std::optional<QString> first;
        std::optional<QString> last;
        friend bool operator==(const NameParts&, const NameParts&) = default;
    };
    NameParts avatarNameParts() const;
    // None for a call in a system chat, which cannot be called back.
    std::optional<CallUI::RecallPrompt> recallPrompt() const;
    CallUI::Route recallRoute() const;
    // With the names the user keeps for the peer and the caller.
    CallLogEntry displayEntry(const CallDisplayNames::Names& names) const;
    friend bool operator==(const CallLogEntry&, const CallLogEntry&) = default;
};

struct CallsLogPage {
    std::vector<CallLogEntry> items;
    std::optional<QString> nextBefore;
    std::optional<qint64> missedUnseen;

    // Never fails: a non-object is an empty page without a cursor.
    static CallsLogPage fromJSON(const JSONValue& json, Date now, const QTimeZone& zone);
    friend bool operator==(const CallsLogPage&, const CallsLogPage&) = default;
};

} // namespace qelt
