#pragma once
// One person found by the people search, and the search itself.

#include "Api/APIClient.h"
#include "Api/TaskContext.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

struct UserSearchResult {
    QString id;
    bool readOnly = false;
    bool isSystemAccount = false;
    std::optional<QString> login; // without the leading "@"
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> middleName;
    std::optional<QString> maidenName;
    std::optional<QString> avatarURL;

    // None unless an object with a non-empty "id" (a number is taken in its text form).
    static std::optional<UserSearchResult> fromJSON(const JSONValue& json);

    // "Система" for the system account; else first, middle and surname, the maiden
    // name in parentheses after the last name.
    QString fullName() const;
    // "@" and the login; "@" alone without one.
    QString loginLine() const;
    // Neither read-only nor the system account: someone one can write to.
    bool isWritable() const;

    friend bool operator==(const UserSearchResult&, const UserSearchResult&) = default;
};

struct UserSearchAPI {
    APIClient& api;

    // GET "/users/search?q=<text>", 20 s; the people in the server's order. An answer
    // that is not an array fails as APIError.http 500 carrying the answer.
    QCoro::Task<std::vector<UserSearchResult>> search(QString query, TaskContext ctx = {}) const;
};

} // namespace qelt
