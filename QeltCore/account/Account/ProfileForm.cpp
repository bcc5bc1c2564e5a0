/*
 * Copies a user into editable text, checks the two required names and builds the save body.
 * Validity is derived from the per-field errors, so both always agree. Trimming happens only on
 * checking and sending; the form keeps the text as typed.
 */
#include "Account/ProfileForm.h"

#include "Values/Trimming.h"

namespace qelt {

ProfileForm ProfileForm::fromUser(const std::optional<User>& user)
{
    ProfileForm form;
    if (!user)
        return form;
    form.lastName = user->lastName;
    form.firstName = user->firstName;
    form.secondName = user->secondName.value_or(QString());
    form.middleName = user->middleName.value_or(QString());
    // Any other gender leaves the form's default, "unspecified", in place.
    if (user->gender == QLatin1String("male") || user->gender == QLatin1String("female"))
        form.gender = user->gender;
    form.birthDay = user->birthDate;
    form.bio = user->bio.value_or(QString());
    return form;
}

std::optional<QString> ProfileForm::error(Field field) const
{
    switch (field) {
    case Field::lastName:
        // A name of only spaces trims to empty and counts as missing.
        if (trimmed(lastName).isEmpty())
            return QStringLiteral("Укажите фамилию");
        break;
    case Field::firstName:
        if (trimmed(firstName).isEmpty())
            return QStringLiteral("Укажите имя");
        break;
    }
    return std::nullopt;
}

bool ProfileForm::isValid() const
{
    return !error(Field::lastName) && !error(Field::firstName);
}

JSONValue ProfileForm::json() const
{
    JSONObject body{
        {QStringLiteral("firstName"), trimmed(firstName)},
        {QStringLiteral("lastName"), trimmed(lastName)},
        {QStringLiteral("middleName"), trimmed(middleName)},
        {QStringLiteral("secondName"), trimmed(secondName)},
        {QStringLiteral("bio"), trimmed(bio)},
        {QStringLiteral("gender"), gender},
    };
    // Cleared optional texts are still sent, as empty strings, but an unset day, or one without
    // wire text, leaves the key out altogether.
    if (birthDay) {
        if (const std::optional<QString> wire = birthDay->wireString())
            body = body.setting(QStringLiteral("birthDate"), *wire);
    }
    return JSONValue(std::move(body));
}

} // namespace qelt
