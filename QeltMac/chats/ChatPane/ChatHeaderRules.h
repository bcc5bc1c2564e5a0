#pragma once
// What the chat header shows, worked out from the chat's route and the room's state,
// apart from the widgets so that each rule can be checked on its own.

#include "ChatCompanions/ChatTyper.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

enum class ChatInfoKind { contact, section, familyHub, group };

struct ChatHeaderRules {
    // The peer id decides before the type: a chat with one peer is a contact.
    static ChatInfoKind kindOf(const ChatRoute& route);
    // The title button's tooltip and accessible name.
    static QString infoLabel(ChatInfoKind kind);
    static bool isDirect(const ChatRoute& route) { return route.type == QStringLiteral("direct"); }

    // A saved contact's name for a peer, or the fallback.
    using NameLookup = std::function<QString(const std::optional<QString>& userId, const QString& fallback)>;
    // Only a direct chat takes the contact's name; without a lookup the route's title stays.
    static QString displayTitle(const ChatRoute& route, const NameLookup& names);

    // None for nobody typing and always for the built-in system account.
    static std::optional<QString> typingText(const ChatRoute& route, const std::vector<ChatTyper>& typers);

    enum class SubtitleKind { none, typing, presence };
    struct Subtitle {
        SubtitleKind kind = SubtitleKind::none;
        QString text;
        friend bool operator==(const Subtitle&, const Subtitle&) = default;
    };
    // Typing wins over presence; neither leaves the line empty.
    static Subtitle subtitle(const std::optional<QString>& typing, const std::optional<QString>& presence);

    // The header's "Ещё" menu: the info item and the search, then, in a chat with
    // another person, a divider, blocking or unblocking and the complaint. The person
    // entries need the safety flows; without them the menu holds the first two.
    enum class MoreItem { info, search, divider, block, unblock, report };
    static std::vector<MoreItem> moreItems(const ChatRoute& route, const std::optional<QString>& myId,
                                           bool peerBlocked, bool safetyFlows);
    // The entry's title; the info item's follows the chat's kind.
    static QString title(MoreItem item, const ChatRoute& route);

    // The factor the title's font takes so that `needed` fits in `available`: never
    // below 0.8 (the rest is elided), never above 1.
    static double titleScale(double available, double needed);

    ChatHeaderRules() = delete;
};

} // namespace qelt
