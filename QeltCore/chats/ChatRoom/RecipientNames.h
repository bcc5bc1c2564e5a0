#pragma once
// How recipient lists name a chat: the system account by its name, a direct chat by the
// user's own name for the person when there is one, else the chat's title, else "Чат".

#include "Chats/ChatSummary.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace qelt {

struct RecipientNames {
    static inline const QString systemTitle = QStringLiteral("Система");
    static inline const QString fallbackTitle = QStringLiteral("Чат");

    using LocalName = std::function<std::optional<QString>(const QString& peerId)>;

    // The peer of a direct chat; none for any other chat or a direct one without a peer.
    static std::optional<QString> directPeerId(const ChatSummary& chat);
    // `localName` is asked at most once and not kept.
    static QString title(const ChatSummary& chat, const LocalName& localName);

    RecipientNames() = delete;
};

} // namespace qelt
