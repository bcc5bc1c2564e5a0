#pragma once
// One forward pass over JSON bytes, for a file read whole into records of its own:
// the bytes are checked whole first, then walked in document order without a tree in
// between; a text becomes a QString only when it is asked for, and a value not asked
// for costs nothing.

#include "Values/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUtf8StringView>

#include <functional>
#include <optional>

namespace qelt {

class JSONStreamValue {
public:
    // Number reads as Double; the rest as JSONValue names them. Reading the kind takes nothing.
    JSONValue::Kind kind();
    // The text of a string; none for any other value.
    std::optional<QString> string();
    // The same text as the bytes hold it, unescaped; valid until the read ends.
    std::optional<QUtf8StringView> utf8();
    // How many elements an array has; 0 for any other value.
    qsizetype count();
    // Each element of an array, in order; false, with nothing read, when this is no array.
    // To give up on the document, `each` throws.
    bool elements(const std::function<void(JSONStreamValue& element)>& each);
    // Each member of an object, in order, as `elements`. The key is its unescaped UTF-8.
    bool members(const std::function<void(QUtf8StringView key, JSONStreamValue& value)>& each);

private:
    friend struct JSONStream;
    explicit JSONStreamValue(const void* value) : m_value(value) {}
    const void* m_value;
};

struct JSONStream {
    // Hands the document's root to `read`, then checks that nothing follows it. Throws
    // JSONParseError for bytes that are no JSON, also when `read` met the fault.
    static void read(const QByteArray& data, const std::function<void(JSONStreamValue& root)>& read);
};

} // namespace qelt
