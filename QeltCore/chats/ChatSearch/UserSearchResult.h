#pragma once
// One person found by the people search (the search itself is UserSearchAPI).

#include "Values/JSONValue.h"

#include <QtCore/QString>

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

    // The fields as given, then the system account's rule: its id makes the record
    // read-only and the system account, named "Система" with an empty last name and
    // the system avatar.
    static UserSearchResult make(QString id, std::optional<QString> login, std::optional<QString> firstName,
                                 std::optional<QString> lastName, std::optional<QString> middleName,
                                 std::optional<QString> maidenName, std::optional<QString> avatarURL,
                                 bool readOnly = false, bool isSystemAccount = false);
    // None unless an object with a non-empty "id" (a number is taken in its text form);
    // the system account's rule applies.
    static std::optional<UserSearchResult> fromJSON(const JSONValue& json);

    // "Система" for the system account; else first, middle and surname, the maiden
    // name in parentheses after the last name.
    QString fullName() const;
    // "@" and the login; "@" alone without one.
    QString loginLine() const;
    // Neither read-only nor the system account's id: someone one can write to.
    bool isWritable() const;

    friend bool operator==(const UserSearchResult&, const UserSearchResult&) = default;
};

} // namespace qelt
