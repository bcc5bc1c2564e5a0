#pragma once
// The service's built-in account that sends official notices: its chat is listed like a
// direct chat, but nobody can write to it or call it.

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ChatRoute;
struct ChatSummary;

struct SystemAccount066 {
    static inline const QString peerID = QStringLiteral("vamo-system");
    static inline const QString title = QStringLiteral("Система");
    static inline const QString subtitle = QStringLiteral("Официальные уведомления VAMO");
    static inline const QString avatarPath = QStringLiteral("/uploads/avatars/vamo-system-v1.png");

    static bool isSystemPeer(const std::optional<QString>& id);
    // Not into a read-only chat, nor into the system account's.
    static bool canSend(const ChatSummary& chat);
    static bool canSend(const ChatRoute& route);
    static bool canCall(const std::optional<QString>& peerID);
    // Not a read-only route, the system account, or a built-in system chat.
    static bool canCall(const ChatRoute& route);

    SystemAccount066() = delete;
};

} // namespace qelt
