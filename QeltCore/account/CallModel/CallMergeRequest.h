#pragma once
// A request to merge one call into another: its identifiers, their JSON form (the
// payload of "call:merge-request" and "call:merge-ready") and the test that a server
// answer belongs to it.

#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct CallMergeRequest {
    QString requestId;
    QString sourceRoom;
    QString sourceCallId;
    QString targetRoom;
    QString targetCallId;
    QString callerId;

    // None unless all six identifiers give non-empty text and the two rooms differ.
    static std::optional<CallMergeRequest> fromData(const JSONValue& data);
    // The six keys, each a JSON string.
    JSONValue data() const;
    // Whether the payload names exactly this request: each of the six must be the same JSON
    // string, so a number with the identifier's digits does not match.
    bool matches(const JSONValue& payload) const;

    friend bool operator==(const CallMergeRequest&, const CallMergeRequest&) = default;
};

} // namespace qelt
