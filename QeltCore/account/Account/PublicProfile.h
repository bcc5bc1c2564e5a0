#pragma once
// Another person's public card as the server gives it ("/users/<id>"), the rows of
// contact data that the card shows, and one person as the server lists them.

#include "Dates/DartDateTime.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

struct PublicProfileRow {
    enum class Kind { secondName, phone, birthDate, gender, maritalStatus, bio };
    static constexpr std::array<Kind, 6> allKinds{Kind::secondName, Kind::phone,         Kind::birthDate,
                                                  Kind::gender,     Kind::maritalStatus, Kind::bio};

    Kind kind;
    QString value;

    friend bool operator==(const PublicProfileRow&, const PublicProfileRow&) = default;
};

struct PublicProfile {
    bool readOnly = false;
    bool isSystemAccount = false;
    QString id;
    std::optional<QString> login;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> middleName; // the patronymic
    std::optional<QString> secondName;
    std::optional<QString> maidenName;
    std::optional<QString> avatarUrl; // as stored: absolute or below the API base address
    std::optional<QString> phone;     // as the server gives it
    std::optional<QString> bio;
    // A text with "Z" or an offset is a UTC instant; a text without one is a calendar
    // date, kept as its wall clock read in UTC and marked UTC, so that no zone can
    // move it to another day.
    std::optional<DartDateTime> birthDate;
    bool birthYearOnly = false;
    std::optional<QString> gender;        // server code: "male", "female", ...
    std::optional<QString> maritalStatus; // server code: "single", "married", ...
    std::optional<bool> blockedByMe;      // absent when the server did not say

    // None unless an object with a non-empty "id". Members of another kind read as absent.
    static std::optional<PublicProfile> fromJSON(const JSONValue& json);
    // The built-in card of the service's own account.
    static PublicProfile systemProfile();

    // "Система" for the system account; else first, middle and surname part.
    QString name() const;
    // Last name, a space, first name; trimmed.
    QString callTitle() const;
    // "@" and the login; "@" alone without one.
    QString loginLabel() const;
    // None for no or an empty avatar; an "http" address unchanged; else the base
    // address (AppConfig::apiBaseURL()) followed by the path.
    std::optional<QString> avatarURL(const QString& apiBaseURL) const;
    // The contact rows in kind order, each at most once; no value trimmed.
    std::vector<PublicProfileRow> rows(const QTimeZone& timeZone) const;

    friend bool operator==(const PublicProfile&, const PublicProfile&) = default;
};

// One person as the people search lists them.
struct UserBrief {
    QString id;
    std::optional<QString> login;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> avatarUrl;

    // None unless an object with a non-empty "id".
    static std::optional<UserBrief> fromJSON(const JSONValue& json);
    // "Система" for the system account; else first name and last name.
    QString name() const;

    friend bool operator==(const UserBrief&, const UserBrief&) = default;
};

// Day and month with two digits, the year with at least four: 05.03.1990.
QString numericDate(qint64 year, qint64 month, qint64 day);

} // namespace qelt
