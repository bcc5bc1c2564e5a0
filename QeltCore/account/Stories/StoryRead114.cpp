#include "Stories/StoryRead114.h"

#include "Stories/StoryJSON114.h"

#include <QtCore/QSet>

namespace qelt {

using namespace story114;

namespace {

using Failure = StoryReadError114;

[[noreturn]] void refuse() { throw Failure(Failure::Case::invalidContract); }

template<typename T>
T need(std::optional<T> value)
{
    if (!value)
        refuse();
    return std::move(*value);
}

// Null reads as absent; any case but null or the expected one refuses.
template<typename Reader>
auto optional(const JSONValue* value, Reader read) -> decltype(read(value))
{
    if (!value)
        refuse();
    if (value->isNull())
        return std::nullopt;
    auto read_ = read(value);
    if (!read_)
        refuse();
    return read_;
}

bool isLetterOrDigit(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// /uploads/statuses/[A-Za-z0-9_-]{1,80}[.][A-Za-z0-9]{1,8}
bool isLegacyMediaPath(QStringView path)
{
    static constexpr QStringView head = u"/uploads/statuses/";
    if (!path.startsWith(head))
        return false;
    const QStringView rest = path.mid(head.size());
    const qsizetype dot = rest.indexOf(u'.');
    if (dot < 1 || dot > 80 || !isIdentifier(rest.left(dot)))
        return false;
    const QStringView extension = rest.mid(dot + 1);
    if (extension.isEmpty() || extension.size() > 8)
        return false;
    for (QChar c : extension) {
        if (!isLetterOrDigit(c.unicode()))
            return false;
    }
    return true;
}

// What protectedMediaPath accepts for an identifier already checked, read without building the text.
bool isMediaPathOf(QStringView path, QStringView id, bool thumb)
{
    static constexpr QStringView head = u"/api/statuses/stories/media/";
    const QStringView tail = thumb ? QStringView(u"/thumb") : QStringView(u"/original");
    return path.size() == head.size() + id.size() + tail.size() && path.startsWith(head)
        && path.mid(head.size(), id.size()) == id && path.endsWith(tail);
}

const JSONObject& objectOf(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object)
        refuse();
    return *object;
}

StoryRead114::Author readAuthor(const JSONValue* value)
{
    if (!value)
        refuse();
    const JSONObject& object = objectOf(*value);
    if (!hasExactKeys(object, {u"id", u"firstName", u"middleName", u"lastName", u"avatarUrl"}))
        refuse();
    StoryRead114::Author author;
    author.id = need(text(object.find(u"id")));
    if (!isIdentifier(author.id))
        refuse();
    author.firstName = need(text(object.find(u"firstName")));
    author.lastName = need(text(object.find(u"lastName")));
    author.middleName = optional(object.find(u"middleName"), text);
    author.avatarURL = optional(object.find(u"avatarUrl"), text);
    return author;
}

constexpr std::initializer_list<QStringView> capabilityKeys{u"schemaVersion", u"privacyEnforced", u"protectedMedia",
                                                            u"authorContacts", u"privateStaging"};

} // namespace

QString StoryReadError114::description() const
{
    switch (m_case) {
    case Case::invalidContract: return QStringLiteral("stories invalid contract");
    case Case::invalidQuery: return QStringLiteral("stories invalid query");
    case Case::paginationLimit: return QStringLiteral("stories pagination limit");
    case Case::paginationCycle: return QStringLiteral("stories pagination cycle");
    }
    return QStringLiteral("stories read error");
}

QString rawValue(StoryRead114::Audience audience)
{
    switch (audience) {
    case StoryRead114::Audience::contacts: return QStringLiteral("contacts");
    case StoryRead114::Audience::public_: return QStringLiteral("public");
    case StoryRead114::Audience::legacy_public: return QStringLiteral("legacy_public");
    }
    return {};
}

template<>
std::optional<StoryRead114::Audience> fromRawValue<StoryRead114::Audience>(QStringView raw)
{
    return caseWithRawValue<StoryRead114::Audience>(raw);
}

QString rawValue(StoryRead114::Scope scope)
{
    return scope == StoryRead114::Scope::public_ ? QStringLiteral("public") : QStringLiteral("contacts");
}

template<>
std::optional<StoryRead114::Scope> fromRawValue<StoryRead114::Scope>(QStringView raw)
{
    return caseWithRawValue<StoryRead114::Scope>(raw);
}

StoryRead114::Capabilities StoryRead114::Capabilities::read(const JSONValue& json)
{
    const std::optional<StoryContract114::Capabilities> read = StoryContract114::Capabilities::read(json);
    if (!read)
        refuse();
    return Capabilities{read->contactsMatching114};
}

StoryRead114::Cursor StoryRead114::Cursor::read(const QString& text)
{
    const auto invalid = [] { return Failure(Failure::Case::invalidQuery); };
    if (!hasIdentifierCharacters(text, 256))
        throw invalid();
    QByteArray standard = text.toLatin1();
    standard.replace('-', '+').replace('_', '/');
    standard.append((4 - standard.size() % 4) % 4, '=');
    const auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw invalid();
    if (decoded.decoded.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) != text.toLatin1())
        throw invalid();
    JSONValue value;
    try {
        value = JSONValue::fromData(decoded.decoded);
    } catch (const JSONParseError&) {
        throw invalid();
    }
    const JSONArray* pair = value.array();
    if (!pair || pair->size() != 2)
        throw invalid();
    const std::optional<qint64> at = integer(&(*pair)[0]);
    const std::optional<QString> id = story114::text(&(*pair)[1]);
    if (!at || *at < 0 || *at > 8640000000000000 || !id || !isIdentifier(*id))
        throw invalid();
    return Cursor{text};
}

StoryRead114::Item StoryRead114::Item::read(const JSONValue& json)
{
    const JSONObject& object = objectOf(json);
    if (!hasExactKeys(object, {u"id", u"audience", u"kind", u"protectedMedia", u"videoUrl", u"thumbUrl", u"caption",
                               u"durationMs", u"width", u"height", u"views", u"likes", u"comments", u"likedByMe",
                               u"mine", u"author", u"createdAt", u"expiresAt"}))
        refuse();
    Item item;
    item.id = need(text(object.find(u"id")));
    if (!isIdentifier(item.id))
        refuse();
    item.audience = need(fromRawValue<Audience>(need(text(object.find(u"audience")))));
    item.kind = need(fromRawValue<StoryContract114::Kind>(need(text(object.find(u"kind")))));
    item.protectedMedia = need(boolean(object.find(u"protectedMedia")));
    item.originalPath = need(text(object.find(u"videoUrl")));
    item.thumbnailPath = optional(object.find(u"thumbUrl"), text);
    item.caption = optional(object.find(u"caption"), text);
    item.durationMs = optional(object.find(u"durationMs"), count);
    item.width = optional(object.find(u"width"), count);
    item.height = optional(object.find(u"height"), count);
    item.views = need(count(object.find(u"views")));
    item.likes = need(count(object.find(u"likes")));
    item.comments = need(count(object.find(u"comments")));
    item.likedByMe = need(boolean(object.find(u"likedByMe")));
    item.mine = need(boolean(object.find(u"mine")));
    item.author = readAuthor(object.find(u"author"));
    item.createdAt = need(strictDate(object.find(u"createdAt")));
    item.expiresAt = optional(object.find(u"expiresAt"), [](const JSONValue* v) { return strictDate(v); });

    if (item.audience == Audience::legacy_public) {
        if (item.protectedMedia || !isLegacyMediaPath(item.originalPath)
            || (item.thumbnailPath && !isLegacyMediaPath(*item.thumbnailPath)) || item.expiresAt)
            refuse();
        return item;
    }
    if (!item.protectedMedia || !isMediaPathOf(item.originalPath, item.id, false)
        || (item.thumbnailPath && !isMediaPathOf(*item.thumbnailPath, item.id, true)))
        refuse();
    if (item.kind == StoryContract114::Kind::photo) {
        if (!item.thumbnailPath || item.durationMs != 5000)
            refuse();
    } else if (item.durationMs && *item.durationMs > 32000) {
        refuse();
    }
    return item;
}

StoryRead114::Page StoryRead114::Page::read(const JSONValue& json, qint64 limit)
{
    if (quint64(limit - 1) > 29)
        throw Failure(Failure::Case::invalidQuery);
    const JSONObject& object = objectOf(json);
    const bool matching = object.contains(u"contactsMatching114");
    if (object.size() != capabilityKeys.size() + (matching ? 3 : 2) || !object.contains(u"items")
        || !object.contains(u"nextCursor"))
        refuse();
    std::vector<JSONObject::Member> envelope;
    for (QStringView key : capabilityKeys) {
        const JSONValue* value = object.find(key);
        if (!value)
            refuse();
        envelope.emplace_back(key.toString(), *value);
    }
    if (matching)
        envelope.emplace_back(QStringLiteral("contactsMatching114"), *object.find(u"contactsMatching114"));

    Page page;
    page.capabilities = Capabilities::read(JSONValue(JSONObject(std::move(envelope))));
    const JSONArray* items = object.find(u"items")->array();
    if (!items || qint64(items->size()) > limit)
        refuse();
    page.items.reserve(items->size());
    QSet<QString> ids;
    for (const JSONValue& element : *items) {
        page.items.push_back(Item::read(element));
        ids.insert(page.items.back().id);
    }
    if (qsizetype(ids.size()) != qsizetype(page.items.size()))
        refuse();
    const JSONValue* next = object.find(u"nextCursor");
    if (!next->isNull()) {
        const std::optional<QString> cursor = text(next);
        if (page.items.empty() || !cursor)
            refuse();
        try {
            page.nextCursor = Cursor::read(*cursor);
        } catch (const StoryReadError114&) {
            refuse();
        }
    }
    return page;
}

} // namespace qelt
