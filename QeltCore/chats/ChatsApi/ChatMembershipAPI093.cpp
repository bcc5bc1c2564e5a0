/*
 * Posts a request to leave a group or to get the user's own chat, and accepts the answer only when
 * its fields confirm the result. Both go through one guarded POST that checks the caller's session
 * before and after the request and turns a lost session into cancellation. Separate rules decide
 * locally which chats can be left and turn a failure into the text to show.
 */
#include "ChatsApi/ChatMembershipAPI093.h"

#include "Api/APIPath.h"
#include "Support/Error.h"

namespace qelt {

namespace {

const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");

APIError unconfirmed(const QString& message)
{
    return APIError::http(500, JSONValue::object({{QStringLiteral("message"), message}}));
}

// A missing member and one without a boolean value both count as false, so {} confirms nothing.
bool isTrueBool(const JSONValue& json, QStringView key)
{
    const JSONValue* member = json.find(key);
    const auto value = member ? member->boolValue() : std::nullopt;
    return value && *value;
}

} // namespace

QCoro::Task<JSONValue> ChatMembershipAPI093::guardedPost(QString path, APIRequestSession session, TaskContext ctx) const
{
    if (!session.scope.user || session.scope.user->isEmpty() || !api.holds(session, ctx))
        throw CancellationError();
    // Optional because the response is made inside the try block but read after it.
    std::optional<APIResponse> response;
    try {
        response.emplace(co_await api.send(APIRequest(HTTPMethod::Post, std::move(path)), ctx.binding(session)));
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // A failure that arrives after the session ended becomes a cancellation, so the caller
        // does not show an error that belongs to a former sign-in.
        if (!api.holds(session, ctx))
            throw CancellationError();
        throw;
    }
    const JSONValue answer = response->json();
    // The session may also end while a successful request is under way; its answer is then
    // discarded.
    if (!api.holds(session, ctx))
        throw CancellationError();
    co_return answer;
}

QCoro::Task<ChatLeaveReceipt093> ChatMembershipAPI093::leave(QString chatID, APIRequestSession expectedSession,
                                                             TaskContext ctx) const
{
    // No chat named: nothing to leave, nothing sent, nothing to show.
    if (chatID.isEmpty())
        throw CancellationError();
    const QString path = APIPath::join({u"chats", chatID, u"leave"});
    const JSONValue answer = co_await guardedPost(path, expectedSession, ctx);
    const auto answered = answer[u"chatId"].stringValue();
    // Both flags must be true and the id must match: {"ok":true,"left":true} without "chatId" is
    // still unconfirmed.
    if (!isTrueBool(answer, u"ok") || !isTrueBool(answer, u"left") || !answered || answered->isEmpty()
        || *answered != chatID)
        throw unconfirmed(QStringLiteral("Сервер не подтвердил выход из группы."));
    co_return ChatLeaveReceipt093{chatID};
}

QCoro::Task<SelfChatTarget093> ChatMembershipAPI093::selfChat(APIRequestSession expectedSession, TaskContext ctx) const
{
    const JSONValue answer = co_await guardedPost(QStringLiteral("/chats/self"), expectedSession, ctx);
    const auto id = answer[u"id"].stringValue();
    const JSONValue* peer = answer.find(u"peerId");
    const JSONValue* canCall = answer.find(u"canCall");
    const auto canCallValue = canCall ? canCall->boolValue() : std::nullopt;
    // "peerId" must be present and null, and "canCall" present and false. Leaving either out fails
    // just as a wrong value does.
    if (!id || id->isEmpty() || answer[u"type"].stringValue() != std::optional<QString>(QStringLiteral("direct"))
        || !isTrueBool(answer, u"isSelf") || !peer || !peer->isNull() || !canCallValue || *canCallValue)
        throw unconfirmed(QStringLiteral("Сервер не подтвердил чат с собой."));

    ChatRoute route;
    route.chatId = *id;
    route.type = QStringLiteral("direct");
    const auto title = answer[u"title"].stringValue();
    // An empty title is treated like a missing one, so the route has a name to show.
    route.title = title && !title->isEmpty() ? *title : QStringLiteral("Я (Вы)");
    route.avatarURL = answer[u"avatarUrl"].stringValue();
    co_return SelfChatTarget093{route};
}

bool ChatLeaveRules093::eligible(const ChatRoute& route)
{
    return route.type == u"group" && !route.peerId && !route.systemKey && !route.familyId && !route.readOnly
        && !route.isSystemAccount;
}

QString ChatLeaveRules093::message(const std::exception_ptr& error)
{
    try {
        // Rethrowing a null exception pointer is undefined, so a null error skips this and ends at
        // the network text, as do unrecognised exception types.
        if (error)
            std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        if (const auto* http = apiError.as<APIError::Http>(); http && http->status == 409) {
            auto code = http->body[u"code"].stringValue();
            // The message is consulted only when there is no code. A 409 with an unknown code
            // therefore gets the general text, even if its message holds one of the known words.
            if (!code)
                code = http->body[u"message"].stringValue();
            if (code == std::optional<QString>(QStringLiteral("group_owner_transfer_required")))
                return QStringLiteral("Перед выходом передайте права владельца группы.");
            if (code == std::optional<QString>(QStringLiteral("group_last_admin_required")))
                return QStringLiteral("В группе должен остаться администратор.");
        }
        return apiError.userMessage();
    } catch (const ValidationError& invalid) {
        return invalid.userMessage();
    } catch (...) {
    }
    return networkText;
}

} // namespace qelt
