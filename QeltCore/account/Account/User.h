#pragma once
// The signed-in person's account as the server describes it: identity, names,
// avatar, birth date, gender and marital status, roles, theme and the server-side
// settings object. The session decodes it from the server's user objects and keeps
// the same coded form, as text, with the stored tokens.

#include "Account/BirthDay.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace qelt {

struct User {
    // The service's own account, through which official notices come.
    static inline const QString systemAccountId = QStringLiteral("vamo-system");
    static inline const QString systemAccountName = QStringLiteral("Система");
    static inline const QString systemAccountAvatarPath = QStringLiteral("/uploads/avatars/vamo-system-v1.png");

    QString id;
    QString login;
    QString phone;
    QString firstName;
    QString lastName;
    std::optional<QString> middleName; // the patronymic
    std::optional<QString> secondName; // a home or clan name; not part of the display name
    std::optional<QString> maidenName;
    std::optional<QString> avatarUrl;
    std::optional<QString> bio;
    std::optional<BirthDay> birthDate;
    bool birthYearOnly = false; // only the year of birthDate is known or shown
    QString gender = QStringLiteral("unspecified");
    QString maritalStatus = QStringLiteral("unspecified");
    bool readOnly = false;
    bool isSystemAccount = false;
    bool isAdmin = false;
    std::optional<QString> themeId; // absent until the user picks a server theme
    std::optional<JSONObject> settings;

    // The coded form; each JSON key is the field's name. Throws DecodingError when the
    // value is not an object, "id" is missing or null, or a present key holds another
    // JSON kind than its field reads ("birthDate" excepted: see BirthDay::fromJSON).
    // Missing or null keys take the defaults above. The system account always decodes
    // with its own name, avatar and both flags set.
    static User fromJSON(const JSONValue& json);
    // readOnly and isSystemAccount only when true; the optional texts, settings and
    // birthDate as null when absent; everything else always.
    JSONValue toJSON() const;

    // The copy kept under the token store's "user_profile": the coded form as JSON text.
    // Throws JSONEncodeError only when settings hold a number JSON cannot carry.
    QString storedJSON() const;
    // None when the text is not JSON or does not decode.
    static std::optional<User> fromStoredJSON(const QString& text);

    // "Система" for the system account, else composeFullName of the record's names.
    QString fullName() const;
    // First name, middle name and the surname part, each trimmed, empty ones left
    // out, joined by single spaces. The surname part is "Last (Maiden)" when both are
    // set, the maiden name alone without a last name, else the last name.
    static QString composeFullName(const std::optional<QString>& lastName, const std::optional<QString>& firstName,
                                   const std::optional<QString>& middleName,
                                   const std::optional<QString>& maidenName);
    // Empty without a date; the year alone with yearOnly; else dd.mm.yyyy with the
    // year unpadded (05.03.1990). A calendar day needs no zone.
    static QString formatBirth(const std::optional<BirthDay>& date, bool yearOnly);

    std::size_t hash() const;
    friend bool operator==(const User&, const User&) = default;
};

} // namespace qelt

template<>
struct std::hash<qelt::User> {
    std::size_t operator()(const qelt::User& user) const { return user.hash(); }
};
