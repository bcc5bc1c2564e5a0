#include "SafetyStores/SafetyDiskFile.h"

#include "Support/AppPaths.h"
#include "Support/PrivateFile.h"
#include "Values/JSONStream.h"

#include <QtCore/QFileInfo>

namespace qelt {

namespace {

constexpr qint64 maxBytes = 8 * 1024 * 1024;

// A key of another type than the file's: the whole file is refused.
struct Refused {};

QString text(JSONStreamValue& value, JSONStreamTexts& texts)
{
    std::optional<QString> read = value.string(texts);
    if (!read)
        throw Refused{};
    return std::move(*read);
}

// The text, or the other list's text of the same place (`same`, with its bytes as the
// file holds them; the blocked ids and the users' ids are most often the same, place by
// place) where the bytes are the same: that text is then shared rather than made again.
// `bytes` is set to the value's bytes, which stay valid to the end of the read. (The other
// text comes as two arguments, not as one struct: a struct of three words goes through
// memory, and reading it back just after it was written stalled the read.)
QString textOrSame(JSONStreamValue& value, const QString* same, std::string_view sameBytes, JSONStreamTexts& texts,
                   std::string_view& bytes)
{
    const std::optional<QUtf8StringView> raw = value.utf8();
    if (!raw)
        throw Refused{};
    bytes = std::string_view(raw->data(), std::size_t(raw->size()));
    if (same && bytes == sameBytes)
        return texts.share(*same);
    return text(value, texts);
}

// What an entry of "users" holds; any other member is passed over.
constexpr JSONStreamKey userKeys[] = {{"id", JSONValue::Kind::String},
                                      {"name", JSONValue::Kind::String},
                                      {"avatarUrl", JSONValue::Kind::String}};

BlockedUser userOf(std::span<std::optional<JSONStreamValue>> found, const QString* sameId, std::string_view sameBytes,
                   JSONStreamTexts& texts, std::string_view& idBytes)
{
    if (!found[0] || !found[1])
        throw Refused{};
    QString id = textOrSame(*found[0], sameId, sameBytes, texts, idBytes);
    QString name = text(*found[1], texts);
    std::optional<QString> avatar;
    if (found[2])
        avatar = text(*found[2], texts);
    return BlockedUser{std::move(id), std::move(name), std::move(avatar)};
}

// The file read in one pass, without a tree in between, its texts cut from shared
// buffers; throws JSONParseError for bytes that are no JSON.
std::optional<SafetyDiskFile::Payload> readInOnePass(const QByteArray& bytes)
{
    SafetyDiskFile::Payload payload;
    JSONStreamTexts texts;
    bool values = false;
    // The bytes of each list's ids, place by place, for the list that comes second (the
    // file's own writer puts "users" first).
    std::vector<std::string_view> valueBytes, idBytes;
    try {
        JSONStream::read(bytes, [&](JSONStreamValue& root) {
            const bool object = root.members([&](QUtf8StringView key, JSONStreamValue& value) {
                if (key == QUtf8StringView("userId")) {
                    payload.userId = text(value, texts);
                } else if (key == QUtf8StringView("values")) {
                    // Made whole at once and filled in place: an append per text costs more
                    // than the text.
                    const qsizetype count = value.count();
                    payload.values = QStringList(count);
                    QString* filled = payload.values.data();
                    valueBytes.clear();
                    valueBytes.reserve(std::size_t(count));
                    const std::vector<BlockedUser>* users = payload.users ? &*payload.users : nullptr;
                    if (!value.elements([&](JSONStreamValue& item) {
                            const std::size_t at = valueBytes.size();
                            const bool paired = users && at < users->size();
                            std::string_view read;
                            QString text = textOrSame(item, paired ? &(*users)[at].id : nullptr,
                                                      paired ? idBytes[at] : std::string_view(), texts, read);
                            // (The count of a list too long to be held is short.)
                            if (qsizetype(at) < count)
                                filled[at] = std::move(text);
                            else
                                payload.values.push_back(std::move(text));
                            valueBytes.push_back(read);
                        }))
                        throw Refused{};
                    values = true;
                } else if (key == QUtf8StringView("users")) {
                    std::vector<BlockedUser> users;
                    users.reserve(std::size_t(value.count()));
                    idBytes.clear();
                    idBytes.reserve(std::size_t(value.count()));
                    if (!value.records(userKeys, [&](std::span<std::optional<JSONStreamValue>> found) {
                            const std::size_t at = users.size();
                            const bool paired = at < valueBytes.size();
                            std::string_view read;
                            users.push_back(userOf(found, paired ? &payload.values[qsizetype(at)] : nullptr,
                                                   paired ? valueBytes[at] : std::string_view(), texts, read));
                            idBytes.push_back(read);
                        }))
                        throw Refused{};
                    payload.users = std::move(users);
                }
            });
            if (!object)
                throw Refused{};
        });
    } catch (const Refused&) {
        return std::nullopt;
    }
    if (!values)
        return std::nullopt;
    return payload;
}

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
    try {
        return readInOnePass(bytes);
    } catch (const JSONParseError&) {
        // The tree's reader mends what the one pass refuses (a lone surrogate in a name).
    }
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
