// Reading JSON bytes into a JSONValue. The only translation unit that includes
// simdjson.h (it is slow to compile).

#include "Values/JSONValue.h"

#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string_view>

namespace qelt {

namespace {

namespace od = simdjson::ondemand;

// Deeper documents are refused rather than risk the stack; real answers nest a few levels.
constexpr int maxDepth = 512;

[[noreturn]] void fail(simdjson::error_code code)
{
    throw JSONParseError(QString::fromUtf8(simdjson::error_message(code)));
}

[[noreturn]] void failTooDeep()
{
    throw JSONParseError(QStringLiteral("The JSON document is nested too deeply."));
}

template<typename T>
T take(simdjson::simdjson_result<T>&& result)
{
    T value;
    if (const simdjson::error_code code = std::move(result).get(value))
        fail(code);
    return value;
}

// A whole number of smaller magnitude than 9e15 reads as an int, as the value model folds them.
JSONValue fromDouble(double value)
{
    if (std::trunc(value) == value && std::fabs(value) < 9e15)
        return JSONValue(static_cast<qint64>(value));
    return JSONValue(value);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether `token` is exactly one JSON number (RFC 8259 grammar).
bool isJSONNumber(std::string_view token)
{
    std::size_t i = 0;
    const std::size_t n = token.size();
    if (i < n && token[i] == '-')
        ++i;
    if (i >= n)
        return false;
    if (token[i] == '0') {
        ++i;
    } else if (isDigit(token[i])) {
        while (i < n && isDigit(token[i]))
            ++i;
    } else {
        return false;
    }
    if (i < n && token[i] == '.') {
        ++i;
        if (i >= n || !isDigit(token[i]))
            return false;
        while (i < n && isDigit(token[i]))
            ++i;
    }
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (i >= n || !isDigit(token[i]))
            return false;
        while (i < n && isDigit(token[i]))
            ++i;
    }
    return i == n;
}

bool isJSONSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view withoutLeadingSpace(std::string_view token)
{
    while (!token.empty() && isJSONSpace(token.front()))
        token.remove_prefix(1);
    return token;
}

std::string_view withoutTrailingSpace(std::string_view token)
{
    while (!token.empty() && isJSONSpace(token.back()))
        token.remove_suffix(1);
    return token;
}

// One number of the slow road, read from its own text: integer literals inside the signed
// 64-bit range give an int; beyond it the nearest double, as a reader that keeps them as
// decimal numbers would hand them on. Fractions and exponents beyond the range of a
// double stay malformed, as does anything that is not one JSON number.
JSONValue numberFromToken(std::string_view rawToken)
{
    const std::string_view token = withoutTrailingSpace(rawToken);
    if (!isJSONNumber(token))
        fail(simdjson::NUMBER_ERROR);
    const char* end = token.data() + token.size();
    const bool integer = token.find_first_of(".eE") == std::string_view::npos;
    if (integer) {
        qint64 value = 0;
        const auto result = std::from_chars(token.data(), end, value);
        if (result.ec == std::errc() && result.ptr == end)
            return JSONValue(value);
    }
    double value = 0;
    const auto result = std::from_chars(token.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        fail(simdjson::NUMBER_ERROR);
    return integer ? JSONValue(value) : fromDouble(value);
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The slow road, taken only for documents that hold integer literals beyond the 64-bit
// ranges (the fast reader refuses those numbers): simdjson's On Demand reader, which
// hands over the raw text of each number.
class BigNumberReader {
public:
    JSONValue read(od::value value, int depth)
    {
        switch (take(value.type())) {
        case od::json_type::array:
            return readArray(take(value.get_array()), depth + 1);
        case od::json_type::object:
            return readObject(take(value.get_object()), depth + 1);
        case od::json_type::number:
            return numberFromToken(value.raw_json_token());
        case od::json_type::string:
            return JSONValue(toQString(take(value.get_string())));
        case od::json_type::boolean:
            return JSONValue(take(value.get_bool()));
        case od::json_type::null:
            if (!take(value.is_null()))
                fail(simdjson::N_ATOM_ERROR);
            return JSONValue();
        }
        fail(simdjson::TAPE_ERROR);
    }

    JSONValue readArray(od::array array, int depth)
    {
        if (depth > maxDepth)
            failTooDeep();
        JSONArray items;
        for (auto item : array)
            items.push_back(read(take(std::move(item)), depth));
        return JSONValue(std::move(items));
    }

    JSONValue readObject(od::object object, int depth)
    {
        if (depth > maxDepth)
            failTooDeep();
        std::vector<JSONObject::Member> members;
        for (auto fieldResult : object) {
            od::field field = take(std::move(fieldResult));
            QString key = toQString(take(field.unescaped_key()));
            members.emplace_back(std::move(key), read(field.value(), depth));
        }
        // Sorted (and later duplicates kept) once, here.
        return JSONValue(JSONObject(std::move(members)));
    }

    JSONValue readDocument(od::document& document)
    {
        JSONValue result;
        switch (take(document.type())) {
        case od::json_type::array:
            result = readArray(take(document.get_array()), 1);
            break;
        case od::json_type::object:
            result = readObject(take(document.get_object()), 1);
            break;
        case od::json_type::number:
            // A number alone: the whole text, less its surrounding white space, is the token.
            result = numberFromToken(withoutLeadingSpace(m_input));
            break;
        case od::json_type::string:
            result = JSONValue(toQString(take(document.get_string())));
            break;
        case od::json_type::boolean:
            result = JSONValue(take(document.get_bool()));
            break;
        case od::json_type::null:
            if (!take(document.is_null()))
                fail(simdjson::N_ATOM_ERROR);
            break;
        }
        if (result.kind() == JSONValue::Kind::Array || result.kind() == JSONValue::Kind::Object) {
            // Scalars alone are checked by their own reads; after a container nothing may follow.
            const char* location = nullptr;
            if (document.current_location().get(location) != simdjson::OUT_OF_BOUNDS)
                fail(simdjson::TRAILING_CONTENT);
        }
        return result;
    }

    explicit BigNumberReader(std::string_view input)
        : m_input(input)
    {
    }

private:
    std::string_view m_input;
};

// Keys repeat across the objects of an answer, and so do short values ("member",
// "private"): texts up to 32 bytes are made once per parse and then shared. A direct-mapped
// table; a collision simply replaces the older entry.
class TextCache {
public:
    void beginParse()
    {
        if (++m_generation == 0) {
            for (Slot& slot : m_slots)
                slot = Slot();
            m_generation = 1;
        }
    }

    QString text(std::string_view utf8)
    {
        if (utf8.size() > 32)
            return toQString(utf8);
        const std::uint64_t hash = hashOf(utf8);
        Slot& slot = m_slots[hash & (slotCount - 1)];
        if (slot.generation == m_generation && slot.hash == hash && slot.utf8.size() == utf8.size()
            && std::memcmp(slot.utf8.data(), utf8.data(), utf8.size()) == 0)
            return slot.text;
        slot.generation = m_generation;
        slot.hash = hash;
        slot.utf8 = utf8; // points into the parser's string buffer, stable for this parse
        slot.text = toQString(utf8);
        return slot.text;
    }

private:
    // Eight bytes at a time, then the tail; multiply-xorshift mixing.
    static std::uint64_t hashOf(std::string_view utf8)
    {
        std::uint64_t hash = utf8.size() * 0x9e3779b97f4a7c15ULL;
        const char* p = utf8.data();
        std::size_t left = utf8.size();
        while (left >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
            hash ^= hash >> 32;
            p += 8;
            left -= 8;
        }
        if (left > 0) {
            // Overlapping fixed-size loads rather than a byte loop.
            std::uint64_t word;
            if (left >= 4) {
                std::uint32_t low, high;
                std::memcpy(&low, p, 4);
                std::memcpy(&high, p + left - 4, 4);
                word = low | (std::uint64_t(high) << 32);
            } else {
                word = std::uint64_t(static_cast<unsigned char>(p[0]))
                    | (std::uint64_t(static_cast<unsigned char>(p[left / 2])) << 8)
                    | (std::uint64_t(static_cast<unsigned char>(p[left - 1])) << 16);
            }
            hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
        }
        return hash ^ (hash >> 29);
    }

    static constexpr std::size_t slotCount = 2048;
    struct Slot {
        std::uint32_t generation = 0;
        std::uint64_t hash = 0;
        std::string_view utf8;
        QString text;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(slotCount);
    std::uint32_t m_generation = 0;
};

class TapeReader;

// Empty containers are common ("attachments": []) and all alike.
const std::shared_ptr<const JSONArray>& emptyArray()
{
    static const auto empty = std::make_shared<const JSONArray>();
    return empty;
}

} // namespace

struct JSONObjectReader {
    static JSONValue read(TapeReader& reader, const simdjson::dom::object& object, int depth);
};

namespace {

// The fast road: simdjson's DOM reader (dispatched at run time to the machine's SIMD
// kernels) validates the whole document, then its tape is turned into values.
class TapeReader {
public:
    explicit TapeReader(TextCache& texts)
        : m_texts(texts)
    {
    }

    JSONValue read(simdjson::dom::element element, int depth)
    {
        switch (element.type()) {
        case simdjson::dom::element_type::ARRAY: {
            if (depth >= maxDepth)
                failTooDeep();
            const simdjson::dom::array array = element.get_array().value_unsafe();
            const std::size_t count = array.size();
            if (count == 0)
                return JSONValue(emptyArray());
            JSONArray items;
            items.reserve(count);
            for (simdjson::dom::element item : array)
                items.push_back(read(item, depth + 1));
            return JSONValue(std::move(items));
        }
        case simdjson::dom::element_type::OBJECT: {
            if (depth >= maxDepth)
                failTooDeep();
            const simdjson::dom::object object = element.get_object().value_unsafe();
            return JSONObjectReader::read(*this, object, depth);
        }
        case simdjson::dom::element_type::INT64:
            return JSONValue(static_cast<qint64>(element.get_int64().value_unsafe()));
        case simdjson::dom::element_type::UINT64:
            // Past the signed 64-bit range: the nearest double.
            return JSONValue(static_cast<double>(element.get_uint64().value_unsafe()));
        case simdjson::dom::element_type::DOUBLE:
            return fromDouble(element.get_double().value_unsafe());
        case simdjson::dom::element_type::STRING:
            return JSONValue(m_texts.text(element.get_string().value_unsafe()));
        case simdjson::dom::element_type::BOOL:
            return JSONValue(element.get_bool().value_unsafe());
        case simdjson::dom::element_type::NULL_VALUE:
            return JSONValue();
        }
        return JSONValue();
    }

    TextCache& m_texts;
};

} // namespace

// Sorts the members by their UTF-8 bytes before any of them is converted. That order
    // is code point order, which equals UTF-16 code unit order unless a key holds a
    // character beyond the Basic Multilingual Plane (a four-byte sequence); only then,
    // or for duplicate keys, does JSONObject sort again.
JSONValue JSONObjectReader::read(TapeReader& reader, const simdjson::dom::object& object, int depth)
{
    {
        struct Item {
            Item() {} // left unset: the inline buffer below is filled before it is read
            union {
                std::string_view key;
            };
            union {
                simdjson::dom::element value;
            };
        };
        static_assert(std::is_trivially_copyable_v<std::string_view>);
        static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);
        const std::size_t count = object.size();
        constexpr std::size_t inlineCount = 32;
        Item inlineItems[inlineCount];
        std::vector<Item> heapItems;
        Item* items = inlineItems;
        if (count > inlineCount) {
            heapItems.resize(count);
            items = heapItems.data();
        }
        std::size_t n = 0;
        bool plain = true; // no four-byte sequences in any key
        for (const simdjson::dom::key_value_pair member : object) {
            if (n == count)
                break;
            for (const char c : member.key)
                plain &= static_cast<unsigned char>(c) < 0xF0;
            items[n].key = member.key;
            items[n].value = member.value;
            ++n;
        }
        bool unique = true;
        const auto less = [](const Item& a, const Item& b) {
            // Keys mostly differ in their first byte; memcmp only when they do not.
            if (!a.key.empty() && !b.key.empty() && a.key[0] != b.key[0])
                return static_cast<unsigned char>(a.key[0]) < static_cast<unsigned char>(b.key[0]);
            return a.key < b.key;
        };
        if (n <= inlineCount) {
            // Stable insertion sort: equal keys keep their input order.
            for (std::size_t i = 1; i < n; ++i) {
                if (!less(items[i], items[i - 1]))
                    continue;
                const Item moving = items[i];
                std::size_t j = i;
                do {
                    items[j] = items[j - 1];
                    --j;
                } while (j > 0 && less(moving, items[j - 1]));
                items[j] = moving;
            }
        } else {
            std::stable_sort(items, items + n, less);
        }
        for (std::size_t i = 1; i < n; ++i)
            unique &= items[i].key != items[i - 1].key;

        std::vector<JSONObject::Member> members;
        members.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            members.emplace_back(reader.m_texts.text(items[i].key), reader.read(items[i].value, depth + 1));
        if (plain && unique)
            return JSONValue(JSONObject(std::move(members), JSONObject::Sorted{}));
        // Sorted (and later duplicates kept) by the general rule.
        return JSONValue(JSONObject(std::move(members)));
    }
}

namespace {

struct ThreadState {
    TextCache texts;
    simdjson::dom::parser dom;
    od::parser parser;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;

    static constexpr std::size_t keptCapacity = 4 * 1024 * 1024;

    void release()
    {
        dom = simdjson::dom::parser();
        parser = od::parser();
        buffer.reset();
        capacity = 0;
    }

    simdjson::padded_string_view padded(const QByteArray& data)
    {
        const std::size_t size = std::size_t(data.size());
        // Bytes that already carry enough spare room are read in place.
        if (std::size_t(data.capacity()) >= size + simdjson::SIMDJSON_PADDING)
            return simdjson::padded_string_view(data.constData(), size, std::size_t(data.capacity()));
        const std::size_t needed = size + simdjson::SIMDJSON_PADDING;
        if (capacity < needed) {
            buffer.reset(new char[needed]);
            capacity = needed;
        }
        std::memcpy(buffer.get(), data.constData(), size);
        std::memset(buffer.get() + size, 0, simdjson::SIMDJSON_PADDING);
        return simdjson::padded_string_view(buffer.get(), size, capacity);
    }
};

} // namespace

JSONValue JSONValue::fromData(const QByteArray& data)
{
    if (data.isEmpty())
        return JSONValue();
    thread_local ThreadState state;
    // The readers keep buffers of about ten bytes per input byte for reuse; after a
    // large document they are let go, so that one big answer does not pin them.
    struct Release {
        ThreadState& state;
        bool large;
        ~Release()
        {
            if (large)
                state.release();
        }
    } release{state, std::size_t(data.size()) > ThreadState::keptCapacity};

    const simdjson::padded_string_view bytes = state.padded(data);
    simdjson::dom::element root;
    const simdjson::error_code code = state.dom.parse(bytes.data(), bytes.length(), false).get(root);
    if (code == simdjson::SUCCESS) {
        state.texts.beginParse();
        return TapeReader(state.texts).read(root, 0);
    }
    if (code != simdjson::NUMBER_ERROR)
        fail(code);
    od::document document = take(state.parser.iterate(bytes));
    return BigNumberReader(std::string_view(data.constData(), std::size_t(data.size()))).readDocument(document);
}

} // namespace qelt
