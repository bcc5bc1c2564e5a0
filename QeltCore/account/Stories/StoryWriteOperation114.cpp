#include "Stories/StoryWriteOperation114.h"

#include "Api/APIPath.h"
#include "Stories/StoryEndpointURL.h"
#include "Stories/StoryMediaTransport114.h"

namespace qelt {

namespace {

using Failure = StoryMediaTransport114::Failure;

constexpr qsizetype maxCommentUnits = 1000;

// The white space a comment may not consist of (no U+0085 here).
bool isCommentSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isBlankComment(const QString& text)
{
    for (QChar c : text) {
        if (!isCommentSpace(c.unicode()))
            return false;
    }
    return true;
}

QString storyPath(const QString& id, QStringView tail = {})
{
    if (!wholeMatch(id, storyIdentifierPattern114))
        throw Failure(Failure::Case::invalidPath);
    QString path = QStringLiteral("/statuses/stories/") + APIPath::segment(id);
    if (!tail.isEmpty())
        path += tail;
    return path;
}

QString commentPath(const QString& id, QStringView tail = {})
{
    if (!wholeMatch(id, storyIdentifierPattern114))
        throw Failure(Failure::Case::invalidPath);
    QString path = QStringLiteral("/statuses/stories/comments/") + APIPath::segment(id);
    if (!tail.isEmpty())
        path += tail;
    return path;
}

JSONValue reportBody(ReportReason reason, const std::optional<QString>& comment)
{
    JSONObject body{{QStringLiteral("reason"), rawValue(reason)}};
    if (comment) {
        if (comment->size() > maxCommentUnits)
            throw Failure(Failure::Case::invalidPayload);
        body = body.setting(QStringLiteral("comment"), *comment);
    }
    return JSONValue(std::move(body));
}

APIRequest make(HTTPMethod method, QString path, APIRequest::Body body = APIRequest::Body::none())
{
    return APIRequest(method, std::move(path), {}, std::move(body), true, std::nullopt, 20);
}

} // namespace

APIRequest StoryWriteOperation114::request() const
{
    using Body = APIRequest::Body;
    return std::visit(
        [](const auto& op) -> APIRequest {
            using T = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<T, Create>) {
                return make(HTTPMethod::Post, QStringLiteral("/statuses/stories"), Body::json(op.body));
            } else if constexpr (std::is_same_v<T, Like>) {
                return make(HTTPMethod::Post, storyPath(op.id, u"/like"));
            } else if constexpr (std::is_same_v<T, View>) {
                return make(HTTPMethod::Post, storyPath(op.id, u"/view"));
            } else if constexpr (std::is_same_v<T, Remove>) {
                return make(HTTPMethod::Delete, storyPath(op.id));
            } else if constexpr (std::is_same_v<T, Comments>) {
                return make(HTTPMethod::Get, storyPath(op.id, u"/comments"));
            } else if constexpr (std::is_same_v<T, AddComment>) {
                // The text before the identifier: a bad text is the payload's fault whatever the id.
                if (op.text.size() > maxCommentUnits || isBlankComment(op.text))
                    throw Failure(Failure::Case::invalidPayload);
                return make(HTTPMethod::Post, storyPath(op.id, u"/comments"),
                            Body::json(JSONValue::object({{QStringLiteral("text"), op.text}})));
            } else if constexpr (std::is_same_v<T, DeleteComment>) {
                return make(HTTPMethod::Delete, commentPath(op.id));
            } else if constexpr (std::is_same_v<T, Contacts>) {
                return make(HTTPMethod::Put, QStringLiteral("/statuses/stories/contacts"), Body::json(op.body));
            } else if constexpr (std::is_same_v<T, SelectSource>) {
                if (!op.body)
                    throw Failure(Failure::Case::invalidPayload);
                return make(HTTPMethod::Post, QStringLiteral("/statuses/stories/contacts/source"), Body::json(*op.body));
            } else if constexpr (std::is_same_v<T, MatchContacts>) {
                return make(HTTPMethod::Post, QStringLiteral("/statuses/stories/contacts/match"), Body::json(op.body));
            } else if constexpr (std::is_same_v<T, ReportStory>) {
                JSONValue body = reportBody(op.reason, op.comment);
                return make(HTTPMethod::Post, storyPath(op.id, u"/report"), Body::json(std::move(body)));
            } else {
                JSONValue body = reportBody(op.reason, op.comment);
                return make(HTTPMethod::Post, commentPath(op.id, u"/report"), Body::json(std::move(body)));
            }
        },
        value);
}

} // namespace qelt
