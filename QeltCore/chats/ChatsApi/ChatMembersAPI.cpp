/*
 * Reads a chat's members, the groups shared with a user and stored avatar updates, and sends two
 * group changes: a new avatar and added members. The network reads go through the client's
 * remembering call under a key made from the request path, and their remembered counterparts look
 * up the same path. Both changes resolve the session once, pass the chat policy check and bind the
 * later calls to that session, so one operation stays with one sign-in. Avatar updates are cache
 * entries of their own, written and read under the avatar path.
 */
#include "ChatsApi/ChatMembersAPI.h"
#include "ChatsApi/ChatsAPIBodies.h"

#include "Api/APIPath.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/FileUploadAPI.h"
#include "ChatsApi/GroupAvatarRules.h"
#include "ChatsApi/MultipartFile.h"
#include "Support/Error.h"

namespace qelt {

namespace {

QString membersPath(const QString& chatId)
{
    return APIPath::join({u"chats", chatId, u"members"});
}

QString commonPath(const QString& userId)
{
    return APIPath::join({u"chats", u"common", userId});
}

QString avatarPath(const QString& chatId)
{
    return APIPath::join({u"chats", chatId, u"avatar"});
}

// Keeps the order of the items and drops those that do not decode, so one unreadable group does
// not cost the caller the others.
std::vector<CommonGroup> groupsOf(const JSONArray& items)
{
    std::vector<CommonGroup> out;
    for (const JSONValue& item : items)
        if (auto group = CommonGroup::fromJSON(item))
            out.push_back(std::move(*group));
    return out;
}

} // namespace

QCoro::Task<ChatMembers> ChatMembersAPI::members(QString chatId, TaskContext ctx)
{
    const QString path = membersPath(chatId);
    // The fetch and the key are named: GCC destroys a closure made inside a co_await
    // expression twice.
    APIClient* api = &m_frame.api();
    // The closure holds its own copy of the path and a plain pointer to the client, and it sends
    // with the context it is handed, not with the caller's.
    APIClient::Fetch fetch = [api, path](TaskContext bound) { return api->get(path, {}, std::move(bound)); };
    const QString key = APIClient::cacheKey(path, {});
    const JSONValue answer = co_await m_frame.api().remembering(key, std::move(fetch),
                                                                ctx.binding(m_frame.resolve(ctx)));
    co_return ChatMembers::fromJSON(answer);
}

std::optional<ChatMembers> ChatMembersAPI::rememberedMembers(const QString& chatId, const TaskContext& ctx)
{
    const auto value = m_frame.remembered(membersPath(chatId), ctx);
    // None means that nothing is remembered, which a caller can tell apart from a remembered
    // answer with no members.
    if (!value)
        return std::nullopt;
    return ChatMembers::fromJSON(*value);
}

QCoro::Task<std::vector<CommonGroup>> ChatMembersAPI::commonGroups(QString userId, TaskContext ctx)
{
    const QString path = commonPath(userId);
    // The fetch and the key are named: GCC destroys a closure made inside a co_await
    // expression twice.
    APIClient* api = &m_frame.api();
    APIClient::Fetch fetch = [api, path](TaskContext bound) { return api->get(path, {}, std::move(bound)); };
    const QString key = APIClient::cacheKey(path, {});
    const JSONValue answer = co_await m_frame.api().remembering(key, std::move(fetch),
                                                                ctx.binding(m_frame.resolve(ctx)));
    const JSONArray* items = answer.array();
    // An empty array is a valid answer and gives an empty list; an answer such as {} is an error
    // that carries the answer itself.
    if (!items)
        throw APIError::http(500, answer);
    co_return groupsOf(*items);
}

std::optional<std::vector<CommonGroup>> ChatMembersAPI::rememberedCommonGroups(const QString& userId,
                                                                               const TaskContext& ctx)
{
    const auto value = m_frame.remembered(commonPath(userId), ctx);
    // A remembered value that is not an array counts as not remembered, where the network call
    // would throw for it.
    if (!value || !value->array())
        return std::nullopt;
    return groupsOf(*value->array());
}

std::optional<ChatAvatarUpdate> ChatMembersAPI::rememberedAvatar(const QString& chatId, const TaskContext& ctx)
{
    // Written for the cache's user without a generation, so it is read in the
    // cache's current scope, not the request session's.
    if (ctx.isCancelled())
        return std::nullopt;
    const auto value = m_frame.api().cache().read(APIClient::cacheKey(avatarPath(chatId), {}));
    if (!value)
        return std::nullopt;
    auto update = ChatAvatarUpdate::fromJSON(*value);
    // The entry must name the chat it was asked for, so an update stored with another chat's id is
    // not shown here.
    if (!update || update->chatId != chatId)
        return std::nullopt;
    return update;
}

void ChatMembersAPI::rememberAvatar(const ChatAvatarUpdate& update)
{
    // Without a current user the update is dropped, since the entry has to belong to someone.
    const std::optional<QString> user = m_frame.api().cache().currentUser();
    if (!user)
        return;
    m_frame.api().cache().writeUncounted(APIClient::cacheKey(avatarPath(update.chatId), {}),
                                         ChatAvatarUpdate::json(update.chatId, update.avatarURL), user, std::nullopt);
}

bool ChatMembersAPI::isEarlierAvatarFile(QStringView fileName)
{
    constexpr QStringView prefix = u"_chats_";
    constexpr QStringView suffix = u"_avatar";
    constexpr qsizetype digest = 13; // "-" and 12 hexadecimal digits
    if (!fileName.endsWith(u".json"))
        return false;
    // Takes off ".json". For the id "ab" the stem is "_chats_ab_avatar-" and 12 digits: 7 + 2 + 7
    // + 13 = 29 characters.
    const QStringView stem = fileName.chopped(5);
    // The length test comes first because it keeps the index in range. It also demands an id of at
    // least one character: a stem of 27 or fewer is refused. In the example the dash is looked for
    // at 29 - 13 = 16.
    if (stem.size() <= prefix.size() + suffix.size() + digest || stem[stem.size() - digest] != u'-')
        return false;
    const QStringView body = stem.chopped(digest);
    if (!body.startsWith(prefix) || !body.endsWith(suffix))
        return false;
    // In the example the body has 16 characters, so the id is the 2 characters from position 7.
    const QStringView id = body.mid(prefix.size(), body.size() - prefix.size() - suffix.size());
    // The digits are not examined one by one: rebuilding the whole name from the id proves them,
    // and an id that the file name does not show unchanged fails here.
    return JSONDiskCache::fileName(QStringLiteral("/chats/") + id.toString() + QStringLiteral("/avatar")) == stem;
}

QCoro::Task<QString> ChatMembersAPI::uploadGroupAvatar(QString chatId, QString path, Progress progress,
                                                       TaskContext ctx)
{
    // Resolved before the first wait, so the policy check and the upload use the same session even
    // if the current sign-in changes meanwhile.
    const APIRequestSession session = m_frame.resolve(ctx);
    co_await m_frame.checkChatPolicy(chatId, ctx.binding(session));
    GroupAvatarRules::validateFile(path);
    // The bytes uploaded are checked as they are read: a file that grew after the check
    // above is refused, not sent past the limit.
    JSONValue answer;
    // Only the size error is translated. The flag carries it out of the handler, so the refusal is
    // raised as an error of its own; other multipart errors pass through unchanged.
    bool tooLarge = false;
    try {
        auto uploading = FileUploadAPI(m_frame.api())
                             .uploadWhole(avatarPath(chatId), path, std::nullopt, std::nullopt, std::move(progress),
                                          ctx.binding(session), GroupAvatarRules::maxBytes);
        answer = co_await std::move(uploading);
    } catch (const MultipartFileError& error) {
        if (!error.tooLarge())
            throw;
        tooLarge = true;
    }
    if (tooLarge)
        GroupAvatarRules::refuseTooLarge();
    const auto id = answer[u"id"].stringValue();
    const auto url = answer[u"avatarUrl"].stringValue();
    // The answer must name this very chat and give a non-empty address; otherwise the upload is
    // reported as failed.
    if (!id || id->isEmpty() || *id != chatId || !url || url->isEmpty())
        throw APIError::http(500, JSONValue::object({{QStringLiteral("message"),
                                                      QStringLiteral("Не удалось обновить фото группы")}}));
    co_return *url;
}

QCoro::Task<void> ChatMembersAPI::addMembers(QString chatId, QStringList userIds, TaskContext ctx)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    co_await m_frame.checkChatPolicy(chatId, ctx.binding(session));
    // One system account in the list refuses the whole request before anything is posted, so no
    // part of the list is added.
    if (userIds.contains(SystemAccount066::peerID))
        throw ChatsFrame::accessDenied();
    JSONArray ids;
    for (const QString& id : userIds)
        ids.emplace_back(id);
    const QString path = membersPath(chatId);
    const JSONValue body = ChatsAPIBodies::one(QStringLiteral("memberIds"), JSONValue(std::move(ids)));
    co_await m_frame.guardedPost(path, body, ctx.binding(session));
}

} // namespace qelt
