/*
 * Converts a User to JSON and back. Decoding passes the plain texts and flags through small
 * helpers that give a missing and a null member the same default and throw DecodingError on a
 * wrong kind, so a caller gets a whole User or an exception. Encoding writes null for absent
 * optionals, which decoding reads back as absent. The stored-text pair at the end wraps these two,
 * and there a decoding failure becomes an empty optional.
 */
#include "Account/User.h"
#include "Values/DecodingError.h"

namespace qelt {

namespace {

[[noreturn]] void mismatch(const QString& key, const char* expected, const JSONValue& found)
{
    // The key goes along as a list of one entry; User::fromJSON hands over an empty list when the
    // top-level value itself is wrong.
    throw DecodingError::mismatch({key}, expected, found);
}

// A member that is there and not null.
const JSONValue* present(const JSONObject& object, const QString& key)
{
    // Null and missing both end as nullptr, so a caller needs one fallback for the two.
    const JSONValue* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

std::optional<QString> text(const JSONObject& object, const QString& key)
{
    const JSONValue* value = present(object, key);
    if (!value)
        return std::nullopt;
    // A wrong kind throws instead of taking the default: the number 5 under "login" ends the
    // decoding, while null there gives no text.
    if (value->kind() != JSONValue::Kind::String)
        mismatch(key, "a string", *value);
    return value->stringValue();
}

bool flag(const JSONObject& object, const QString& key)
{
    const JSONValue* value = present(object, key);
    if (!value)
        return false;
    // Only a JSON boolean passes; 1 or "true" throws.
    if (value->kind() != JSONValue::Kind::Bool)
        mismatch(key, "a boolean", *value);
    return value->isTrue();
}

// Keeps the key in the output with a null value rather than dropping it.
JSONValue orNull(const std::optional<QString>& text) { return text ? JSONValue(*text) : JSONValue(); }

} // namespace

User User::fromJSON(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object)
        throw DecodingError::mismatch({}, "an object", json);

    const QString idKey = QStringLiteral("id");
    // Looked up with find and not present(), which would merge the missing and the null id; the
    // two are reported with different error kinds.
    const JSONValue* idValue = object->find(idKey);
    if (!idValue)
        throw DecodingError(DecodingError::Kind::keyNotFound, {idKey}, QStringLiteral("No value for the key id."));
    if (idValue->isNull())
        throw DecodingError(DecodingError::Kind::valueNotFound, {idKey}, QStringLiteral("The id is null."));
    if (idValue->kind() != JSONValue::Kind::String)
        mismatch(idKey, "a string", *idValue);

    User user;
    user.id = *idValue->stringValue();
    // Settled before the other fields are read, because the name, the avatar and both flags below
    // depend on it.
    const bool system = user.id == systemAccountId;

    user.login = text(*object, QStringLiteral("login")).value_or(QString());
    user.phone = text(*object, QStringLiteral("phone")).value_or(QString());
    // For the system account the sent firstName is not read at all, so a wrong kind there does not
    // throw. The same holds for avatarUrl below.
    user.firstName = system ? systemAccountName : text(*object, QStringLiteral("firstName")).value_or(QString());
    // The system account keeps whatever last name it is sent.
    user.lastName = text(*object, QStringLiteral("lastName")).value_or(QString());
    user.middleName = text(*object, QStringLiteral("middleName"));
    user.secondName = text(*object, QStringLiteral("secondName"));
    user.maidenName = text(*object, QStringLiteral("maidenName"));
    user.avatarUrl = system ? std::optional<QString>(systemAccountAvatarPath)
                            : text(*object, QStringLiteral("avatarUrl"));
    user.bio = text(*object, QStringLiteral("bio"));
    // Lenient on purpose: an integer is read as its digits, any other kind is no date.
    if (const JSONValue* birth = object->find(QStringLiteral("birthDate")))
        user.birthDate = BirthDay::fromJSON(*birth);
    user.birthYearOnly = flag(*object, QStringLiteral("birthYearOnly"));
    // The fallback covers a missing or null code only; an empty string stays empty.
    user.gender = text(*object, QStringLiteral("gender")).value_or(QStringLiteral("unspecified"));
    user.maritalStatus = text(*object, QStringLiteral("maritalStatus")).value_or(QStringLiteral("unspecified"));
    // The sent flag is read first, so one of the wrong kind throws even for the system account.
    user.readOnly = flag(*object, QStringLiteral("readOnly")) || system;
    user.isSystemAccount = flag(*object, QStringLiteral("isSystemAccount")) || system;
    user.isAdmin = flag(*object, QStringLiteral("isAdmin"));
    user.themeId = text(*object, QStringLiteral("themeId"));

    const QString settingsKey = QStringLiteral("settings");
    if (const JSONValue* settings = present(*object, settingsKey)) {
        // An empty object still counts as settings: {} gives a present, empty JSONObject, while
        // null leaves the field unset.
        const JSONObject* members = settings->object();
        if (!members)
            throw DecodingError(DecodingError::Kind::typeMismatch, {settingsKey},
                                QStringLiteral("settings — не объект"));
        user.settings = *members;
    }
    return user;
}

JSONValue User::toJSON() const
{
    std::vector<JSONObject::Member> members{
        {QStringLiteral("id"), id},
        {QStringLiteral("login"), login},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("firstName"), firstName},
        {QStringLiteral("lastName"), lastName},
        {QStringLiteral("middleName"), orNull(middleName)},
        {QStringLiteral("secondName"), orNull(secondName)},
        {QStringLiteral("maidenName"), orNull(maidenName)},
        {QStringLiteral("avatarUrl"), orNull(avatarUrl)},
        {QStringLiteral("bio"), orNull(bio)},
        {QStringLiteral("birthDate"), orNull(birthDate ? birthDate->wireString() : std::nullopt)},
        {QStringLiteral("birthYearOnly"), birthYearOnly},
        {QStringLiteral("gender"), gender},
        {QStringLiteral("maritalStatus"), maritalStatus},
        {QStringLiteral("isAdmin"), isAdmin},
        {QStringLiteral("themeId"), orNull(themeId)},
        {QStringLiteral("settings"), settings ? JSONValue(*settings) : JSONValue()},
    };
    // Can be left out when false, since flag() reads a missing key as false.
    if (readOnly)
        members.emplace_back(QStringLiteral("readOnly"), true);
    if (isSystemAccount)
        members.emplace_back(QStringLiteral("isSystemAccount"), true);
    return JSONValue(JSONObject(std::move(members)));
}

QString User::storedJSON() const { return QString::fromUtf8(toJSON().encoded()); }

std::optional<User> User::fromStoredJSON(const QString& text)
{
    try {
        return fromJSON(JSONValue::fromData(text.toUtf8()));
    } catch (const Error&) {
        // Covers Error and what derives from it; an exception of another type passes on to the
        // caller.
        return std::nullopt;
    }
}

} // namespace qelt
