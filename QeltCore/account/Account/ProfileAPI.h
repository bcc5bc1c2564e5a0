#pragma once
// The profile and people requests of the core over the one REST client.

#include "Account/PublicProfile.h"
#include "Account/User.h"
#include "Api/APIClient.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <concepts>
#include <optional>
#include <vector>

namespace qelt {

// A record of the contact-matching answer, read through its own failable reader.
template<typename T>
concept ContactMatchRecord = requires(const JSONValue& json) {
    { T::fromJSON(json) } -> std::same_as<std::optional<T>>;
};

struct ProfileAPI {
    APIClient& api;

    static inline const QString matchContactsPath = QStringLiteral("/users/match-contacts");

    // "/users/<id>", the id kept one path segment.
    static QString profilePath(const QString& userId);

    // GET "/users/<id>", remembered under that path; an answer that is not a card
    // fails as APIError.http 500 with the answer.
    QCoro::Task<PublicProfile> publicProfile(QString userId, TaskContext ctx = {});
    // The card remembered for the current sign-in, if any.
    std::optional<PublicProfile> savedPublicProfile(const QString& userId) const;
    // POST "/users/me/avatar", multipart field "file" named "avatar.jpg" of type
    // "image/jpeg", 120 s; answers the updated user. Throws CancellationError without
    // sending when the request session is stale or the work was cancelled, APIError
    // (transport, file unreadable) when the file cannot be read.
    QCoro::Task<User> uploadAvatar(QString path, TaskContext ctx = {});
    // GET "/users/search?q=<text>", the text unchanged; the elements that read as a
    // person, in order. An answer that is not an array fails as APIError.http 500.
    QCoro::Task<std::vector<UserBrief>> searchUsers(QString query, TaskContext ctx = {});
    // POST "/users/<id>/block", and DELETE to unblock; the id kept one path segment.
    QCoro::Task<void> block(QString userId, TaskContext ctx = {});
    QCoro::Task<void> unblock(QString userId, TaskContext ctx = {});

    // POST "/users/match-contacts" {"phones": [...]}, 20 s. The array is remembered
    // for the sign-in current when the request began; an answer that is not an array
    // fails as APIError.http 500 and is not remembered.
    QCoro::Task<JSONArray> matchContactsJSON(QStringList phones, TaskContext ctx = {});
    // The same, the elements decoded, those that do not read skipped.
    template<ContactMatchRecord Match>
    QCoro::Task<std::vector<Match>> matchContacts(QStringList phones, TaskContext ctx = {})
    {
        const JSONArray items = co_await matchContactsJSON(std::move(phones), std::move(ctx));
        co_return decodedMatches<Match>(items);
    }
    // The remembered answer for the current sign-in: none when nothing or no array
    // is remembered.
    std::optional<JSONArray> savedMatchesJSON() const;
    template<ContactMatchRecord Match>
    std::optional<std::vector<Match>> savedMatches() const
    {
        const std::optional<JSONArray> items = savedMatchesJSON();
        if (!items)
            return std::nullopt;
        return decodedMatches<Match>(*items);
    }

private:
    template<ContactMatchRecord Match>
    static std::vector<Match> decodedMatches(const JSONArray& items)
    {
        std::vector<Match> out;
        for (const JSONValue& item : items) {
            if (std::optional<Match> match = Match::fromJSON(item))
                out.push_back(std::move(*match));
        }
        return out;
    }
};

} // namespace qelt
