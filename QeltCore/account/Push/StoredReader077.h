/*
 * Reads typed members out of one parsed JSON object while carrying the path that leads to it, so
 * that an error can name the exact member. A caller parses the bytes with document(), wraps the
 * top object in a reader and asks for members by key; object() yields a reader for a nested object
 * with a longer path. Required and optional getters share the same type checks and differ only in
 * how they treat an absent or null member.
 */
#pragma once
// The lenient-order, strict-type reader of the binding's stored files: any member
// order, unknown members ignored, a null optional read as absent, and a missing or
// mistyped member a DecodingError naming its path.

#include "Push/InstallationPayload077.h"
#include "Values/DecodingError.h"
#include "Values/JSONValue.h"

#include <QtCore/QStringList>

#include <cmath>
#include <optional>

namespace qelt {

// Holds a reference to the object, not a copy, so the parsed JSONValue must outlive this reader
// and the readers made from it.
class StoredReader077 {
public:
    StoredReader077(const JSONObject& object, QStringList path) : m_object(object), m_path(std::move(path)) {}

    // The parsed file, an object at the top; a DecodingError otherwise.
    static JSONValue document(const QByteArray& bytes)
    {
        JSONValue value = JSONValue::fromData(bytes);
        if (!value.object())
            throw DecodingError::mismatch({}, "a dictionary", value);
        return value;
    }

    // The pointer leads into the parsed document and is null for both an absent member and a JSON
    // null. A present member of the wrong type still throws in the typed getters.
    const JSONValue* optional(const char* key) const
    {
        const JSONValue* value = m_object.find(QString::fromLatin1(key));
        return (value && !value->isNull()) ? value : nullptr;
    }
    const JSONValue& required(const char* key) const
    {
        const JSONValue* value = m_object.find(QString::fromLatin1(key));
        // Absent and null are told apart here: the first is keyNotFound, the second valueNotFound.
        if (!value)
            throw DecodingError(DecodingError::Kind::keyNotFound, at(key),
                                QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)));
        if (value->isNull())
            throw DecodingError(DecodingError::Kind::valueNotFound, at(key), QStringLiteral("Expected a value but found null."));
        return *value;
    }

    QString string(const char* key) const { return stringOf(required(key), key); }
    std::optional<QString> optionalString(const char* key) const
    {
        const JSONValue* value = optional(key);
        return value ? std::optional(stringOf(*value, key)) : std::nullopt;
    }
    double number(const char* key) const { return numberOf(required(key), key); }
    std::optional<double> optionalNumber(const char* key) const
    {
        const JSONValue* value = optional(key);
        return value ? std::optional(numberOf(*value, key)) : std::nullopt;
    }
    qint64 integer(const char* key) const { return integerOf(required(key), key); }
    std::optional<qint64> optionalInteger(const char* key) const
    {
        const JSONValue* value = optional(key);
        return value ? std::optional(integerOf(*value, key)) : std::nullopt;
    }
    // The caller has already looked the value up; key serves only to extend the path. A reader at
    // ["a"] given key "b" yields one at ["a", "b"].
    StoredReader077 object(const JSONValue& value, const char* key) const
    {
        if (!value.object())
            throw DecodingError::mismatch(at(key), "a dictionary", value);
        return StoredReader077(*value.object(), at(key));
    }
    template<typename E>
    E caseOf(const char* key) const
    {
        // Text that names no case of E is dataCorrupted, while a non-string fails earlier as a
        // type mismatch.
        const QString text = string(key);
        const std::optional<E> value = installationCaseNamed077<E>(text);
        if (!value)
            throw DecodingError(DecodingError::Kind::dataCorrupted, at(key),
                                QStringLiteral("Cannot initialize from invalid value %1").arg(text));
        return *value;
    }
    QStringList at(const char* key) const { return m_path + QStringList{QString::fromLatin1(key)}; }

private:
    QString stringOf(const JSONValue& value, const char* key) const
    {
        if (value.kind() != JSONValue::Kind::String)
            throw DecodingError::mismatch(at(key), "a string", value);
        return *value.stringValue();
    }
    double numberOf(const JSONValue& value, const char* key) const
    {
        // No conversion from text: the string "5" is a mismatch.
        if (value.kind() != JSONValue::Kind::Int && value.kind() != JSONValue::Kind::Double)
            throw DecodingError::mismatch(at(key), "a number", value);
        return *value.doubleValue();
    }
    qint64 integerOf(const JSONValue& value, const char* key) const
    {
        if (value.kind() == JSONValue::Kind::Int)
            return *value.intValue();
        // An Int was returned above over its full 64-bit range. A Double must be whole and at most
        // 2^53 in magnitude: 3.0 gives 3, while 3.5 and 1e300 throw. The bound also keeps the cast
        // below defined.
        const double d = numberOf(value, key);
        // A whole number within the exact range of a double; anything else is no integer.
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
            throw DecodingError(DecodingError::Kind::dataCorrupted, at(key),
                                QStringLiteral("Parsed JSON number does not fit."));
        return qint64(d);
    }

    const JSONObject& m_object;
    QStringList m_path;
};

} // namespace qelt
