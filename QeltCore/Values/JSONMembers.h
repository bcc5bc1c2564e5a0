#pragma once
// Strict reads of one member of a JSON object, for the fields whose kind is part of
// the contract: where stringValue() also reads a number or a Boolean as text, these
// take only the kind they name.

#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace qelt {

// The member when it is a JSON string; nothing when absent or of another kind.
inline std::optional<QString> stringMember(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    return value->stringValue();
}

} // namespace qelt
