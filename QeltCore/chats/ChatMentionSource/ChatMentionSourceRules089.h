#pragma once
// The rules the composer's member source of one chat runs by: valid while its holder
// says so and the sign-in it was made under is current; loading the chat's members
// under that sign-in; never offering a member the user blocked. Realtime events and a
// republished user keep it current.

#include "ChatMentionSource/ChatMentionSource089.h"

#include "Account/User.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace qelt {

class BlockListSource;
class ChatsAPI;
class SocketEventRouter;

struct ChatMentionSourceRules089 {
    // Calls the handler with the signed-in user at once, then with every value published
    // later, while the context lives (the account session's subscribeUser).
    using UserSubscription =
        std::function<QMetaObject::Connection(QObject* context, std::function<void(const std::optional<User>&)>)>;

    struct Services {
        ChatsAPI& api;
        SocketEventRouter& events;
        BlockListSource& blocks;
        UserSubscription subscribeUser;
    };

    // The roster's members the user blocked, in roster order; none without a roster.
    static QSet<QString> excluded(const std::optional<ChatMentionContext089>& roster, const QSet<QString>& blocked);

    enum class UserReaction { invalidate, refresh };
    // A user published again after the source was made: the same viewer (a profile
    // reload) loads the roster anew, anyone else or nobody drops it.
    static UserReaction userReaction(const std::optional<User>& user, const QString& viewer);

    // The source of `chatId` for `viewer`, owned by `parent`, valid while `holds` says so
    // and the sign-in current now stays current; it starts no load.
    static ChatMentionSource089* make(Services services, QString chatId, QString viewer,
                                      ChatMentionSource089::Valid holds, QObject* parent);

    ChatMentionSourceRules089() = delete;
};

} // namespace qelt
