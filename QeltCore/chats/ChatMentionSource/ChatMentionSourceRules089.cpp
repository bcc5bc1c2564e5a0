#include "ChatMentionSource/ChatMentionSourceRules089.h"

#include "ChatCompanions/BlockListSource.h"
#include "ChatMentionSource/ChatMentionEvents089.h"
#include "ChatsApi/ChatsAPI.h"

#include <QtCore/QPointer>

#include <memory>

namespace qelt {

namespace {

// The chat's roster in the sign-in the source was made under.
QCoro::Task<std::optional<ChatMembers>> loadMembers(ChatsAPI* api, QString chatId, APIRequestSession session,
                                                    CancelToken cancel)
{
    auto loading = api->members.members(std::move(chatId), TaskContext(std::move(session), std::move(cancel)));
    ChatMembers members = co_await std::move(loading);
    co_return members;
}

} // namespace

QSet<QString> ChatMentionSourceRules089::excluded(const std::optional<ChatMentionContext089>& roster,
                                                  const QSet<QString>& blocked)
{
    QSet<QString> out;
    if (!roster || blocked.isEmpty())
        return out;
    for (const ChatMember& member : roster->members) {
        if (blocked.contains(member.id))
            out.insert(member.id);
    }
    return out;
}

ChatMentionSourceRules089::UserReaction ChatMentionSourceRules089::userReaction(const std::optional<User>& user,
                                                                                const QString& viewer)
{
    return user && user->id == viewer ? UserReaction::refresh : UserReaction::invalidate;
}

ChatMentionSource089* ChatMentionSourceRules089::make(Services services, QString chatId, QString viewer,
                                                      ChatMentionSource089::Valid holds, QObject* parent)
{
    ChatsAPI* api = &services.api;
    APIClient* client = &api->frame.api();
    const APIRequestSession session = client->requestSession();
    auto blocked = std::make_shared<QSet<QString>>();
    // Filled once the source exists: the exclusions read its roster.
    auto shown = std::make_shared<QPointer<ChatMentionSource089>>();
    auto* source = new ChatMentionSource089(
        chatId, viewer,
        [holds = std::move(holds), client, session] { return holds && holds() && client->holds(session, TaskContext()); },
        [api, chatId, session](CancelToken cancel) { return loadMembers(api, chatId, session, cancel); },
        [blocked, shown] { return *shown ? excluded((*shown)->roster(), *blocked) : QSet<QString>(); }, parent);
    *shown = source;

    // The people the user blocks are never offered; a change shows at once, without a reload.
    services.blocks.subscribeIDs(source, [blocked, shown](const QSet<QString>& ids) {
        *blocked = ids;
        if (*shown)
            Q_EMIT (*shown)->changed();
    });
    // A lost connection drops the roster, a new one or a change of the members reloads it.
    new ChatMentionSourceBinding089(
        *source, services.events, session, [client](const APIRequestSession& s) { return client->isCurrent(s); },
        source);
    // The value current now is the one the source was made for; every later one counts.
    auto first = std::make_shared<bool>(true);
    if (services.subscribeUser)
        services.subscribeUser(source, [first, shown, viewer](const std::optional<User>& user) {
            if (std::exchange(*first, false) || !*shown)
                return;
            if (userReaction(user, viewer) == UserReaction::refresh)
                (*shown)->refresh();
            else
                (*shown)->invalidate();
        });
    return source;
}

} // namespace qelt
