#pragma once
// One forward pass over JSON bytes, for a file read whole into records of its own:
// the bytes are checked whole first, then walked in document order without a tree in
// between; a text becomes a QString only when it is asked for, and a value not asked
// for costs nothing.

#include "Values/DeferredText.h"
#include "Values/JSONValue.h"
#include "Values/ValidUTF8.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUtf8StringView>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qelt {

// Where the texts of one read are made: many short texts cut from a few shared buffers
// instead of one allocation each, for records that are kept together (a buffer goes with
// the last text cut from it). Each is an ordinary QString, copied out of its buffer the
// first time it is changed while another text still shares it. One thread at a time.
class JSONStreamTexts {
public:
    JSONStreamTexts() = default;
    ~JSONStreamTexts();
    JSONStreamTexts(const JSONStreamTexts&) = delete;
    JSONStreamTexts& operator=(const JSONStreamTexts&) = delete;

    // What value.stringValue() reads, a text still held as the document's bytes cut from
    // these buffers (and not kept in the value).
    std::optional<QString> string(const JSONValue& value);
    // A copy of `text`. One cut from these buffers takes one of its buffer's references
    // taken ahead, so a text shared by two records costs no atomic step; any other is
    // copied as QString copies.
    QString share(const QString& text);
    // A text kept as its UTF-8, cut from byte buffers of the same kind, decoded when first
    // read; set in `into`.
    void defer(std::string_view utf8, DeferredText& into);

private:
    friend class JSONStreamValue;
    static constexpr qsizetype chunkUnits = 8 * 1024;
    // References taken at once: as many as a buffer can hold texts (each at least two
    // units), and as many again when shares use them up.
    static constexpr int aheadEach = int(chunkUnits / 2);
    // Cut here while the buffer being filled has room and references ahead; else made by
    // makeElse.
    QString make(std::string_view utf8);
    QString makeElse(std::string_view utf8);
    // A buffer texts were cut from, with its own reference, and `ahead` more taken for the
    // texts still to be cut from it or shared. Each keeps its references to the end of the
    // read, as texts shared later still take them; the ones not used are given back then.
    struct Buffer {
        QString chunk;
        int ahead;
    };
    void startBuffer();
    QString shareFound(const QString& text);
    std::vector<Buffer> m_buffers; // the last is being filled
    // The last buffer's units, header and references ahead; no room at first.
    char16_t* m_fill = nullptr;
    QTypedArrayData<char16_t>* m_fillData = nullptr;
    int* m_fillAhead = nullptr;
    qsizetype m_used = chunkUnits;
    // Where the last share found its buffer: records share in the order they were cut.
    std::size_t m_shared = 0;
    // The same for the UTF-8 that defer keeps.
    static constexpr qsizetype chunkBytes = 16 * 1024;
    struct ByteBuffer {
        QByteArray chunk;
        int ahead;
    };
    void deferElse(std::string_view utf8, DeferredText& into);
    std::vector<ByteBuffer> m_byteBuffers;
    char* m_byteFill = nullptr;
    QTypedArrayData<char>* m_byteFillData = nullptr;
    int* m_byteFillAhead = nullptr;
    qsizetype m_byteUsed = chunkBytes;
};

// A member a record reads, and the kind its value must have.
struct JSONStreamKey {
    std::string_view name;
    JSONValue::Kind kind;
};

// A place in the parsed document, held by value: it stays valid until the read ends. The
// walk is written here, inline in its callers, over the parser's tape: one 64-bit word
// per value with its type in the top byte, a number followed by one word more, an array or
// object opened by a word that holds the place after its end and followed by its elements
// (or by each key's text and its value); a text's word holds where its length (32 bits)
// and its unescaped bytes stand in the parser's text buffer.
class JSONStreamValue {
public:
    // Number reads as Double; the rest as JSONValue names them. Reading the kind takes nothing.
    JSONValue::Kind kind() const;
    // The text of a string; none for any other value.
    std::optional<QString> string() const;
    // The same, cut from the read's shared buffers.
    std::optional<QString> string(JSONStreamTexts& texts) const;
    // The same, kept as its bytes in the read's shared buffers until first read, set in
    // `into`; false, with `into` left as it is, for any other value.
    bool deferredString(JSONStreamTexts& texts, DeferredText& into) const;
    // The same text as the bytes hold it, unescaped; valid until the read ends.
    std::optional<QUtf8StringView> utf8() const;
    // How many elements an array has; 0 for any other value.
    qsizetype count() const;
    // Each element of an array, in order, as each(JSONStreamValue&); false, with nothing
    // read, when this is no array. To give up on the document, `each` throws.
    template<typename Each>
    bool elements(Each&& each) const;
    // Each member of an object, in order, as each(QUtf8StringView key, JSONStreamValue&);
    // the key is its unescaped UTF-8.
    template<typename Each>
    bool members(Each&& each) const;
    // The members a record reads, found in one walk of an object with no call per member:
    // slot i takes keys[i]'s value (the last where a key repeats), and stays empty where the
    // object has none. False when this is no object, or when any member of a named key is of
    // another kind than its key's; the slots are then left as they are.
    bool fields(std::span<const JSONStreamKey> keys, std::span<std::optional<JSONStreamValue>> slots) const;
    // Each element of an array read as `fields` reads an object, in one walk of the array,
    // each(std::span<std::optional<JSONStreamValue>>) called once per element with its
    // slots. False when this is no array, or when an element is no object or has a member
    // of a named key of another kind (the elements before it have then been handed out).
    template<typename Each>
    bool records(std::span<const JSONStreamKey> keys, Each&& each) const;

private:
    friend struct JSONStream;
    static constexpr std::size_t mostKeys = 8;
    JSONStreamValue(const std::uint64_t* tape, const char* texts, std::size_t at) : m_tape(tape), m_texts(texts), m_at(at) {}
    JSONStreamValue at(std::size_t place) const { return JSONStreamValue(m_tape, m_texts, place); }
    static constexpr std::uint64_t payloadMask = 0x00FFFFFFFFFFFFFFULL;
    char type() const { return char(m_tape[m_at] >> 56); }
    std::size_t payload() const { return std::size_t(m_tape[m_at] & payloadMask); }
    static JSONValue::Kind kindOf(char type);
    // The place after the value of `word` at `place` (for an array or object, after its end).
    static std::size_t afterOf(std::uint64_t word, std::size_t place);
    std::size_t after() const;
    std::string_view bytes() const;
    bool findFields(std::span<const JSONStreamKey> keys, std::size_t* found) const;
    static void checkKeys(std::size_t keys, std::size_t slots);
    static bool sameKey(const char* a, const char* b, std::size_t length);

    const std::uint64_t* m_tape;
    const char* m_texts;
    std::size_t m_at;
};

struct JSONStream {
    // Hands the document's root to `read`, then checks that nothing follows it. Throws
    // JSONParseError for bytes that are no JSON, also when `read` met the fault.
    static void read(const QByteArray& data, const std::function<void(JSONStreamValue& root)>& read);
};

inline QString JSONStreamTexts::make(std::string_view utf8)
{
    // A text's UTF-16 length is at most its byte count: that much room is enough, with
    // its terminator and the units the decode may write past its end (the room of the
    // texts still to come). A long text is not worth a shared buffer: it has its own.
    const qsizetype room = qsizetype(utf8.size()) + 1;
    if (room == 1 || room > chunkUnits / 8 || m_used + room + qsizetype(ValidUTF8::spareUnits) > chunkUnits
        || *m_fillAhead == 0)
        return makeElse(utf8);
    char16_t* at = m_fill + m_used;
    const qsizetype units = ValidUTF8::decode(utf8, at) - at;
    // Ended as every QString is, for callers that read up to the terminator.
    at[units] = u'\0';
    m_used += units + 1;
    --*m_fillAhead; // the text takes one of the references taken ahead
    return QString(QString::DataPointer(m_fillData, at, units));
}

inline void JSONStreamTexts::defer(std::string_view utf8, DeferredText& into)
{
    const qsizetype room = qsizetype(utf8.size()) + 1;
    if (room == 1 || room > chunkBytes / 8 || m_byteUsed + room > chunkBytes || *m_byteFillAhead == 0)
        return deferElse(utf8, into);
    char* at = m_byteFill + m_byteUsed;
    std::memcpy(at, utf8.data(), utf8.size());
    at[utf8.size()] = '\0';
    m_byteUsed += room;
    --*m_byteFillAhead;
    into.assignValidUTF8(QByteArray::DataPointer(m_byteFillData, at, qsizetype(utf8.size())));
}

inline QString JSONStreamTexts::share(const QString& text)
{
    // Most often the buffer the last share found, with references still ahead.
    if (m_shared < m_buffers.size()) {
        Buffer& buffer = m_buffers[m_shared];
        QString::DataPointer& from = const_cast<QString::DataPointer&>(text.data_ptr()); // d_ptr() has no const form
        if (buffer.ahead != 0 && from.d_ptr() == buffer.chunk.data_ptr().d_ptr()) {
            --buffer.ahead;
            return QString(QString::DataPointer(from.d_ptr(), from.data(), from.size));
        }
    }
    return shareFound(text);
}

inline std::size_t JSONStreamValue::afterOf(std::uint64_t word, std::size_t place)
{
    switch (char(word >> 56)) {
    case '[':
    case '{': return std::size_t(std::uint32_t(word));
    case 'l':
    case 'u':
    case 'd': return place + 2;
    default: return place + 1;
    }
}

inline std::size_t JSONStreamValue::after() const
{
    return afterOf(m_tape[m_at], m_at);
}

inline JSONValue::Kind JSONStreamValue::kindOf(char type)
{
    switch (type) {
    case '[': return JSONValue::Kind::Array;
    case '{': return JSONValue::Kind::Object;
    case 'l':
    case 'u':
    case 'd': return JSONValue::Kind::Double;
    case '"': return JSONValue::Kind::String;
    case 't':
    case 'f': return JSONValue::Kind::Bool;
    default: return JSONValue::Kind::Null;
    }
}

inline std::string_view JSONStreamValue::bytes() const
{
    const char* at = m_texts + payload();
    std::uint32_t length;
    std::memcpy(&length, at, sizeof(length));
    return std::string_view(at + sizeof(length), length);
}

inline JSONValue::Kind JSONStreamValue::kind() const
{
    return kindOf(type());
}

inline std::optional<QString> JSONStreamValue::string(JSONStreamTexts& texts) const
{
    if (type() != '"')
        return std::nullopt;
    return texts.make(bytes());
}

inline bool JSONStreamValue::deferredString(JSONStreamTexts& texts, DeferredText& into) const
{
    if (type() != '"')
        return false;
    texts.defer(bytes(), into);
    return true;
}

inline std::optional<QUtf8StringView> JSONStreamValue::utf8() const
{
    if (type() != '"')
        return std::nullopt;
    const std::string_view text = bytes();
    return QUtf8StringView(text.data(), qsizetype(text.size()));
}

inline qsizetype JSONStreamValue::count() const
{
    // An array's word also holds its element count (up to 2^24 - 1) above its end.
    return type() == '[' ? qsizetype((m_tape[m_at] >> 32) & 0xFFFFFF) : 0;
}

template<typename Each>
bool JSONStreamValue::elements(Each&& each) const
{
    if (type() != '[')
        return false;
    // The closing word stands just before the place after the end.
    const std::size_t end = after() - 1;
    for (std::size_t place = m_at + 1; place < end;) {
        JSONStreamValue element = at(place);
        place = element.after();
        each(element);
    }
    return true;
}

template<typename Each>
bool JSONStreamValue::members(Each&& each) const
{
    if (type() != '{')
        return false;
    const std::size_t end = after() - 1;
    for (std::size_t place = m_at + 1; place < end;) {
        const std::string_view key = at(place).bytes();
        JSONStreamValue value = at(place + 1);
        place = value.after();
        each(QUtf8StringView(key.data(), qsizetype(key.size())), value);
    }
    return true;
}

// Two keys of `length` bytes each: keys are short, so compared here, not by a call, in
// loads that stay inside them and overlap in the middle.
inline bool JSONStreamValue::sameKey(const char* a, const char* b, std::size_t length)
{
    const auto load = [](const char* p, auto word) {
        std::memcpy(&word, p, sizeof word);
        return word;
    };
    if (length >= 8 && length <= 16)
        return load(a, std::uint64_t()) == load(b, std::uint64_t())
            && load(a + length - 8, std::uint64_t()) == load(b + length - 8, std::uint64_t());
    if (length >= 4 && length < 8)
        return load(a, std::uint32_t()) == load(b, std::uint32_t())
            && load(a + length - 4, std::uint32_t()) == load(b + length - 4, std::uint32_t());
    if (length >= 2 && length < 4)
        return load(a, std::uint16_t()) == load(b, std::uint16_t()) && a[length - 1] == b[length - 1];
    return std::memcmp(a, b, length) == 0;
}

// The places of an object's named members' values in `found` (0 for none: the tape's
// first place is never a value).
inline bool JSONStreamValue::findFields(std::span<const JSONStreamKey> keys, std::size_t* found) const
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        found[i] = 0;
    // The words read once each, into locals: the compiler cannot know that the texts
    // made in between leave the tape alone.
    const std::uint64_t* tape = m_tape;
    const std::size_t end = std::size_t(std::uint32_t(tape[m_at])) - 1;
    for (std::size_t place = m_at + 1; place < end;) {
        const std::uint64_t valueWord = tape[place + 1];
        const char* key = m_texts + std::size_t(tape[place] & payloadMask);
        std::uint32_t length;
        std::memcpy(&length, key, sizeof(length));
        key += sizeof(length);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string_view name = keys[i].name;
            if (length != name.size() || !sameKey(key, name.data(), length))
                continue;
            if (kindOf(char(valueWord >> 56)) != keys[i].kind)
                return false;
            found[i] = place + 1;
            break;
        }
        place = afterOf(valueWord, place + 1);
    }
    return true;
}

inline bool JSONStreamValue::fields(std::span<const JSONStreamKey> keys, std::span<std::optional<JSONStreamValue>> slots) const
{
    checkKeys(keys.size(), slots.size());
    std::size_t found[mostKeys];
    if (type() != '{' || !findFields(keys, found))
        return false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (found[i] != 0)
            slots[i].emplace(at(found[i]));
        else
            slots[i].reset();
    }
    return true;
}

template<typename Each>
bool JSONStreamValue::records(std::span<const JSONStreamKey> keys, Each&& each) const
{
    checkKeys(keys.size(), keys.size());
    if (type() != '[')
        return false;
    std::size_t found[mostKeys];
    std::optional<JSONStreamValue> slots[mostKeys];
    const std::span<std::optional<JSONStreamValue>> record(slots, keys.size());
    const std::size_t end = after() - 1;
    for (std::size_t place = m_at + 1; place < end;) {
        const JSONStreamValue element = at(place);
        if (element.type() != '{' || !element.findFields(keys, found))
            return false;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (found[i] != 0)
                slots[i].emplace(at(found[i]));
            else
                slots[i].reset();
        }
        place = element.after();
        each(record);
    }
    return true;
}

} // namespace qelt
