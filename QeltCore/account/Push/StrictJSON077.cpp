/*
 * Implements the strict checks on JSON input: size, top-level shape, key set and value types. A
 * caller decodes the bytes first, then checks the keys, then reads values through the pointer that
 * a lookup gives, where null stands for a missing member.
 */
#include "Push/StrictJSON077.h"

#include <cmath>

namespace qelt {

namespace {

using V = InstallationValidation077;

// Marked noreturn, so callers may dereference after a failed check and end a function on it
// without a return.
[[noreturn]] void fail(V::Case value) { throw V(value); }

constexpr qint64 largestSafeInteger = 9007199254740991;

} // namespace

JSONObject decodeJSONObject077(const QByteArray& bytes, qsizetype maxBytes)
{
    // Measured before parsing, so oversized input costs no parse. Exactly maxBytes is accepted.
    if (bytes.size() > maxBytes)
        fail(V::Case::bodySize);
    const JSONValue value = JSONValue::fromData(bytes);
    // A document must be an object or an array; a bare scalar is malformed here.
    if (!value.object() && !value.array())
        throw JSONParseError(QStringLiteral("top level is not an object or array"));
    if (!value.object())
        fail(V::Case::fields);
    return *value.object();
}

void requireExactKeys077(const JSONObject& object, const QStringList& required, const QStringList& optional)
{
    for (const QString& key : required) {
        if (!object.contains(key))
            fail(V::Case::fields);
    }
    for (const auto& [key, value] : object) {
        if (!required.contains(key) && !optional.contains(key))
            fail(V::Case::fields);
    }
}

qint64 jsonSafeInteger077(const JSONValue* value)
{
    if (!value)
        fail(V::Case::value);
    if (value->kind() == JSONValue::Kind::Int) {
        const qint64 n = *value->intValue();
        if (n > largestSafeInteger || n < -largestSafeInteger)
            fail(V::Case::value);
        return n;
    }
    if (value->kind() == JSONValue::Kind::Double) {
        const double d = *value->doubleValue();
        // 9007199254740991.0 passes; 9007199254740992.0 and 1.5 fail. Finite, whole and in range
        // together make the cast exact.
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > double(largestSafeInteger))
            fail(V::Case::value);
        return qint64(d);
    }
    fail(V::Case::value);
}

std::optional<QString> jsonNullableString077(const JSONValue* value)
{
    if (!value)
        fail(V::Case::value);
    if (value->isNull())
        return std::nullopt;
    if (value->kind() != JSONValue::Kind::String)
        fail(V::Case::value);
    return value->stringValue();
}

bool matchesWholePattern077(const QString& text, const QRegularExpression& pattern)
{
    // For "^ab$" and "ab" plus a line feed, the match ends at 2 while the size is 3, so the result
    // is false.
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedEnd() == text.size();
}

} // namespace qelt
