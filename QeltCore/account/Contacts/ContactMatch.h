#pragma once
// One user of the service that the server found for one of the phone-book numbers.

#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

struct ContactMatch {
    QString id;
    std::optional<QString> login;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> middleName;
    std::optional<QString> maidenName;
    std::optional<QString> avatarUrl;
    std::optional<QString> phone;

    // None unless an object with a non-empty "id" (a string, or a number or
    // Boolean in its text form); other members read the same way, absent when
    // missing, null, an array or an object.
    static std::optional<ContactMatch> fromJSON(const JSONValue& json);
    // The remembered form: "id" and each present field as a string; absent fields left out.
    JSONValue json() const;
    // The elements of an array that read as matches; anything but an array gives none.
    static std::vector<ContactMatch> listFromJSON(const std::optional<JSONValue>& json);

    // First name, patronymic and the surname part ("Last (Maiden)", the maiden name
    // alone, else the last name), each trimmed, blank ones left out; may be empty.
    QString name() const;
    // "@" and the login; "@" alone without one.
    QString loginLabel() const;

    friend bool operator==(const ContactMatch&, const ContactMatch&) = default;
};

} // namespace qelt
