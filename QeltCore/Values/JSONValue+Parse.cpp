// Reading JSON bytes into a JSONValue. The only translation unit that includes
// simdjson.h (it is slow to compile).

#include "Values/JSONValue.h"

#include <simdjson.h>

#include <charconv>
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

// The fast road: simdjson's DOM reader (dispatched at run time to the machine's SIMD
// kernels) validates the whole document, then its tape is turned into values.
class TapeReader {
public:
    JSONValue read(simdjson::dom::element element, int depth)
    {
        switch (element.type()) {
        case simdjson::dom::element_type::ARRAY: {
            if (depth >= maxDepth)
                failTooDeep();
            const simdjson::dom::array array = element.get_array().value_unsafe();
            JSONArray items;
            items.reserve(array.size());
            for (simdjson::dom::element item : array)
                items.push_back(read(item, depth + 1));
            return JSONValue(std::move(items));
        }
        case simdjson::dom::element_type::OBJECT: {
            if (depth >= maxDepth)
                failTooDeep();
            const simdjson::dom::object object = element.get_object().value_unsafe();
            std::vector<JSONObject::Member> members;
            members.reserve(object.size());
            for (const simdjson::dom::key_value_pair member : object)
                members.emplace_back(toQString(member.key), read(member.value, depth + 1));
            // Sorted (and later duplicates kept) once, here.
            return JSONValue(JSONObject(std::move(members)));
        }
        case simdjson::dom::element_type::INT64:
            return JSONValue(static_cast<qint64>(element.get_int64().value_unsafe()));
        case simdjson::dom::element_type::UINT64:
            // Past the signed 64-bit range: the nearest double.
            return JSONValue(static_cast<double>(element.get_uint64().value_unsafe()));
        case simdjson::dom::element_type::DOUBLE:
            return fromDouble(element.get_double().value_unsafe());
        case simdjson::dom::element_type::STRING:
            return JSONValue(toQString(element.get_string().value_unsafe()));
        case simdjson::dom::element_type::BOOL:
            return JSONValue(element.get_bool().value_unsafe());
        case simdjson::dom::element_type::NULL_VALUE:
            return JSONValue();
        }
        return JSONValue();
    }
};

struct ThreadState {
    simdjson::dom::parser dom;
    od::parser parser;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;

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
    const simdjson::padded_string_view bytes = state.padded(data);
    simdjson::dom::element root;
    const simdjson::error_code code = state.dom.parse(bytes.data(), bytes.length(), false).get(root);
    if (code == simdjson::SUCCESS)
        return TapeReader().read(root, 0);
    if (code != simdjson::NUMBER_ERROR)
        fail(code);
    od::document document = take(state.parser.iterate(bytes));
    return BigNumberReader(std::string_view(data.constData(), std::size_t(data.size()))).readDocument(document);
}

} // namespace qelt
