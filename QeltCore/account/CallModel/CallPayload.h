#pragma once
// Several members of one call payload, found in one pass over its members: call events
// and peer signals are small objects read for a handful of keys each, and a key occurs
// at most once in an object, so the pass finds exactly what a lookup per key would.

#include "Values/JSONValue.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

namespace qelt {

// A part of a decoded event made where the event holds it, rather than made apart and
// moved in: its value is returned from the conversion straight into its place.
template<typename Make>
struct CallMadeInPlace {
    Make make;
    operator std::invoke_result_t<Make&>() { return make(); }
};

// Whether `size` code units at `a` and `b` are the same: the keys are a few letters long, so
// four units at a time in a word, the last four read overlapping the ones before, beat a call
// to memcmp; a text of fewer than four goes unit by unit.
inline bool callPayloadSameUnits(const char16_t* a, const char16_t* b, qsizetype size)
{
    if (size >= 4) {
        const auto word = [](const char16_t* at) {
            std::uint64_t value;
            std::memcpy(&value, at, sizeof value);
            return value;
        };
        for (qsizetype i = 0; i + 4 < size; i += 4)
            if (word(a + i) != word(b + i))
                return false;
        return word(a + size - 4) == word(b + size - 4);
    }
    for (qsizetype i = 0; i < size; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The member under each key (null when absent, or when the value is no object), in the
// order of the keys. Inlined always: each caller's keys are constants, and the comparisons
// fold down to them.
template<std::size_t N>
__attribute__((always_inline)) inline std::array<const JSONValue*, N>
callPayloadMembers(const JSONValue& value, const std::array<QStringView, N>& keys)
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
            // The length turns most other keys away; the key is then compared a word at a time.
            if (keys[i].size() == size && !found[i] && callPayloadSameUnits(keys[i].utf16(), units, size)) {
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
// The same for a text read from a frame, as its unescaped UTF-8.
QString callPayloadText(std::string_view utf8);

// A member read as `JSONValue::stringValue()` reads it, as UTF-8: a document's text is
// copied from its bytes, without a QString made for it.
std::optional<QByteArray> callPayloadUTF8(const JSONValue* value);

// Whether a member is the JSON text `ascii`, compared on its bytes without making it.
bool callPayloadTextIs(const JSONValue* value, std::string_view ascii);

} // namespace qelt
