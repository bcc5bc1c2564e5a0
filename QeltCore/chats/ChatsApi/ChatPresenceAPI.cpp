/*
 * Fetches a user's presence, either through the frame's remembering send or as a strictly checked
 * fresh exchange, and reads or rewrites the remembered value without a request. Server answers and
 * remembered values go through the same parser, and one path per user serves as both address and
 * key. The fetches let a bad id throw, while the remembered calls treat it as nothing stored.
 */
#include "ChatsApi/ChatPresenceAPI.h"

#include "Api/APIPath.h"
#include "Support/Error.h"

namespace qelt {

namespace {

QString presencePath(const QString& userId)
{
    return APIPath::join({u"users", userId, u"presence"});
}

std::optional<QString> rememberedPath(const QString& userId)
{
    // Only ValidationError becomes nullopt; any other exception still reaches the caller.
    try {
        return presencePath(userId);
    } catch (const ValidationError&) {
        return std::nullopt;
    }
}

bool isBool(const JSONValue* value)
{
    // A missing field arrives as null and counts as not a bool.
    return value && value->kind() == JSONValue::Kind::Bool;
}

} // namespace

QCoro::Task<std::optional<PeerPresence>> ChatPresenceAPI::presence(QString userId, TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    const JSONValue answer =
        co_await m_frame.sendRemembering(APIRequest(HTTPMethod::Get, presencePath(userId)), std::nullopt,
                                         ctx.binding(session));
    co_return ChatPresence::parse(answer);
}

QCoro::Task<std::optional<PeerPresence>> ChatPresenceAPI::freshPresence(QString userId, TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    const JSONValue answer =
        co_await m_frame.exchange(HTTPMethod::Get, presencePath(userId), std::nullopt, session, ctx);
    // Checked again because the session may have changed during the await; the answer is then not
    // used.
    m_frame.checkpoint(session, ctx);
    if (!isBool(answer.find(u"online")) || !isBool(answer.find(u"hidden")))
        co_return std::nullopt;
    // The id may be absent, but if present it must be a string equal to the one asked for: for
    // "7", a numeric 7 or "8" gives nullopt.
    if (const JSONValue* id = answer.find(u"userId");
        id && (id->kind() != JSONValue::Kind::String || *id->stringValue() != userId))
        co_return std::nullopt;
    // Optional too, yet a value of another kind rejects the whole answer.
    if (const JSONValue* blocked = answer.find(u"blockedByMe"); blocked && !isBool(blocked))
        co_return std::nullopt;
    co_return ChatPresence::parse(answer);
}

std::optional<PeerPresence> ChatPresenceAPI::rememberedPresence(const QString& userId, const TaskContext& ctx)
{
    // An id that makes no path ("", "." or "..") has nothing remembered; reading never fails.
    const std::optional<QString> path = rememberedPath(userId);
    if (!path)
        return std::nullopt;
    const auto value = m_frame.remembered(*path, ctx);
    if (!value)
        return std::nullopt;
    return ChatPresence::parse(*value);
}

void ChatPresenceAPI::rememberPresence(const QString& userId, const PeerPresence& presence, const TaskContext& ctx)
{
    if (const std::optional<QString> path = rememberedPath(userId))
        m_frame.rewriteRemembered(*path, ChatPresence::json(presence), ctx);
}

} // namespace qelt
