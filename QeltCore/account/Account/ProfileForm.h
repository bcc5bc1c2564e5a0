#pragma once
// The own-profile editor's form: the names, gender, birth day and bio as the user
// types them, their errors, and the body of the profile save.

#include "Account/BirthDay.h"
#include "Account/User.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ProfileForm {
    enum class Field { lastName, firstName };

    QString lastName;
    QString firstName;
    QString secondName;
    QString middleName;
    QString gender = QStringLiteral("unspecified"); // "male", "female" or "unspecified"
    std::optional<BirthDay> birthDay;
    QString bio;

    // The earliest day the picker offers, and the day it shows when none is set.
    static inline const BirthDay firstBirthDay{1900, 1, 1};
    static inline const BirthDay defaultPickerDay{1990, 1, 1};

    // The user's fields; the birth day is the user's calendar day as it is, never
    // passed through an instant or a zone. Without a user every text is empty.
    static ProfileForm fromUser(const std::optional<User>& user);

    // "Укажите фамилию" / "Укажите имя" when the trimmed name is empty.
    std::optional<QString> error(Field field) const;
    bool isValid() const;
    // "firstName", "lastName", "middleName", "secondName", "bio" trimmed, "gender",
    // and "birthDate" (the day's wire text) only when a day is set.
    JSONValue json() const;

    friend bool operator==(const ProfileForm&, const ProfileForm&) = default;
};

} // namespace qelt
