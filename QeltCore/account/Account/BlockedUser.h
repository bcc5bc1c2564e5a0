#pragma once
// One person on the user's block list, read leniently from the server's answers and
// kept in a fixed form in the block list's file.

#include "Values/DeferredText.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

struct BlockedUser {
    QString id;
    // Kept undecoded when read from the block list's file, until it is shown.
    DeferredText name;
    std::optional<QString> avatarUrl; // none rather than empty

    // One entry of a block list answer: the person is the entry's "user" when it has
    // one; none without a non-empty identifier.
    static std::optional<BlockedUser> fromJSON(const JSONValue& entry);
    // The entries of an answer (an array, else the first array of "items", "blocks",
    // "users"), unreadable ones skipped, the first of each identifier kept in place.
    static std::vector<BlockedUser> list(const JSONValue& answer);
    // The stored form: "id" and "name" required, "avatarUrl" only when present.
    JSONValue storedJSON() const;
    static std::optional<BlockedUser> fromStoredJSON(const JSONValue& value);

    friend bool operator==(const BlockedUser&, const BlockedUser&) = default;
};

// A person's name in an answer: last and first names composed, else "name", else "login".
std::optional<QString> personName(const JSONValue* value);

} // namespace qelt
