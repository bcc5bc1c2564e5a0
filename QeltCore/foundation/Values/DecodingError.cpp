/*
 * Builds the typeMismatch error, wording the kind of the value found so that the message reads as
 * a sentence.
 */
#include "Values/DecodingError.h"

namespace qelt {

namespace {

QString kindName(JSONValue::Kind kind)
{
    switch (kind) {
    case JSONValue::Kind::Bool: return QStringLiteral("a boolean");
    // Both numeric kinds read the same, so an Int found where a string was expected gives
    // "Expected a string but found a number instead."
    case JSONValue::Kind::Int:
    case JSONValue::Kind::Double: return QStringLiteral("a number");
    case JSONValue::Kind::String: return QStringLiteral("a string");
    case JSONValue::Kind::Array: return QStringLiteral("an array");
    case JSONValue::Kind::Object: return QStringLiteral("an object");
    case JSONValue::Kind::Null: return QStringLiteral("null");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace

DecodingError DecodingError::mismatch(QStringList codingPath, const char* expected, const JSONValue& found)
{
    return DecodingError(Kind::typeMismatch, std::move(codingPath),
                         QStringLiteral("Expected %1 but found %2 instead.")
                             .arg(QLatin1StringView(expected), kindName(found.kind())));
}

} // namespace qelt
