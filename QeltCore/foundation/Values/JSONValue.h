#pragma once
// The one JSON value of the core: every REST answer, request body, realtime
// payload and remembered answer is one of these. Immutable; copies share payloads,
// so values are cheap to copy and safe to pass between threads.

#include "Support/Error.h"
#include "Values/Date.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class JSONValue;

// Members of a JSON object: unique keys, member order not kept (held sorted by key).
// Immutable; copies share one block that holds the members inline, so an object costs
// one allocation however many members it has.
class JSONObject {
public:
    using Member = std::pair<QString, JSONValue>;
    using const_iterator = const Member*;

    JSONObject() noexcept = default;
    // Later duplicates of a key replace earlier ones.
    JSONObject(std::vector<Member> members);
    JSONObject(std::initializer_list<Member> members);
    JSONObject(const JSONObject& other) noexcept;
    JSONObject(JSONObject&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    JSONObject& operator=(const JSONObject& other) noexcept;
    JSONObject& operator=(JSONObject&& other) noexcept;
    ~JSONObject();

    const JSONValue* find(QStringView key) const; // nullptr when absent
    // The same, trying first the member at index `hint`, then searching; `hint` is left
    // where the key was found. Objects of one shape (the records of a list) hold a key at
    // the same index, so a hint kept from one to the next skips the search.
    const JSONValue* find(QStringView key, std::size_t& hint) const;
    bool contains(QStringView key) const { return find(key) != nullptr; }
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const_iterator begin() const;
    const_iterator end() const;

    // A copy with one member set (added or replaced) or removed.
    JSONObject setting(const QString& key, JSONValue value) const;
    JSONObject removing(QStringView key) const;

    friend bool operator==(const JSONObject&, const JSONObject&);

private:
    friend class JSONValue;
    friend struct JSONObjectReader; // the JSON reader, which builds blocks in place

    // The shared storage: a count of owners, then the members (sorted by key in UTF-16
    // code unit order, keys unique) right after the header. `self` is the JSONObject
    // that JSONValue::object() hands out; it refers to its own block without owning it.
    struct Block;
    struct Chunk; // memory shared by the blocks that one reader makes in a row
    struct Borrowed {};
    JSONObject(Block* block, Borrowed) noexcept : m_block(block) {}

    std::size_t indexOf(QStringView key) const; // size() when absent
    static Block* allocate(std::size_t count);   // one owner, no members yet
    static void release(Block* block) noexcept; // drops one owner
    static void retain(Block* block) noexcept;
    static Block* emptyBlock() noexcept;        // shared by every empty object value
    static JSONObject fromSorted(std::vector<Member>&& members); // sorted, keys unique

    Block* m_block = nullptr; // null when empty
};

using JSONArray = std::vector<JSONValue>;

// Malformed JSON handed to JSONValue::fromData.
class JSONParseError final : public Error {
public:
    explicit JSONParseError(QString message) : m_message(std::move(message)) {}
    QString description() const override { return m_message; }

private:
    QString m_message;
};

// A value that JSON cannot carry (a NaN or infinite double) handed to encoded().
class JSONEncodeError final : public Error {
public:
    explicit JSONEncodeError(QString message) : m_message(std::move(message)) {}
    QString description() const override { return m_message; }

private:
    QString m_message;
};

class JSONValue {
public:
    // In the design's case order.
    enum class Kind : quint8 { Bool, Int, Double, String, Array, Object, Null };

    // Literal forms: each C++ literal type gives its own case (3.0 stays a double).
    JSONValue() noexcept : m_kind(Kind::Null), m_int(0) {} // null
    JSONValue(std::nullptr_t) noexcept : JSONValue() {}
    JSONValue(bool b) noexcept : m_kind(Kind::Bool), m_int(b ? 1 : 0) {}
    JSONValue(int i) noexcept : m_kind(Kind::Int), m_int(i) {}
    JSONValue(qint64 i) noexcept : m_kind(Kind::Int), m_int(i) {}
    JSONValue(double d) noexcept : m_kind(Kind::Double), m_double(d) {}
    JSONValue(QString s) noexcept : m_kind(Kind::String), m_lazy(false), m_string(std::move(s)) {}
    JSONValue(const char* utf8) : JSONValue(QString::fromUtf8(utf8)) {}
    JSONValue(JSONArray a);
    JSONValue(JSONObject o);
    JSONValue(std::shared_ptr<const JSONArray> a);  // must not be null
    JSONValue(std::shared_ptr<const JSONObject> o); // must not be null
    template<typename T> JSONValue(T*) = delete; // no pointer-to-bool surprises

    JSONValue(const JSONValue& other) : m_kind(other.m_kind) { copyPayload(other); }
    JSONValue(JSONValue&& other) noexcept : m_kind(other.m_kind) { takePayload(other); }
    ~JSONValue() { destroyPayload(); }
    // Safe when the source lives inside this value's own tree (value = value["child"]):
    // the source is copied out before the old payload is released.
    JSONValue& operator=(const JSONValue& other);
    JSONValue& operator=(JSONValue&& other) noexcept;

    static JSONValue array(std::initializer_list<JSONValue> items) { return JSONValue(JSONArray(items)); }
    static JSONValue object(std::initializer_list<JSONObject::Member> members) { return JSONValue(JSONObject(members)); }

    // Zero bytes give null without parsing; other bytes are one JSON document, top-level
    // scalars allowed. Throws JSONParseError on malformed input, white space alone
    // included. Escapes of lone surrogates read as U+FFFD.
    static JSONValue fromData(const QByteArray& data);
    // Untyped values from platform libraries (socket arguments, stored data, push payloads).
    static JSONValue fromVariant(const QVariant& value);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }

    // Typed reads with the coercions of the value model; never throw.
    std::optional<QString> stringValue() const;
    std::optional<qint64> intValue() const;
    std::optional<double> doubleValue() const;
    std::optional<bool> boolValue() const;
    std::optional<QString> nonEmptyString() const;
    bool isTrue() const;
    const JSONArray* array() const;   // nullptr unless an array
    const JSONObject* object() const; // nullptr unless an object
    std::optional<Date> date() const;
    // The UTF-8 bytes of a text read from a document that keeps them (most of its texts
    // do until first read); none for other values and for texts held as made. Lets a
    // reader compare or reuse a text without making it.
    std::optional<std::string_view> documentUTF8() const;

    // Member by key: nullptr when not an object or no such member.
    const JSONValue* find(QStringView key) const;
    const JSONValue* find(QStringView key, std::size_t& hint) const; // as JSONObject's
    // Element by index: nullptr when not an array or out of range (negative included).
    const JSONValue* at(qsizetype index) const;
    // Chain-friendly forms of the two: a missing member or element reads as null.
    const JSONValue& operator[](QStringView key) const;
    const JSONValue& operator[](const char* key) const; // UTF-8
    const JSONValue& operator[](qsizetype index) const;
    const JSONValue& operator[](int index) const { return (*this)[qsizetype(index)]; } // [0] is not a key

    // Compact JSON, shortest round-trip doubles. Throws JSONEncodeError on a NaN or infinity.
    QByteArray encoded() const;
    // Inverse of fromVariant: bool, qint64, double, QString, QVariantList, QVariantMap,
    // and a QVariant holding std::nullptr_t for null.
    QVariant toVariant() const;

    // A record type read from this value through its `static T fromJSON(const JSONValue&)`,
    // which throws on a missing member or a mismatch; its errors reach the caller unchanged.
    // (A coded item that is none of the seven kinds, which a decoder would refuse with
    // "Не JSON", cannot arise here: every JSON text reads into one of them.)
    template<typename T>
    T decode() const
    {
        return T::fromJSON(*this);
    }

    friend bool operator==(const JSONValue& a, const JSONValue& b);
    std::size_t hash() const;

    // RFC 3339 date-time with fractional seconds, then without; none otherwise.
    static std::optional<Date> parseISODate(QStringView text);

private:
    // A text of a parsed document, kept as its UTF-8 bytes until it is first read: most
    // texts of an answer are never read, or read once into a record. Texts that one
    // reader makes in a row share chunks, as the objects' blocks do.
    struct Text;
    struct TextChunk;
    friend struct JSONTextArena; // the JSON reader's maker of texts
    struct Lazy {};
    JSONValue(Text* text, Lazy) noexcept : m_kind(Kind::String), m_lazy(true), m_text(text) {}
    static void retain(Text* text) noexcept;
    static void release(Text* text) noexcept;
    // The text of a string value, made from a lazy one's bytes on first read and kept.
    QString string() const;
    static void encodeInto(QByteArray& out, const JSONValue& value);

    void copyPayload(const JSONValue& other)
    {
        switch (m_kind) {
        case Kind::String:
            m_lazy = other.m_lazy;
            if (m_lazy) {
                m_text = other.m_text;
                retain(m_text);
            } else {
                new (&m_string) QString(other.m_string);
            }
            break;
        case Kind::Array: new (&m_array) std::shared_ptr<const JSONArray>(other.m_array); break;
        case Kind::Object: m_object = other.m_object; JSONObject::retain(m_object); break;
        default: m_int = other.m_int; break; // the scalars share the same eight bytes
        }
    }
    // Takes the payload of `other` (of kind m_kind) and leaves `other` null. Inlined
    // always: members and elements are moved into place one by one while a document is read.
    __attribute__((always_inline)) void takePayload(JSONValue& other) noexcept
    {
        switch (m_kind) {
        case Kind::String:
            m_lazy = other.m_lazy;
            if (m_lazy) {
                m_text = other.m_text; // the reference moves over, as an object's owner does
                other.m_kind = Kind::Null;
                other.m_int = 0;
                return;
            }
            new (&m_string) QString(std::move(other.m_string));
            break;
        case Kind::Array: new (&m_array) std::shared_ptr<const JSONArray>(std::move(other.m_array)); break;
        case Kind::Object:
            m_object = other.m_object; // the owner moves over: nothing to release
            other.m_kind = Kind::Null;
            other.m_int = 0;
            return;
        default: m_int = other.m_int; return;
        }
        other.destroyPayload();
        other.m_kind = Kind::Null;
        other.m_int = 0;
    }
    void destroyPayload() noexcept
    {
        switch (m_kind) {
        case Kind::String:
            if (m_lazy)
                release(m_text);
            else
                m_string.~QString();
            break;
        case Kind::Array: m_array.~shared_ptr(); break;
        case Kind::Object: JSONObject::release(m_object); break;
        default: break;
        }
    }

    Kind m_kind;
    bool m_lazy = false; // which of the two forms a string has; read only for strings
    union {
        qint64 m_int; // also the Boolean, as 0 or 1, so that every scalar fills all eight bytes
        double m_double;
        QString m_string;
        Text* m_text; // one reference to the chunk of a lazy text
        std::shared_ptr<const JSONArray> m_array;
        JSONObject::Block* m_object; // one owner of the block
    };
};

struct JSONObject::Chunk {
    // Blocks still alive in it, plus a reserve that its reader holds while it fills it.
    std::atomic<std::size_t> live;
};

struct JSONObject::Block {
    std::atomic<std::size_t> owners;
    std::size_t count;
    Chunk* chunk; // null when the block has its own allocation
    JSONObject self;

    // The members follow the header directly (32 bytes, a multiple of their alignment).
    Member* members() noexcept { return reinterpret_cast<Member*>(this + 1); }
};


struct JSONValue::TextChunk {
    // References to its texts still alive, plus a reserve that its reader holds while it
    // fills it; `end` is where its texts end, set when the reader moves on.
    std::atomic<std::size_t> live;
    char* end;
};

struct JSONValue::Text {
    TextChunk* chunk;
    std::uint32_t size; // of the UTF-8 bytes, which follow the record
    // 0 until the text is made, 1 while one reader makes it, 2 once `made` holds it.
    std::atomic<std::uint32_t> state;
    QString made;

    const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
};

inline std::optional<std::string_view> JSONValue::documentUTF8() const
{
    if (m_kind != Kind::String || !m_lazy)
        return std::nullopt;
    return std::string_view(m_text->bytes(), m_text->size);
}

inline void JSONValue::retain(Text* text) noexcept
{
    text->chunk->live.fetch_add(1, std::memory_order_relaxed);
}

inline const JSONValue* JSONObject::find(QStringView key, std::size_t& hint) const
{
    if (m_block && hint < m_block->count) {
        const Member& member = m_block->members()[hint];
        const qsizetype n = key.size();
        if (member.first.size() == n) {
            // Keys are short: compared here rather than through a call.
            const char16_t* a = reinterpret_cast<const char16_t*>(member.first.constData());
            const char16_t* b = key.utf16();
            qsizetype i = 0;
            while (i < n && a[i] == b[i])
                ++i;
            if (i == n)
                return &member.second;
        }
    }
    const std::size_t at = indexOf(key);
    if (at == size())
        return nullptr;
    hint = at;
    return &m_block->members()[at].second;
}

inline const JSONValue* JSONValue::find(QStringView key, std::size_t& hint) const
{
    return m_kind == Kind::Object ? m_object->self.find(key, hint) : nullptr;
}

inline std::size_t JSONObject::size() const
{
    return m_block ? m_block->count : 0;
}

inline JSONObject::const_iterator JSONObject::begin() const
{
    return m_block ? m_block->members() : nullptr;
}

inline JSONObject::const_iterator JSONObject::end() const
{
    return m_block ? m_block->members() + m_block->count : nullptr;
}

inline void JSONObject::retain(Block* block) noexcept
{
    block->owners.fetch_add(1, std::memory_order_relaxed);
}

namespace ISODate {
// UTC with exactly three fraction digits and Z: 2024-03-05T07:08:09.120Z.
QString string(Date date);
} // namespace ISODate

} // namespace qelt

template<>
struct std::hash<qelt::JSONValue> {
    std::size_t operator()(const qelt::JSONValue& v) const { return v.hash(); }
};
