#include "SafetyStores/SafetyDiskFile.h"

#include "Support/AppPaths.h"
#include "Support/PrivateFile.h"

#include <QtCore/QFileInfo>

namespace qelt {

namespace {

constexpr qint64 maxBytes = 8 * 1024 * 1024;

} // namespace

QString SafetyDiskFile::directory()
{
    return AppPaths::supportDirectory() + QStringLiteral("/safety");
}

SafetyDiskFile SafetyDiskFile::in(const std::optional<QString>& folder, const QString& name)
{
    if (!folder || folder->isEmpty())
        return {};
    return {*folder + u'/' + name};
}

QByteArray SafetyDiskFile::encoded(const Payload& payload)
{
    std::vector<JSONObject::Member> members;
    if (payload.userId)
        members.emplace_back(QStringLiteral("userId"), JSONValue(*payload.userId));
    JSONArray values;
    for (const QString& value : payload.values)
        values.emplace_back(value);
    members.emplace_back(QStringLiteral("values"), JSONValue(std::move(values)));
    if (payload.users) {
        JSONArray users;
        for (const BlockedUser& user : *payload.users)
            users.push_back(user.storedJSON());
        members.emplace_back(QStringLiteral("users"), JSONValue(std::move(users)));
    }
    return JSONValue(JSONObject(std::move(members))).encoded();
}

std::optional<SafetyDiskFile::Payload> SafetyDiskFile::decoded(const QByteArray& bytes)
{
    JSONValue root;
    try {
        root = JSONValue::fromData(bytes);
    } catch (...) {
        return std::nullopt;
    }
    if (!root.object())
        return std::nullopt;
    Payload payload;
    if (const JSONValue* user = root.find(u"userId")) {
        if (user->kind() != JSONValue::Kind::String)
            return std::nullopt;
        payload.userId = user->stringValue();
    }
    const JSONValue* values = root.find(u"values");
    if (!values || !values->array())
        return std::nullopt;
    for (const JSONValue& value : *values->array()) {
        if (value.kind() != JSONValue::Kind::String)
            return std::nullopt;
        payload.values.push_back(*value.stringValue());
    }
    if (const JSONValue* users = root.find(u"users")) {
        if (!users->array())
            return std::nullopt;
        std::vector<BlockedUser> list;
        for (const JSONValue& entry : *users->array()) {
            std::optional<BlockedUser> user = BlockedUser::fromStoredJSON(entry);
            if (!user)
                return std::nullopt;
            list.push_back(std::move(*user));
        }
        payload.users = std::move(list);
    }
    return payload;
}

std::optional<SafetyDiskFile::Payload> SafetyDiskFile::read() const
{
    if (!url)
        return std::nullopt;
    try {
        return decoded(PrivateFile::read(*url, maxBytes));
    } catch (...) {
        return std::nullopt;
    }
}

void SafetyDiskFile::write(const Payload& payload) const
{
    if (!url)
        return;
    try {
        AppPaths::makePrivateDirectory(QFileInfo(*url).absolutePath());
        PrivateFile::write(*url, encoded(payload), PrivateFile::Sync::atomicOnly);
    } catch (...) {
    }
}

void SafetyDiskFile::remove() const
{
    if (!url)
        return;
    try {
        PrivateFile::remove(*url);
    } catch (...) {
    }
}

} // namespace qelt
