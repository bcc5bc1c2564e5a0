/*
 * Turns profile, search, block and contact-matching calls into requests on the shared client and
 * reads typed values from the JSON answers. Two answers, the public profile and the contact
 * matches, can be read again later without a request, as long as the saving and reading sides use
 * the same path. An answer of the wrong overall shape fails as a whole, while an unreadable
 * element in a search result is only skipped.
 */
#include "Account/ProfileAPI.h"

#include "Account/PictureUpload.h"
#include "Api/APIPath.h"
#include "Support/Error.h"

#include <QtCore/QUuid>

namespace qelt {

QString ProfileAPI::profilePath(const QString& userId)
{
    return APIPath::join({u"users", userId});
}

QCoro::Task<PublicProfile> ProfileAPI::publicProfile(QString userId, TaskContext ctx)
{
    const JSONValue answer = co_await api.get(profilePath(userId), {}, true, std::move(ctx));
    std::optional<PublicProfile> profile = PublicProfile::fromJSON(answer);
    if (!profile)
        throw APIError::http(500, answer);
    co_return std::move(*profile);
}

std::optional<PublicProfile> ProfileAPI::savedPublicProfile(const QString& userId) const
{
    QString path;
    // Building the path can throw for an id it does not accept. Here that means nothing is
    // remembered, so the caller gets none instead of an exception.
    try {
        path = profilePath(userId);
    } catch (const APIError&) {
        return std::nullopt;
    }
    const std::optional<JSONValue> remembered = api.remembered(path);
    if (!remembered)
        return std::nullopt;
    return PublicProfile::fromJSON(*remembered);
}

QCoro::Task<User> ProfileAPI::uploadAvatar(QString path, TaskContext ctx)
{
    // Taken before the file is read, so a sign-in change during the read cannot move the upload to
    // another account: the send below is bound to this session.
    const APIRequestSession session = api.sessionOf(ctx);
    api.checkpoint(session, ctx);
    const FileRead file = co_await readFile(path);
    if (!file.ok)
        throw APIError::transport(URLErrorCode::noPermissionsToReadFile, file.error);

    // A fresh UUID makes a clash with the picture's bytes practically impossible. Without braces
    // it is 36 characters, 41 with the prefix, within the 70 that multipart allows, and it needs
    // no quotes in the header.
    const QByteArray boundary = "qelt-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    APIRequest request(HTTPMethod::Post, QStringLiteral("/users/me/avatar"), {},
                       APIRequest::Body::data(multipartFile(boundary, "file", "avatar.jpg", "image/jpeg", file.bytes),
                                              QStringLiteral("multipart/form-data; boundary=")
                                                  + QString::fromLatin1(boundary)),
                       true, std::nullopt, 120);
    const APIResponse response = co_await api.send(std::move(request), ctx.binding(session));
    co_return JSONValue::fromData(response.data()).decode<User>();
}

QCoro::Task<std::vector<UserBrief>> ProfileAPI::searchUsers(QString query, TaskContext ctx)
{
    APIClient::Query items;
    items.insert(QStringLiteral("q"), query);
    const JSONValue answer = co_await api.get(QStringLiteral("/users/search"), std::move(items), std::move(ctx));
    const JSONArray* list = answer.array();
    if (!list)
        throw APIError::http(500, answer);
    std::vector<UserBrief> out;
    for (const JSONValue& item : *list) {
        // Three elements of which one does not read give two results, in the server's order.
        if (std::optional<UserBrief> brief = UserBrief::fromJSON(item))
            out.push_back(std::move(*brief));
    }
    co_return out;
}

QCoro::Task<void> ProfileAPI::block(QString userId, TaskContext ctx)
{
    auto request = api.post(APIPath::join({u"users", userId, u"block"}), std::nullopt, true, std::move(ctx));
    co_await std::move(request);
}

QCoro::Task<void> ProfileAPI::unblock(QString userId, TaskContext ctx)
{
    auto request = api.del(APIPath::join({u"users", userId, u"block"}), std::nullopt, std::move(ctx));
    co_await std::move(request);
}

QCoro::Task<JSONArray> ProfileAPI::matchContactsJSON(QStringList phones, TaskContext ctx)
{
    JSONArray list;
    list.reserve(phones.size());
    for (const QString& phone : phones)
        list.emplace_back(phone);
    const JSONValue body = JSONValue::object({{QStringLiteral("phones"), JSONValue(std::move(list))}});
    // The fetch holds the client, not this object, so it does not depend on how long this small
    // value lives.
    APIClient* client = &api;
    APIClient::Fetch fetch = [client, body](TaskContext bound) -> QCoro::Task<JSONValue> {
        const JSONValue answer =
            co_await client->post(matchContactsPath, body, true, bound);
        // Checked inside the fetch, so a wrong answer leaves by exception before it can be
        // remembered. The dereference after the await relies on this check too.
        if (!answer.array())
            throw APIError::http(500, answer);
        co_return answer;
    };
    const JSONValue answer = co_await api.remembering(matchContactsPath, std::move(fetch), std::move(ctx));
    co_return *answer.array();
}

std::optional<JSONArray> ProfileAPI::savedMatchesJSON() const
{
    const std::optional<JSONValue> remembered = api.remembered(matchContactsPath);
    if (!remembered || !remembered->array())
        return std::nullopt;
    return *remembered->array();
}

} // namespace qelt
