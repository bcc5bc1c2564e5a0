#pragma once
// Strict reads of one member of a JSON object, for the fields whose kind is part of
// the contract: where stringValue() also reads a number or a Boolean as text, these
// take only the kind they name.

#include "Values/JSONStream.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace qelt {

// The member when it is a JSON string; nothing when absent or of another kind.
inline std::optional<QString> stringMember(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    return value->stringValue();
}

// Member lookups over the records of one list, which share a shape: the k-th lookup made
// for a record first tries the index where the k-th lookup of the record before found
// its key (JSONObject::find with a hint). Call startRecord() before each record. Made
// over a list's texts, the records' texts are cut from its shared buffers.
class JSONMemberPlaces {
public:
    JSONMemberPlaces() = default;
    explicit JSONMemberPlaces(JSONStreamTexts& texts) : m_texts(&texts) {}

    void startRecord() { m_next = 0; }
    const JSONValue* find(const JSONValue& json, QStringView key)
    {
        std::size_t& hint = m_next < m_hints.size() ? m_hints[m_next++] : m_spare;
        return json.find(key, hint);
    }
    // What value.stringValue() reads.
    std::optional<QString> text(const JSONValue& value)
    {
        return m_texts ? m_texts->string(value) : value.stringValue();
    }

private:
    std::array<std::size_t, 32> m_hints{};
    std::size_t m_next = 0;
    std::size_t m_spare = 0;
    JSONStreamTexts* m_texts = nullptr;
};

// Each member of the object whose key is one of `sortedKeys`, handed to `visit` with the
// index of its key. The keys must be in the order the object holds its members (UTF-16
// code units), so that one walk goes over both.
template<std::size_t N, typename Visit>
void forEachKnownMember(const JSONObject& object, const std::array<std::u16string_view, N>& sortedKeys, Visit&& visit)
{
    std::size_t next = 0;
    for (const auto& [key, member] : object) {
        // constData(), not utf16(): the latter copies a text that does not own its data.
        const std::u16string_view name(reinterpret_cast<const char16_t*>(key.constData()), std::size_t(key.size()));
        int order = -1;
        while (next < N && (order = name.compare(sortedKeys[next])) > 0)
            ++next;
        if (next == N)
            return;
        if (order == 0)
            visit(next, member);
    }
}

} // namespace qelt
