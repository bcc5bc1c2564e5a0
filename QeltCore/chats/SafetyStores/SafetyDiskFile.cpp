#include "SafetyStores/SafetyDiskFile.h"

#include "Support/AppPaths.h"
#include "Support/PrivateFile.h"
#include "Values/JSONStream.h"

#include <QtCore/QFileInfo>

#include <cstdint>
#include <cstring>

namespace qelt {

namespace {

constexpr qint64 maxBytes = 8 * 1024 * 1024;

// A key of another type than the file's: the whole file is refused.
struct Refused {};

// The steps below are taken for every text of the file: inlined, so that no call and no
// optional of a text is left between the walk and the buffer it is cut from.
inline __attribute__((always_inline)) QString text(const JSONStreamValue& value, JSONStreamTexts& texts)
{
    std::optional<QString> read = value.string(texts);
    if (!read)
        throw Refused{};
    return std::move(*read);
}

// A name, kept as its bytes until it is shown.
inline __attribute__((always_inline)) void deferredText(const JSONStreamValue& value, JSONStreamTexts& texts, DeferredText& into)
{
    if (!value.deferredString(texts, into))
        throw Refused{};
}

// A string's bytes as the file holds them (unescaped), valid to the end of the read.
inline __attribute__((always_inline)) std::string_view bytesOf(const JSONStreamValue& value)
{
    const std::optional<QUtf8StringView> raw = value.utf8();
    if (!raw)
        throw Refused{};
    return std::string_view(raw->data(), std::size_t(raw->size()));
}

inline __attribute__((always_inline)) std::uint64_t load64(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Most ids are 8 to 16 bytes: two loads each that overlap in the middle, not a call.
inline __attribute__((always_inline)) bool sameBytes(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size();
    if (n != b.size())
        return false;
    if (n >= 8 && n <= 16)
        return load64(a.data()) == load64(b.data()) && load64(a.data() + n - 8) == load64(b.data() + n - 8);
    return a == b;
}

// What an entry of "users" holds; any other member is passed over.
constexpr JSONStreamKey userKeys[] = {{"id", JSONValue::Kind::String},
                                      {"name", JSONValue::Kind::String},
                                      {"avatarUrl", JSONValue::Kind::String}};

// The file read in one pass, without a tree in between, its texts cut from shared
// buffers and each record made where the list holds it; throws JSONParseError for bytes
// that are no JSON.
//
// The blocked ids and the users' ids are most often the same, place by place: the list
// read second shares the other's text of the same place where the bytes are the same,
// rather than making it again. (The file's own writer puts "users" first.)
std::optional<SafetyDiskFile::Payload> readInOnePass(const QByteArray& bytes)
{
    SafetyDiskFile::Payload payload;
    JSONStreamTexts texts;
    bool values = false;
    // The bytes of each list's ids, place by place, kept only while the other list is
    // still to come.
    std::vector<std::string_view> valueBytes, idBytes;
    try {
        JSONStream::read(bytes, [&](JSONStreamValue& root) {
            const bool object = root.members([&](QUtf8StringView key, JSONStreamValue& value) {
                if (key == QUtf8StringView("userId")) {
                    payload.userId = text(value, texts);
                } else if (key == QUtf8StringView("values")) {
                    if (value.kind() != JSONValue::Kind::Array)
                        throw Refused{};
                    const std::vector<BlockedUser>* users = payload.users ? &*payload.users : nullptr;
                    const bool keepBytes = !users;
                    valueBytes.clear();
                    // Room for all at once, each text made in its place: an append per
                    // text costs more than the text. (The count of a list too long to be
                    // held is short: the room then grows.)
                    const qsizetype count = value.count();
                    QArrayDataPointer<QString> list(QTypedArrayData<QString>::allocate(count));
                    if (keepBytes)
                        valueBytes.reserve(std::size_t(count));
                    const std::size_t paired = idBytes.size();
                    value.elements([&](JSONStreamValue& item) {
                        const std::string_view read = bytesOf(item);
                        const std::size_t at = std::size_t(list.size);
                        if (list.freeSpaceAtEnd() == 0)
                            list.detachAndGrow(QArrayData::GrowsAtEnd, 1, nullptr, nullptr);
                        if (at < paired && sameBytes(read, idBytes[at]))
                            new (list.data() + at) QString(texts.share((*users)[at].id));
                        else
                            new (list.data() + at) QString(text(item, texts));
                        ++list.size;
                        if (keepBytes)
                            valueBytes.push_back(read);
                    });
                    payload.values = QStringList(std::move(list));
                    values = true;
                } else if (key == QUtf8StringView("users")) {
                    const bool keepBytes = !values;
                    idBytes.clear();
                    std::vector<BlockedUser>& users = payload.users.emplace();
                    users.reserve(std::size_t(value.count()));
                    if (keepBytes)
                        idBytes.reserve(std::size_t(value.count()));
                    const std::size_t paired = valueBytes.size();
                    std::size_t at = 0;
                    if (!value.records(userKeys, [&](std::span<std::optional<JSONStreamValue>> found) {
                            if (!found[0] || !found[1])
                                throw Refused{};
                            const std::string_view id = bytesOf(*found[0]);
                            BlockedUser& user = users.emplace_back();
                            if (at < paired && sameBytes(id, valueBytes[at]))
                                user.id = texts.share(payload.values.constData()[at]);
                            else
                                user.id = text(*found[0], texts);
                            deferredText(*found[1], texts, user.name);
                            if (found[2])
                                user.avatarUrl = text(*found[2], texts);
                            if (keepBytes)
                                idBytes.push_back(id);
                            ++at;
                        }))
                        throw Refused{};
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
    return decodedThroughTheTree(bytes);
}

std::optional<SafetyDiskFile::Payload> SafetyDiskFile::decodedThroughTheTree(const QByteArray& bytes)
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
        // Most accounts never wrote one.
        const std::optional<QByteArray> bytes = PrivateFile::readIfPresent(*url, maxBytes);
        if (!bytes)
            return std::nullopt;
        return decoded(*bytes);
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
