#pragma once
// A service account offered for linking to a person of a tree, as the account search
// and the family's name matching answer it.

#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct KinUserMatch {
    QString id;
    std::optional<QString> lastName;
    std::optional<QString> firstName;
    std::optional<QString> middleName;
    std::optional<QString> maidenName;
    std::optional<QString> login;
    std::optional<QString> avatarUrl;

    friend bool operator==(const KinUserMatch&, const KinUserMatch&) = default;

    // None for a value that is not an object or has no non-empty "id".
    static std::optional<KinUserMatch> fromJSON(const JSONValue& json);

    QString name() const;
    // "@" and the login, "@" alone without one.
    QString loginText() const { return QStringLiteral("@") + login.value_or(QString()); }
};

} // namespace qelt
