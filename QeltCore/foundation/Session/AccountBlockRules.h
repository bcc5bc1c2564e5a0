#pragma once
// Reads a refused answer for the server's word that the account itself is gone:
// a ban (403) or a deleted account (401). Any other refusal names no reason.

#include "Session/SessionEnd.h"
#include "Values/JSONValue.h"

#include <optional>

namespace qelt {

struct AccountBlockRules {
    static std::optional<SessionEnd> classify(qint64 status, const JSONValue& body);

    // The comparable form of a server message: lower case, "ё" as "е", trimmed,
    // without trailing "." and "!".
    static QString normalized(const QString& text);
};

} // namespace qelt
