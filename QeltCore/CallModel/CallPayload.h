#pragma once
// Several members of one call payload, found in one pass over its members: call events
// and peer signals are small objects read for a handful of keys each, and a key occurs
// at most once in an object, so the pass finds exactly what a lookup per key would.

#include "Values/JSONValue.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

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
        const char16_t* units = key.utf16();
        for (std::size_t i = 0; i < N; ++i) {
            // The first letter turns most other keys away before the whole key is compared.
            if (!found[i] && keys[i].size() == size
                && (size == 0
                    || (keys[i].utf16()[0] == units[0]
                        && std::memcmp(units, keys[i].utf16(), std::size_t(size) * sizeof(char16_t)) == 0))) {
                found[i] = &member;
                break;
            }
        }
    }
    return found;
}

// A member read as text, as `JSONValue::stringValue()` reads it (none when absent). The
// short texts that come again in event after event (the room, the people's ids, a media
// id) are kept per thread while their bytes match, so that each event does not make them
// anew.
std::optional<QString> callPayloadText(const JSONValue* value);

// Whether a member is the JSON text `ascii`, compared on its bytes without making it.
bool callPayloadTextIs(const JSONValue* value, std::string_view ascii);

} // namespace qelt
