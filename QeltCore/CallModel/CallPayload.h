#pragma once
// Several members of one call payload, found in one pass over its members: call events
// and peer signals are small objects read for a handful of keys each, and a key occurs
// at most once in an object, so the pass finds exactly what a lookup per key would.

#include "Values/JSONValue.h"

#include <array>
#include <cstring>

namespace qelt {

// The member under each key (null when absent, or when the value is no object), in the
// order of the keys.
template<std::size_t N>
std::array<const JSONValue*, N> callPayloadMembers(const JSONValue& value, const std::array<QStringView, N>& keys)
{
    std::array<const JSONValue*, N> found{};
    const JSONObject* members = value.object();
    if (!members)
        return found;
    for (const auto& [name, member] : *members) {
        // A view: QString::utf16() would copy a text that does not own its characters.
        const QStringView key(name);
        const qsizetype size = key.size();
        for (std::size_t i = 0; i < N; ++i) {
            if (!found[i] && keys[i].size() == size
                && std::memcmp(key.utf16(), keys[i].utf16(), std::size_t(size) * sizeof(char16_t)) == 0) {
                found[i] = &member;
                break;
            }
        }
    }
    return found;
}

} // namespace qelt
