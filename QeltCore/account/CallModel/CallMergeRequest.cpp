#include "CallModel/CallMergeRequest.h"

#include <array>

namespace qelt {

namespace {

const std::array<QString, 6>& keys()
{
    static const std::array<QString, 6> names{QStringLiteral("requestId"),  QStringLiteral("sourceRoom"),
                                              QStringLiteral("sourceCallId"), QStringLiteral("targetRoom"),
                                              QStringLiteral("targetCallId"), QStringLiteral("callerId")};
    return names;
}

// The fields in the order of keys(); const or not as the request is.
template <class Request>
auto fieldsOf(Request& r)
{
    return std::array{&r.requestId, &r.sourceRoom, &r.sourceCallId, &r.targetRoom, &r.targetCallId, &r.callerId};
}

} // namespace

std::optional<CallMergeRequest> CallMergeRequest::fromData(const JSONValue& data)
{
    const JSONObject* members = data.object();
    if (!members || members->empty())
        return std::nullopt;
    CallMergeRequest request;
    const auto fields = fieldsOf(request);
    for (std::size_t i = 0; i < keys().size(); ++i) {
        std::optional<QString> text = data[keys()[i]].stringValue();
        if (!text || text->isEmpty())
            return std::nullopt;
        *fields[i] = std::move(*text);
    }
    if (request.sourceRoom == request.targetRoom)
        return std::nullopt;
    return request;
}

JSONValue CallMergeRequest::data() const
{
    std::vector<JSONObject::Member> members;
    const auto fields = fieldsOf(*this);
    for (std::size_t i = 0; i < keys().size(); ++i)
        members.emplace_back(keys()[i], *fields[i]);
    return JSONValue(JSONObject(std::move(members)));
}

bool CallMergeRequest::matches(const JSONValue& payload) const
{
    const auto fields = fieldsOf(*this);
    for (std::size_t i = 0; i < keys().size(); ++i) {
        // Compared as JSON values: the own data holds texts, so a number with the same digits is
        // another value.
        const JSONValue* value = payload.find(keys()[i]);
        if (!value || *value != JSONValue(*fields[i]))
            return false;
    }
    return true;
}

} // namespace qelt
