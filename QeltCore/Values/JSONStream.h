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
#include <string_view>

namespace qelt {

// Where the texts of one read are made: many short texts cut from a few shared buffers
// instead of one allocation each, for records that are kept together (a buffer goes with
// the last text cut from it). Each is an ordinary QString, copied out of its buffer the
// first time it is changed while another text still shares it. One thread at a time.
class JSONStreamTexts {
public:
    JSONStreamTexts() = default;
    JSONStreamTexts(const JSONStreamTexts&) = delete;
    JSONStreamTexts& operator=(const JSONStreamTexts&) = delete;

    // What value.stringValue() reads, a text still held as the document's bytes cut from
    // these buffers (and not kept in the value).
    std::optional<QString> string(const JSONValue& value);

private:
    friend class JSONStreamValue;
    static constexpr qsizetype chunkUnits = 8 * 1024;
    QString make(std::string_view utf8);
    // Holds one reference to the buffer being filled.
    QString m_chunk;
    qsizetype m_used = 0;
};

class JSONStreamValue {
public:
    // Number reads as Double; the rest as JSONValue names them. Reading the kind takes nothing.
    JSONValue::Kind kind();
    // The text of a string; none for any other value.
    std::optional<QString> string();
    // The same, cut from the read's shared buffers.
    std::optional<QString> string(JSONStreamTexts& texts);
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
