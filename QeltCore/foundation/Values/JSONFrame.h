#pragma once
// One received document checked whole and kept as the parser's tape, read in place: a
// reader takes the few members it needs straight from the tape, and the tree of a value
// (a JSONValue) is made only when someone asks for it. For the frames of a live link,
// where most events are read for a handful of keys and their tree never wanted.

#include "Values/JSONValue.h"

#include <QtCore/QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace qelt {

// A value inside a parsed frame; valid while its frame holds that parse. Absent (the
// member not found) unless made by the frame.
class JSONFrameValue {
public:
    JSONFrameValue() = default;

    bool present() const { return m_doc != nullptr; }
    // Number reads as Int or Double as JSONValue reads it; an absent value reads as Null.
    // Told by the tape's letter for the value, kept when the value was found: a reader asks
    // the kind of most members it takes, and a call for each cost more than the answer.
    JSONValue::Kind kind() const
    {
        switch (m_type) {
        case '{': return JSONValue::Kind::Object;
        case '[': return JSONValue::Kind::Array;
        case '"': return JSONValue::Kind::String;
        case 'l': return JSONValue::Kind::Int;
        case 'u': return JSONValue::Kind::Double;
        case 'd': return doubleKind();
        case 't':
        case 'f': return JSONValue::Kind::Bool;
        default: return JSONValue::Kind::Null;
        }
    }
    // The text of a string, unescaped UTF-8; none for any other value.
    std::optional<std::string_view> utf8() const
    {
        if (m_type != '"')
            return std::nullopt;
        return text();
    }
    // A JSON true.
    bool isTrue() const { return m_type == 't'; }
    // A whole number that JSONValue reads as Int; none for any other value.
    std::optional<qint64> integer() const;
    // Whether this is an object, and with no members.
    bool isObject() const { return m_type == '{'; }
    bool isEmptyObject() const;
    // The members under each key, in the order of the keys (absent where the object has
    // none, or when this is no object). A later duplicate of a key wins, as in JSONObject.
    void members(std::span<const std::string_view> keys, std::span<JSONFrameValue> found) const;
    // The element at `index` of an array; absent when out of range or no array.
    JSONFrameValue at(std::size_t index) const;
    // The value as JSONValue::fromData reads the same bytes.
    JSONValue value() const;

private:
    friend class JSONFrame;
    JSONFrameValue(const void* doc, std::size_t index, char type)
        : m_doc(doc), m_index(index), m_type(std::uint8_t(type))
    {
    }
    JSONValue::Kind doubleKind() const;
    std::string_view text() const;
    const void* m_doc = nullptr;  // the parser's document
    std::uint64_t m_index : 56 = 0; // the value's place on its tape
    std::uint64_t m_type : 8 = 0;   // the tape's letter for it; none when absent
};

class JSONFrame {
public:
    JSONFrame();
    ~JSONFrame();
    JSONFrame(const JSONFrame&) = delete;
    JSONFrame& operator=(const JSONFrame&) = delete;

    // Parses `bytes` whole, replacing the last parse; the root, or an absent value when
    // the bytes are not read here exactly as JSONValue::fromData reads them (malformed, a
    // number out of the parser's range, an escaped lone surrogate, nested too deep): the
    // caller then reads them through fromData, which mends or refuses them.
    JSONFrameValue parse(QByteArrayView bytes);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A value, or the part of a frame being delivered, made into a value only when first read
// (a live event's data: most of a call's traffic is read from the frame by its family and
// never wanted as a value). Reads as the JSONValue it holds.
class JSONFrameData {
public:
    JSONFrameData() = default;
    JSONFrameData(JSONValue value) : m_value(std::move(value)) {}
    // Valid while the frame holds that parse: the frame's owner delivers the event and lets
    // it go before parsing the next. A copy made meanwhile holds the value itself (a handler
    // may keep one); a move takes the frame over, as only the owner of the data can move it.
    static JSONFrameData inFrame(JSONFrameValue value)
    {
        JSONFrameData data;
        data.m_frame = value;
        return data;
    }
    JSONFrameData(const JSONFrameData& other) : m_value(other.value()) {}
    JSONFrameData(JSONFrameData&& other) noexcept
        : m_value(std::move(other.m_value))
        , m_frame(std::exchange(other.m_frame, {}))
    {
    }
    JSONFrameData& operator=(const JSONFrameData& other)
    {
        if (this != &other) {
            m_value = other.value();
            m_frame = {};
        }
        return *this;
    }
    JSONFrameData& operator=(JSONFrameData&& other)
    {
        if (this != &other) {
            m_value = std::move(other.m_value);
            m_frame = std::exchange(other.m_frame, {});
        }
        return *this;
    }

    const JSONValue& value() const
    {
        if (m_frame.present()) [[unlikely]]
            made();
        return m_value;
    }
    operator const JSONValue&() const { return value(); }
    // The frame the data is still read from; absent once it is a value.
    JSONFrameValue frame() const { return m_frame; }

    // The reads of JSONValue, for the handlers that take the data as it comes.
    JSONValue::Kind kind() const { return value().kind(); }
    bool isNull() const { return value().isNull(); }
    const JSONObject* object() const { return value().object(); }
    const JSONArray* array() const { return value().array(); }
    std::optional<QString> stringValue() const { return value().stringValue(); }
    std::optional<qint64> intValue() const { return value().intValue(); }
    std::optional<bool> boolValue() const { return value().boolValue(); }
    bool isTrue() const { return value().isTrue(); }
    const JSONValue* find(QStringView key) const { return value().find(key); }
    const JSONValue& operator[](QStringView key) const { return value()[key]; }
    const JSONValue& operator[](const char* key) const { return value()[key]; }
    const JSONValue& operator[](int index) const { return value()[index]; }
    QByteArray encoded() const { return value().encoded(); }
    template<typename T>
    T decode() const
    {
        return value().decode<T>();
    }

    friend bool operator==(const JSONFrameData& a, const JSONFrameData& b) { return a.value() == b.value(); }
    friend bool operator==(const JSONFrameData& a, const JSONValue& b) { return a.value() == b; }

private:
    // A frame's bytes that JSONValue::fromData would refuse are never handed over in a frame,
    // so making the value does not fail.
    void made() const
    {
        m_value = m_frame.value();
        m_frame = {};
    }

    mutable JSONValue m_value;
    mutable JSONFrameValue m_frame;
};

} // namespace qelt
