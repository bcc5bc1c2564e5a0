// Reading JSON bytes into a JSONValue, or in one pass without a tree (JSONStream). The
// only translation unit that includes simdjson.h (it is slow to compile).

#include "Values/JSONValue.h"
#include "Values/JSONFrame.h"
#include "Values/JSONReaderTables.h"
#include "Values/JSONStream.h"
#include "Values/ValidUTF8.h"

#include "Support/SerialQueue.h"

#include <simdjson.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qelt {

namespace {

namespace od = simdjson::ondemand;

// Deeper documents are refused rather than risk the stack; real answers nest a few levels.
constexpr int maxDepth = 512;

// The reader's refusal, turned into a JSONParseError once the document has been given up:
// one kind of refusal may still be mended and read again.
struct ReaderFailure {
    simdjson::error_code code;
};

[[noreturn]] void fail(simdjson::error_code code)
{
    throw ReaderFailure{code};
}

JSONParseError parseError(simdjson::error_code code)
{
    return JSONParseError(QString::fromUtf8(simdjson::error_message(code)));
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
// decimal numbers would hand them on. Fractions and exponents are read as the fast road
// reads them, by the same reader on the number alone: a magnitude too small for a double
// gives zero, one too large is malformed, as is anything that is not one JSON number.
JSONValue numberFromToken(std::string_view rawToken, simdjson::dom::parser& numbers)
{
    const std::string_view token = withoutTrailingSpace(rawToken);
    if (!isJSONNumber(token))
        fail(simdjson::NUMBER_ERROR);
    if (token.find_first_of(".eE") == std::string_view::npos) {
        const char* end = token.data() + token.size();
        qint64 whole = 0;
        if (const auto result = std::from_chars(token.data(), end, whole); result.ec == std::errc() && result.ptr == end)
            return JSONValue(whole);
        double value = 0;
        const auto result = std::from_chars(token.data(), end, value);
        if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
            fail(simdjson::NUMBER_ERROR);
        return JSONValue(value);
    }
    const simdjson::padded_string alone(token);
    const simdjson::dom::element element = take(numbers.parse(alone));
    return fromDouble(take(element.get_double()));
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
            return numberFromToken(value.raw_json_token(), m_numbers);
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
            result = numberFromToken(withoutLeadingSpace(m_input), m_numbers);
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

    // `numbers` reads the numbers that are not integers, one by one.
    BigNumberReader(std::string_view input, simdjson::dom::parser& numbers)
        : m_input(input)
        , m_numbers(numbers)
    {
    }

private:
    std::string_view m_input;
    simdjson::dom::parser& m_numbers;
};

constexpr std::uint64_t highBits = 0x8080808080808080ULL;

std::uint64_t load64(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

std::uint32_t load32(const char* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// A text of up to 32 bytes as four words: overlapping fixed-size loads rather than a
// byte loop, and zeros where the text is shorter. Two texts of the same length are equal
// exactly when their words are.
struct ShortText {
    std::uint64_t words[4];

    static ShortText of(std::string_view utf8)
    {
        ShortText t{{0, 0, 0, 0}};
        const char* p = utf8.data();
        const std::size_t n = utf8.size();
        if (n >= 16) {
            t.words[0] = load64(p);
            t.words[1] = load64(p + 8);
            t.words[2] = load64(p + n - 16);
            t.words[3] = load64(p + n - 8);
        } else if (n >= 8) {
            t.words[0] = load64(p);
            t.words[1] = load64(p + n - 8);
        } else if (n >= 4) {
            t.words[0] = load32(p) | (std::uint64_t(load32(p + n - 4)) << 32);
        } else if (n > 0) {
            t.words[0] = std::uint64_t(static_cast<unsigned char>(p[0]))
                | (std::uint64_t(static_cast<unsigned char>(p[n / 2])) << 8)
                | (std::uint64_t(static_cast<unsigned char>(p[n - 1])) << 16);
        }
        return t;
    }

    bool operator==(const ShortText& other) const
    {
        return ((words[0] ^ other.words[0]) | (words[1] ^ other.words[1]) | (words[2] ^ other.words[2])
                | (words[3] ^ other.words[3]))
            == 0;
    }

    // The top bits of independent multiplications, so that short keys spread well.
    std::size_t slot(std::size_t size, int bits) const
    {
        const std::uint64_t h = ((words[0] + size) * 0x9e3779b97f4a7c15ULL) ^ (words[1] * 0xff51afd7ed558ccdULL)
            ^ ((words[2] ^ (words[3] >> 7)) * 0xc4ceb9fe1a85ec53ULL);
        return std::size_t(h >> (64 - bits));
    }

    bool isASCII() const { return ((words[0] | words[1] | words[2] | words[3]) & highBits) == 0; }
};

// Whether any byte of the text is 0x80 or above.
bool hasNonASCII(std::string_view utf8)
{
    const char* p = utf8.data();
    const std::size_t n = utf8.size();
    if (n <= 32)
        return !ShortText::of(utf8).isASCII();
    std::uint64_t any = load64(p + n - 8);
    for (std::size_t i = 0; i + 8 <= n; i += 8)
        any |= load64(p + i);
    return (any & highBits) != 0;
}

} // namespace

// The reader's maker of lazy texts: each text's record and bytes are cut from a chunk
// shared by the texts that one thread reads in a row, so that a text costs no allocation
// of its own. A chunk is freed once its reader has moved on and the last reference to
// its texts is dropped; what was made of its texts goes with it.
struct JSONTextArena {
    using Text = JSONValue::Text;
    using TextChunk = JSONValue::TextChunk;

    JSONTextArena() = default;
    JSONTextArena(const JSONTextArena&) = delete;
    JSONTextArena& operator=(const JSONTextArena&) = delete;
    ~JSONTextArena() { leave(); }

    JSONValue make(std::string_view utf8)
    {
        const std::size_t bytes = recordBytes(utf8.size());
        Text* text;
        if (bytes > maxRecordBytes) {
            // A long text has a chunk of its own, with no reserve.
            char* memory = static_cast<char*>(::operator new(sizeof(TextChunk) + bytes));
            auto* chunk = new (memory) TextChunk{{1}, memory + sizeof(TextChunk) + bytes};
            text = place(chunk, memory + sizeof(TextChunk), utf8);
        } else {
            if (std::size_t(m_end - m_next) < bytes)
                renew();
            text = place(m_chunk, m_next, utf8);
            m_next += bytes;
            ++m_made;
        }
        return JSONValue(text, JSONValue::Lazy{});
    }

    // Every text of a chunk whose references are all gone, then the chunk.
    static void destroy(TextChunk* chunk) noexcept
    {
        char* at = reinterpret_cast<char*>(chunk) + sizeof(TextChunk);
        while (at < chunk->end) {
            Text* text = reinterpret_cast<Text*>(at);
            at += recordBytes(text->size);
            text->~Text();
        }
        ::operator delete(chunk);
    }

private:
    static constexpr std::size_t chunkBytes = 32 * 1024;
    static constexpr std::size_t maxRecordBytes = chunkBytes / 4;
    // More texts than a chunk can ever hold, so that the count of live references cannot
    // reach zero while the chunk is still being filled.
    static constexpr std::size_t reserve = chunkBytes;
    static_assert(sizeof(TextChunk) % alignof(Text) == 0 && sizeof(Text) % alignof(Text) == 0);

    static std::size_t recordBytes(std::size_t size)
    {
        return sizeof(Text) + (size + alignof(Text) - 1) / alignof(Text) * alignof(Text);
    }

    static Text* place(TextChunk* chunk, char* at, std::string_view utf8)
    {
        // A document holds less than 4 GB (simdjson's own bound), so the size fits.
        Text* text = new (at) Text{chunk, std::uint32_t(utf8.size()), {0}, QString()};
        std::memcpy(at + sizeof(Text), utf8.data(), utf8.size());
        return text;
    }

    void renew()
    {
        leave();
        char* memory = static_cast<char*>(::operator new(chunkBytes));
        m_chunk = new (memory) TextChunk{{reserve}, nullptr};
        m_next = memory + sizeof(TextChunk);
        m_end = memory + chunkBytes;
        m_made = 0;
    }

    // Hands back the reserve less the texts made: the chunk now lives as long as they do.
    void leave()
    {
        if (!m_chunk)
            return;
        m_chunk->end = m_next;
        const std::size_t unused = reserve - m_made;
        if (m_chunk->live.fetch_sub(unused, std::memory_order_acq_rel) == unused)
            destroy(m_chunk);
        m_chunk = nullptr;
        m_next = m_end = nullptr;
    }

    TextChunk* m_chunk = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
    std::size_t m_made = 0;
};

void JSONValue::release(Text* text) noexcept
{
    // The last reference sees every earlier reader's writes (a made text) before the
    // chunk goes.
    TextChunk* chunk = text->chunk;
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        JSONTextArena::destroy(chunk);
}

QString JSONValue::string() const
{
    if (!m_lazy)
        return m_string;
    Text* text = m_text;
    if (text->state.load(std::memory_order_acquire) == 2) [[likely]]
        return text->made;
    std::uint32_t expected = 0;
    if (text->state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        text->made = ValidUTF8::toString(std::string_view(text->bytes(), text->size));
        text->state.store(2, std::memory_order_release);
        return text->made;
    }
    if (expected == 2)
        return text->made;
    // Another thread is making it at this moment: this read makes its own.
    return ValidUTF8::toString(std::string_view(text->bytes(), text->size));
}

namespace {

// Texts that live as long as the process, for the keys of the answers (a fixed set of
// names) and for the short values that repeat inside one answer ("member", a chat's type,
// a sender's name). A text without an owner count is copied and released without an
// atomic operation, which is most of what a shared text costs the reader and the release.
// Bounded: once either budget is spent, texts are made per document as before.
class LastingTexts {
public:
    enum class Use { Key, Value };

    static LastingTexts& shared()
    {
        static LastingTexts* const texts = new LastingTexts; // never destroyed: its texts are used to the end
        return *texts;
    }

    bool full(Use use) const { return m_full[int(use)].load(std::memory_order_relaxed); }

    // The lasting copy of a short, non-empty, validated UTF-8 text; a null text once the
    // budget of its use is spent.
    QString find(std::string_view utf8, Use use)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_texts.find(utf8);
        if (it != m_texts.end())
            return it->second;
        std::size_t& count = m_counts[int(use)];
        if (count >= budget(use)) {
            m_full[int(use)].store(true, std::memory_order_relaxed);
            return QString();
        }
        ++count;
        const QString made = ValidUTF8::toString(utf8);
        const qsizetype n = made.size();
        char16_t* stored = place(std::size_t(n) + 1);
        std::memcpy(stored, made.utf16(), std::size_t(n) * sizeof(char16_t));
        stored[n] = u'\0';
        const QString lasting = QString::fromRawData(reinterpret_cast<const QChar*>(stored), n);
        m_texts.emplace(std::string(utf8), lasting);
        return lasting;
    }

private:
    // Keys are a few hundred names; values repeat per account (types, statuses, names).
    static constexpr std::size_t budget(Use use) { return use == Use::Key ? 4096 : 8192; }
    static constexpr std::size_t poolUnits = 32 * 1024;

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    char16_t* place(std::size_t units)
    {
        if (m_poolLeft < units) {
            m_pool = new char16_t[poolUnits]; // never freed
            m_poolLeft = poolUnits;
        }
        char16_t* at = m_pool;
        m_pool += units;
        m_poolLeft -= units;
        return at;
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, QString, TextHash, std::equal_to<>> m_texts;
    std::size_t m_counts[2] = {0, 0};
    std::atomic<bool> m_full[2] = {false, false};
    char16_t* m_pool = nullptr;
    std::size_t m_poolLeft = 0;
};

// The reader's front of the lasting texts, one per thread, and its sharing of the short
// texts of one document: tables of texts up to 32 bytes in sets of two entries, so that
// two keys of one answer that fall on the same set do not push each other out. Keys are
// lasting texts where the budget allows, else shared within the document. A value is only
// noted the first time it is seen (most values do not repeat); the second time it becomes
// a lasting text, or one shared within the document.
class TextCache {
public:
    void beginParse()
    {
        if (++m_generation == 0) {
            for (Slot& slot : m_keys)
                slot = Slot();
            for (Slot& slot : m_values)
                slot = Slot();
            m_generation = 1;
        }
    }

    void prefetchKey(const ShortText& key, std::size_t size) const
    {
        __builtin_prefetch(&m_keys[key.slot(size, keyBits) & ~std::size_t(1)]);
    }

    inline __attribute__((always_inline)) QString key(std::string_view utf8)
    {
        if (utf8.size() > 32 || utf8.empty())
            return ValidUTF8::toString(utf8);
        const ShortText key = ShortText::of(utf8);
        const std::uint16_t size = std::uint16_t(utf8.size());
        Slot* set = &m_keys[key.slot(size, keyBits) & ~std::size_t(1)];
        if (holds(set[0], key, size)) [[likely]]
            return set[0].text;
        if (holds(set[1], key, size))
            return set[1].text;
        return replaceKey(set, utf8, key);
    }

    // A text value: a lasting or shared text where it repeats, else a lazy one.
    inline __attribute__((always_inline)) JSONValue value(std::string_view utf8, JSONTextArena& lazy)
    {
        if (utf8.size() > 32)
            return lazy.make(utf8);
        if (utf8.empty())
            return JSONValue(ValidUTF8::toString(utf8));
        const ShortText key = ShortText::of(utf8);
        const std::uint16_t size = std::uint16_t(utf8.size());
        Slot* set = &m_values[key.slot(size, valueBits) & ~std::size_t(1)];
        for (int i = 0; i < 2; ++i) {
            Slot& slot = set[i];
            if (holds(slot, key, size)) {
                if (slot.lasting || !slot.text.isNull())
                    return JSONValue(slot.text);
                return JSONValue(secondValue(slot, utf8));
            }
        }
        // Seen for the first time: noted in an entry that holds no lasting text (lasting
        // ones keep their place), and kept lazily.
        Slot* free = !set[0].lasting ? &set[0] : (!set[1].lasting ? &set[1] : nullptr);
        if (free) {
            free->text = QString();
            free->generation = m_generation;
            free->size = size;
            free->key = key;
        }
        return lazy.make(utf8);
    }

private:
    static constexpr int keyBits = 10;
    static constexpr int valueBits = 11;

    struct Slot {
        std::uint32_t generation = 0; // of the document a shared entry belongs to
        std::uint16_t size = 0;
        bool lasting = false; // a lasting text, good for every document
        ShortText key{{0, 0, 0, 0}};
        QString text;
    };

    bool holds(const Slot& slot, const ShortText& key, std::uint16_t size) const
    {
        return slot.size == size && slot.key == key && (slot.lasting || slot.generation == m_generation);
    }

    // The new key takes the second entry when only the first is lasting; otherwise it goes
    // first and the older first entry moves second.
    __attribute__((noinline)) QString replaceKey(Slot* set, std::string_view utf8, const ShortText& key)
    {
        const bool keepFirst = set[0].lasting && !set[1].lasting;
        if (!keepFirst)
            std::swap(set[0], set[1]);
        Slot& slot = keepFirst ? set[1] : set[0];
        fill(slot, utf8, LastingTexts::Use::Key);
        slot.generation = m_generation;
        slot.size = std::uint16_t(utf8.size());
        slot.key = key;
        return slot.text;
    }

    __attribute__((noinline)) QString secondValue(Slot& slot, std::string_view utf8)
    {
        fill(slot, utf8, LastingTexts::Use::Value);
        return slot.text;
    }

    // The lasting text where the budget allows, else one made for this document.
    static void fill(Slot& slot, std::string_view utf8, LastingTexts::Use use)
    {
        LastingTexts& lasting = LastingTexts::shared();
        slot.text = lasting.full(use) ? QString() : lasting.find(utf8, use);
        slot.lasting = !slot.text.isNull();
        if (!slot.lasting)
            slot.text = ValidUTF8::toString(utf8);
    }

    std::vector<Slot> m_keys = std::vector<Slot>(std::size_t(1) << keyBits);
    std::vector<Slot> m_values = std::vector<Slot>(std::size_t(1) << valueBits);
    std::uint32_t m_generation = 0;
};

// The key orders that the objects of an answer share: most objects of one answer are of a
// few kinds (a chat, its last message, a member), each with the same keys in the same
// order. For such a kind the reader keeps the keys' lasting texts in key order and where
// each input position goes, so that a like object is read without sorting or looking its
// keys up: each key is only compared with the one remembered for its position.
class Shapes {
public:
    static constexpr std::size_t maxCount = 32;

    struct Shape {
        std::size_t count = 0;
        std::uint16_t sizes[maxCount];
        std::uint8_t positions[maxCount]; // in key order, of the member at each input position
        ShortText keys[maxCount];         // in input order
        QString sorted[maxCount];         // the lasting texts of the keys, in key order
    };

    // The two shapes that an object with this count and first key may have.
    Shape* candidates(std::size_t count, const ShortText& first, std::size_t firstSize)
    {
        const std::size_t set = first.slot(firstSize * 64 + count, setBits) & ~std::size_t(1);
        return &m_shapes[set];
    }

    // A place for a new shape among the candidates: the older first one moves second.
    Shape& replace(Shape* candidates)
    {
        std::swap(candidates[0], candidates[1]);
        return candidates[0];
    }

private:
    static constexpr int setBits = 5;
    std::vector<Shape> m_shapes = std::vector<Shape>(std::size_t(1) << setBits);
};

class TapeReader;

// Empty containers are common ("attachments": []) and all alike.
const std::shared_ptr<const JSONArray>& emptyArray()
{
    static const auto empty = std::make_shared<const JSONArray>();
    return empty;
}

} // namespace

struct JSONObjectReader {
    static JSONValue read(TapeReader& reader, const simdjson::dom::object& object, int depth);
    // An object whose keys are those of a remembered shape, in its order; none otherwise.
    static std::optional<JSONValue> readByShape(TapeReader& reader, const simdjson::dom::object& object,
                                                const Shapes::Shape& shape, int depth);
    template<typename Item>
    static void remember(Shapes::Shape& shape, const simdjson::dom::object& object, const Item* sorted,
                         const JSONObject::Member* members, std::size_t count);

    // Blocks of the objects that one thread reads are cut from shared chunks rather than
    // allocated one by one: parsed answers hold thousands of small objects. A chunk is freed
    // once its reader has moved on and the last of its blocks is released, so one surviving
    // object keeps at most one chunk alive.
    class Arena {
    public:
        Arena() = default;
        Arena(const Arena&) = delete;
        Arena& operator=(const Arena&) = delete;
        ~Arena() { leave(); }

        JSONObject::Block* allocate(std::size_t count)
        {
            const std::size_t bytes = sizeof(JSONObject::Block) + count * sizeof(JSONObject::Member);
            if (bytes > maxBlockBytes)
                return JSONObject::allocate(count);
            if (std::size_t(m_end - m_next) < bytes)
                renew();
            auto* block = reinterpret_cast<JSONObject::Block*>(m_next);
            m_next += bytes;
            ++m_made;
            new (&block->owners) std::atomic<std::size_t>(1);
            block->count = 0;
            block->chunk = m_chunk;
            new (&block->self) JSONObject(block, JSONObject::Borrowed{});
            return block;
        }

    private:
        static constexpr std::size_t chunkBytes = 16 * 1024;
        static constexpr std::size_t maxBlockBytes = chunkBytes / 4;
        // More blocks than a chunk can ever hold, so that the count of live blocks cannot
        // reach zero while the chunk is still being filled.
        static constexpr std::size_t reserve = chunkBytes;

        void renew()
        {
            leave();
            void* memory = ::operator new(chunkBytes);
            m_chunk = new (memory) JSONObject::Chunk{reserve};
            m_next = static_cast<char*>(memory) + sizeof(JSONObject::Chunk);
            m_end = static_cast<char*>(memory) + chunkBytes;
            m_made = 0;
        }

        // Hands back the reserve less the blocks made: the chunk now lives as long as they do.
        void leave()
        {
            if (!m_chunk)
                return;
            const std::size_t unused = reserve - m_made;
            if (m_chunk->live.fetch_sub(unused, std::memory_order_acq_rel) == unused)
                ::operator delete(m_chunk);
            m_chunk = nullptr;
            m_next = m_end = nullptr;
        }

        JSONObject::Chunk* m_chunk = nullptr;
        char* m_next = nullptr;
        char* m_end = nullptr;
        std::size_t m_made = 0;
    };
};

namespace {

// The fast road: simdjson's DOM reader (dispatched at run time to the machine's SIMD
// kernels) validates the whole document, then its tape is turned into values.
class TapeReader {
public:
    TapeReader(TextCache& texts, JSONTextArena& lazy, Shapes& shapes, JSONObjectReader::Arena& objects)
        : m_texts(texts)
        , m_lazy(lazy)
        , m_shapes(shapes)
        , m_objects(objects)
    {
    }

    // Scalars are read in place in the loops of their containers; containers, which
    // recurse, out of line.
    inline __attribute__((always_inline)) JSONValue read(simdjson::dom::element element, int depth)
    {
        switch (element.type()) {
        case simdjson::dom::element_type::ARRAY:
        case simdjson::dom::element_type::OBJECT:
            return readContainer(element, depth);
        case simdjson::dom::element_type::INT64:
            return JSONValue(static_cast<qint64>(element.get_int64().value_unsafe()));
        case simdjson::dom::element_type::UINT64:
            // Past the signed 64-bit range: the nearest double.
            return JSONValue(static_cast<double>(element.get_uint64().value_unsafe()));
        case simdjson::dom::element_type::DOUBLE:
            return fromDouble(element.get_double().value_unsafe());
        case simdjson::dom::element_type::STRING:
            return m_texts.value(element.get_string().value_unsafe(), m_lazy);
        case simdjson::dom::element_type::BOOL:
            return JSONValue(element.get_bool().value_unsafe());
        case simdjson::dom::element_type::NULL_VALUE:
            return JSONValue();
        }
        return JSONValue();
    }

    __attribute__((noinline)) JSONValue readContainer(simdjson::dom::element element, int depth)
    {
        if (depth >= maxDepth)
            failTooDeep();
        if (element.type() == simdjson::dom::element_type::OBJECT) {
            const simdjson::dom::object object = element.get_object().value_unsafe();
            return JSONObjectReader::read(*this, object, depth);
        }
        const simdjson::dom::array array = element.get_array().value_unsafe();
        const std::size_t count = array.size();
        if (count == 0)
            return JSONValue(emptyArray());
        JSONArray items;
        items.reserve(count);
        for (simdjson::dom::element item : array)
            items.push_back(read(item, depth + 1));
        return JSONValue(std::move(items));
    }

    TextCache& m_texts;
    JSONTextArena& m_lazy;
    Shapes& m_shapes;
    JSONObjectReader::Arena& m_objects;
};

} // namespace

// Sorts the members by their UTF-8 bytes before any of them is converted. That order
    // is code point order, which equals UTF-16 code unit order unless a key holds a
    // character beyond the Basic Multilingual Plane (a four-byte sequence); only then,
    // or for duplicate keys, does JSONObject sort again.
JSONValue JSONObjectReader::read(TapeReader& reader, const simdjson::dom::object& object, int depth)
{
    {
        struct Item {
            Item() {} // left unset: the inline buffer below is filled before it is read
            union {
                std::string_view key;
            };
            union {
                simdjson::dom::element value;
            };
        };
        static_assert(std::is_trivially_copyable_v<std::string_view>);
        static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);
        std::size_t count = object.size();
        if (count >= 0xFFFFFF) {
            // simdjson's count saturates there: count them one by one.
            count = 0;
            for ([[maybe_unused]] const simdjson::dom::key_value_pair member : object)
                ++count;
        }
        Shapes::Shape* candidates = nullptr;
        if (count > 0 && count <= Shapes::maxCount) {
            const auto first = object.begin();
            const std::string_view firstKey(first.key_c_str(), first.key_length());
            if (firstKey.size() <= 32) {
                candidates = reader.m_shapes.candidates(count, ShortText::of(firstKey), firstKey.size());
                for (int c = 0; c < 2; ++c) {
                    if (candidates[c].count != count)
                        continue;
                    if (std::optional<JSONValue> value = readByShape(reader, object, candidates[c], depth))
                        return std::move(*value);
                }
            }
        }
        constexpr std::size_t inlineCount = 32;
        Item inlineItems[inlineCount];
        std::vector<Item> heapItems;
        Item* items = inlineItems;
        if (count > inlineCount) {
            heapItems.resize(count);
            items = heapItems.data();
        }
        std::size_t n = 0;
        bool plain = true; // no four-byte sequences in any key
        // Fields read one by one from the iterator: a key-value pair built whole and then
        // copied stalls on its own stores.
        for (auto member = object.begin(), end = object.end(); member != end && n < count; ++member) {
            const std::string_view key(member.key_c_str(), member.key_length());
            bool ascii;
            if (key.size() <= 32) {
                const ShortText text = ShortText::of(key);
                ascii = text.isASCII();
                reader.m_texts.prefetchKey(text, key.size()); // read after the sort
            } else {
                ascii = !hasNonASCII(key);
            }
            if (!ascii) {
                for (const char c : key)
                    plain &= static_cast<unsigned char>(c) < 0xF0;
            }
            items[n].key = key;
            items[n].value = member.value();
            ++n;
        }
        bool unique = true;
        const auto less = [](const Item& a, const Item& b) {
            // Keys mostly differ in their first byte; memcmp only when they do not.
            if (!a.key.empty() && !b.key.empty() && a.key[0] != b.key[0])
                return static_cast<unsigned char>(a.key[0]) < static_cast<unsigned char>(b.key[0]);
            return a.key < b.key;
        };
        if (n <= inlineCount) {
            // Stable insertion sort: equal keys keep their input order.
            for (std::size_t i = 1; i < n; ++i) {
                if (!less(items[i], items[i - 1]))
                    continue;
                const Item moving = items[i];
                std::size_t j = i;
                do {
                    items[j] = items[j - 1];
                    --j;
                } while (j > 0 && less(moving, items[j - 1]));
                items[j] = moving;
            }
        } else {
            std::stable_sort(items, items + n, less);
        }
        for (std::size_t i = 1; i < n; ++i)
            unique &= items[i].key != items[i - 1].key;

        if (!plain || !unique) {
            // Sorted (and later duplicates kept) by the general rule.
            std::vector<JSONObject::Member> members;
            members.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                members.emplace_back(reader.m_texts.key(items[i].key), reader.read(items[i].value, depth + 1));
            return JSONValue(JSONObject(std::move(members)));
        }
        if (n == 0)
            return JSONValue(JSONObject());
        // Members are built in place in the object's own block, already in order.
        JSONObject result(reader.m_objects.allocate(n), JSONObject::Borrowed{}); // owns the new block
        JSONObject::Block* block = result.m_block;
        JSONObject::Member* out = block->members();
        bool lasting = candidates != nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            new (out + i) JSONObject::Member(reader.m_texts.key(items[i].key), reader.read(items[i].value, depth + 1));
            ++block->count; // a throw from a later member releases the ones built so far
            // Lasting texts are the ones without an owner count (and a short key is never
            // the empty text, which has none either).
            lasting &= !out[i].first.data_ptr().isMutable() && !items[i].key.empty() && items[i].key.size() <= 32;
        }
        if (lasting)
            remember(reader.m_shapes.replace(candidates), object, items, out, n);
        return JSONValue(std::move(result));
    }
}

template<typename Item>
void JSONObjectReader::remember(Shapes::Shape& shape, const simdjson::dom::object& object, const Item* sorted,
                                const JSONObject::Member* members, std::size_t count)
{
    shape.count = 0; // unusable until it is whole
    std::size_t i = 0;
    for (auto member = object.begin(), end = object.end(); member != end && i < count; ++member, ++i) {
        const char* key = member.key_c_str();
        std::size_t position = 0;
        while (sorted[position].key.data() != key)
            ++position;
        shape.sizes[i] = std::uint16_t(member.key_length());
        shape.keys[i] = ShortText::of(std::string_view(key, member.key_length()));
        shape.positions[i] = std::uint8_t(position);
    }
    for (std::size_t k = 0; k < count; ++k)
        shape.sorted[k] = members[k].first;
    shape.count = count;
}

std::optional<JSONValue> JSONObjectReader::readByShape(TapeReader& reader, const simdjson::dom::object& object,
                                                        const Shapes::Shape& shape, int depth)
{
    struct Value {
        Value() {} // left unset: every position is filled before it is read
        union {
            simdjson::dom::element element;
        };
    };
    Value values[Shapes::maxCount];
    std::size_t i = 0;
    for (auto member = object.begin(), end = object.end(); member != end; ++member, ++i) {
        const std::size_t size = member.key_length();
        if (i == shape.count || size != shape.sizes[i]
            || !(ShortText::of(std::string_view(member.key_c_str(), size)) == shape.keys[i]))
            return std::nullopt;
        values[shape.positions[i]].element = member.value();
    }
    if (i != shape.count)
        return std::nullopt;
    JSONObject result(reader.m_objects.allocate(i), JSONObject::Borrowed{}); // owns the new block
    JSONObject::Block* block = result.m_block;
    JSONObject::Member* out = block->members();
    // The keys are taken before any value is read: reading a nested object may put another
    // shape in this one's place. The values, null until then, are read into place (a null
    // value holds nothing to release), so a throw releases a whole block.
    for (std::size_t k = 0; k < i; ++k)
        new (out + k) JSONObject::Member(shape.sorted[k], JSONValue());
    block->count = i;
    for (std::size_t k = 0; k < i; ++k)
        new (&out[k].second) JSONValue(reader.read(values[k].element, depth + 1));
    return JSONValue(std::move(result));
}

namespace {

struct ThreadState {
    TextCache texts;
    JSONTextArena lazyTexts;
    Shapes shapes;
    JSONObjectReader::Arena objects;
    simdjson::dom::parser dom;
    od::parser parser;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;

    // A worker that read one large answer (a start's thousand chats: 3.4 MiB of buffers) would
    // hold them for the rest of the session; answers this size are rare enough to pay for their own.
    static constexpr std::size_t keptCapacity = 256 * 1024;

    void release()
    {
        dom = simdjson::dom::parser();
        parser = od::parser();
        buffer.reset();
        capacity = 0;
    }

    simdjson::padded_string_view padded(const QByteArray& data)
    {
        const std::size_t size = std::size_t(data.size());
        // Bytes followed by enough spare room of their own block are read in place. The room
        // must be after the bytes: after a removal from the front it is before them.
        // (data_ptr() only hands out the pointer; nothing is detached.)
        const std::size_t roomAfter = std::size_t(const_cast<QByteArray&>(data).data_ptr().freeSpaceAtEnd());
        if (roomAfter >= simdjson::SIMDJSON_PADDING)
            return simdjson::padded_string_view(data.constData(), size, size + roomAfter);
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

// About 260 KiB of tables: a worker that read at the start lets them go once it idles.
thread_local std::unique_ptr<ThreadState> heldState;
thread_local bool readSinceLook = false;

// The application's thread is no queue's worker, so its idle releases never run; it read the
// start's stored settings and would hold the tables for the whole session (about 370 KiB).
// They go once that thread has read nothing for a worker's idle time.
void releaseOnceQuiet()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    QTimer::singleShot(SerialQueue::defaultIdleTime, Qt::CoarseTimer, app, [] {
        if (std::exchange(readSinceLook, false)) {
            releaseOnceQuiet();
        } else {
            heldState.reset();
#if defined(__GLIBC__)
            // The tables were made first (the stored palette), so what the start made since
            // lies above them: let go, their pages stayed resident in the heap's middle. The
            // trim walks every arena under its lock, so it runs off this thread.
            QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
        }
    });
}

ThreadState& threadState()
{
    readSinceLook = true;
    if (!heldState) [[unlikely]] {
        heldState = std::make_unique<ThreadState>();
        SerialQueue::releaseWhenIdle([] { heldState.reset(); });
        readSinceLook = false;
        releaseOnceQuiet();
    }
    return *heldState;
}

JSONValue readBytes(const QByteArray& data)
{
    if (data.isEmpty())
        fail(simdjson::EMPTY);
    ThreadState& state = threadState();
    // The readers keep buffers of about ten bytes per input byte for reuse; after a
    // large document they are let go, so that one big answer does not pin them.
    struct Release {
        ThreadState& state;
        bool large;
        ~Release()
        {
            if (large)
                state.release();
        }
    } release{state, std::size_t(data.size()) > ThreadState::keptCapacity};

    const simdjson::padded_string_view bytes = state.padded(data);
    simdjson::dom::element root;
    const simdjson::error_code code = state.dom.parse(bytes.data(), bytes.length(), false).get(root);
    if (code == simdjson::SUCCESS) {
        state.texts.beginParse();
        return TapeReader(state.texts, state.lazyTexts, state.shapes, state.objects).read(root, 0);
    }
    if (code != simdjson::NUMBER_ERROR)
        fail(code);
    od::document document = take(state.parser.iterate(bytes));
    return BigNumberReader(std::string_view(data.constData(), std::size_t(data.size())), state.dom)
        .readDocument(document);
}

// The escape of a UTF-16 code unit (a backslash, "u" and four hexadecimal digits) at `at`,
// or -1.
int escapedUnit(std::string_view text, std::size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isHighSurrogate(int unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(int unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// JSON allows escapes of lone surrogates (JavaScript writes them for a text cut inside a
// pair), which simdjson refuses. The text with each of them (a high one not followed by a
// low one, or a low one alone) written as the escape of U+FFFD, of the same length; none
// when there is no such escape. Anything else malformed is left for the reader to refuse.
std::optional<QByteArray> withLoneSurrogatesReplaced(std::string_view text)
{
    std::optional<QByteArray> mended;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inString = !inString;
            continue;
        }
        if (!inString || c != '\\')
            continue;
        const int unit = escapedUnit(text, i);
        if (unit < 0) {
            ++i; // a two-character escape such as \" or \\ (or a malformed one)
            continue;
        }
        if (isHighSurrogate(unit) && isLowSurrogate(escapedUnit(text, i + 6))) {
            i += 11; // a pair
            continue;
        }
        if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            if (!mended)
                mended = QByteArray(text.data(), qsizetype(text.size()));
            std::memcpy(mended->data() + i, "\\ufffd", 6);
        }
        i += 5;
    }
    return mended;
}

} // namespace

bool JSONReaderTables::held() { return heldState != nullptr; }

JSONValue JSONValue::fromData(const QByteArray& data)
{
    // Zero bytes are null without parsing (an answer or a file with no body at all);
    // white space alone is still no document.
    if (data.isEmpty())
        return JSONValue();
    try {
        return readBytes(data);
    } catch (const ReaderFailure& failure) {
        if (failure.code != simdjson::STRING_ERROR)
            throw parseError(failure.code);
        const std::optional<QByteArray> mended
            = withLoneSurrogatesReplaced(std::string_view(data.constData(), std::size_t(data.size())));
        if (!mended)
            throw parseError(failure.code);
        try {
            return readBytes(*mended);
        } catch (const ReaderFailure& again) {
            throw parseError(again.code);
        }
    }
}

} // namespace qelt

// --- one forward pass (JSONStream) ---

namespace qelt {

namespace {

// The stream walks simdjson's tape (JSONStream.h reads it): the document parsed once
// (with the machine's own instructions, which the iterating reader of this build would
// not use), no tree built.
static_assert(simdjson::internal::JSON_VALUE_MASK == 0x00FFFFFFFFFFFFFFULL); // JSONStreamValue::payloadMask
static_assert(char(simdjson::internal::tape_type::START_ARRAY) == '['
              && char(simdjson::internal::tape_type::START_OBJECT) == '{'
              && char(simdjson::internal::tape_type::STRING) == '"'
              && char(simdjson::internal::tape_type::INT64) == 'l' && char(simdjson::internal::tape_type::UINT64) == 'u'
              && char(simdjson::internal::tape_type::DOUBLE) == 'd'
              && char(simdjson::internal::tape_type::TRUE_VALUE) == 't'
              && char(simdjson::internal::tape_type::FALSE_VALUE) == 'f');

struct StreamState {
    simdjson::dom::parser parser;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;

    simdjson::padded_string_view padded(const QByteArray& data)
    {
        const std::size_t size = std::size_t(data.size());
        const std::size_t roomAfter = std::size_t(const_cast<QByteArray&>(data).data_ptr().freeSpaceAtEnd());
        if (roomAfter >= simdjson::SIMDJSON_PADDING)
            return simdjson::padded_string_view(data.constData(), size, size + roomAfter);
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

std::optional<QString> JSONStreamValue::string() const
{
    if (type() != '"')
        return std::nullopt;
    const std::string_view text = bytes();
    return hasNonASCII(text) ? ValidUTF8::toString(text) : QString::fromLatin1(text.data(), qsizetype(text.size()));
}

void JSONStreamValue::checkKeys(std::size_t keys, std::size_t slots)
{
    if (keys > mostKeys || slots != keys)
        throw std::invalid_argument("JSONStreamValue: a slot for each of at most eight keys");
}

std::optional<QString> JSONStreamTexts::string(const JSONValue& value)
{
    if (const std::optional<std::string_view> utf8 = value.documentUTF8())
        return make(*utf8);
    return value.stringValue();
}

void JSONStreamTexts::startBuffer()
{
    m_buffers.push_back(Buffer{QString(chunkUnits, Qt::Uninitialized), aheadEach});
    Buffer& buffer = m_buffers.back();
    QString::DataPointer& chunk = buffer.chunk.data_ptr();
    chunk.d_ptr()->ref_.fetchAndAddRelaxed(aheadEach);
    // The raw pointer, not data(): that would copy a buffer already shared.
    m_fill = chunk.data();
    m_fillData = chunk.d_ptr();
    m_fillAhead = &buffer.ahead;
    m_used = 0;
}

QString JSONStreamTexts::makeElse(std::string_view utf8)
{
    const qsizetype room = qsizetype(utf8.size()) + 1;
    if (utf8.empty() || room > chunkUnits / 8)
        return ValidUTF8::toString(utf8);
    if (m_used + room + qsizetype(ValidUTF8::spareUnits) > chunkUnits) {
        startBuffer();
    } else {
        // Texts shared meanwhile used up the references ahead.
        m_fillData->ref_.fetchAndAddRelaxed(aheadEach);
        *m_fillAhead = aheadEach;
    }
    return make(utf8);
}

QString JSONStreamTexts::shareFound(const QString& text)
{
    // (Read only: d_ptr() has no const form.)
    QString::DataPointer& from = const_cast<QString::DataPointer&>(text.data_ptr());
    QTypedArrayData<char16_t>* const held = from.d_ptr();
    if (!held)
        return text;
    const std::size_t count = m_buffers.size();
    std::size_t at = m_shared;
    for (std::size_t looked = 0; looked < count; ++looked, at = at + 1 == count ? 0 : at + 1) {
        Buffer& buffer = m_buffers[at];
        if (buffer.chunk.data_ptr().d_ptr() != held)
            continue;
        m_shared = at;
        // The text holds the buffer, so more may be taken safely when those ahead are used up.
        if (buffer.ahead == 0) {
            held->ref_.fetchAndAddRelaxed(aheadEach);
            buffer.ahead = aheadEach;
        }
        --buffer.ahead;
        return QString(QString::DataPointer(held, from.data(), from.size));
    }
    return text;
}

void JSONStreamTexts::deferElse(std::string_view utf8, DeferredText& into)
{
    const qsizetype room = qsizetype(utf8.size()) + 1;
    if (utf8.empty() || room > chunkBytes / 8) {
        QByteArray own(utf8.data(), qsizetype(utf8.size()));
        into.assignValidUTF8(std::move(own.data_ptr()));
        return;
    }
    if (m_byteUsed + room > chunkBytes) {
        m_byteBuffers.push_back(ByteBuffer{QByteArray(chunkBytes, Qt::Uninitialized), int(chunkBytes / 2)});
        ByteBuffer& buffer = m_byteBuffers.back();
        QByteArray::DataPointer& chunk = buffer.chunk.data_ptr();
        chunk.d_ptr()->ref_.fetchAndAddRelaxed(buffer.ahead);
        m_byteFill = chunk.data();
        m_byteFillData = chunk.d_ptr();
        m_byteFillAhead = &buffer.ahead;
        m_byteUsed = 0;
    } else {
        m_byteFillData->ref_.fetchAndAddRelaxed(int(chunkBytes / 2));
        *m_byteFillAhead = int(chunkBytes / 2);
    }
    defer(utf8, into);
}

JSONStreamTexts::~JSONStreamTexts()
{
    for (ByteBuffer& buffer : m_byteBuffers) {
        if (buffer.ahead != 0)
            buffer.chunk.data_ptr().d_ptr()->ref_.fetchAndSubOrdered(buffer.ahead);
    }
    // Each buffer's own reference stays until its QString goes, so this never frees one;
    // ordered, as the texts already cut may be let go on other threads.
    for (Buffer& buffer : m_buffers) {
        if (buffer.ahead != 0)
            buffer.chunk.data_ptr().d_ptr()->ref_.fetchAndSubOrdered(buffer.ahead);
    }
}

void JSONStream::read(const QByteArray& data, const std::function<void(JSONStreamValue&)>& read)
{
    if (data.isEmpty())
        throw parseError(simdjson::EMPTY);
    // The thread's parser is kept for reuse; a read from within a read takes one of its own.
    thread_local StreamState kept;
    thread_local bool reading = false;
    std::optional<StreamState> own;
    StreamState& state = reading ? own.emplace() : kept;
    struct Reading {
        bool& flag;
        bool was;
        ~Reading() { flag = was; }
    } scope{reading, reading};
    reading = true;
    const simdjson::padded_string_view bytes = state.padded(data);
    simdjson::dom::element root;
    if (const simdjson::error_code code = state.parser.parse(bytes.data(), bytes.length(), false).get(root))
        throw parseError(code);
    // The root is the tape's second place, after the document's own.
    JSONStreamValue wrapped(state.parser.doc.tape.get(), reinterpret_cast<const char*>(state.parser.doc.string_buf.get()), 1);
    read(wrapped);
}

} // namespace qelt

// --- a parsed frame read in place (JSONFrame) ---

namespace qelt {

namespace {

// The element a frame value names, rebuilt from its two parts (simdjson makes elements
// only itself).
struct ElementParts {
    const void* doc;
    std::size_t index;
};
static_assert(sizeof(simdjson::dom::element) == sizeof(ElementParts)
              && std::is_trivially_copyable_v<simdjson::dom::element>);

simdjson::dom::element elementOf(const void* doc, std::size_t index)
{
    const ElementParts parts{doc, index};
    simdjson::dom::element element;
    std::memcpy(static_cast<void*>(&element), &parts, sizeof parts);
    return element;
}

ElementParts partsOf(const simdjson::dom::element& element)
{
    ElementParts parts;
    std::memcpy(&parts, static_cast<const void*>(&element), sizeof parts);
    return parts;
}

// The tape's letter for the value at `index`: the JSON text's own for each kind ('{', '"',
// 'l' for a signed integer, 'd' for a double, 't' and 'f', 'n').
char letterAt(const void* doc, std::size_t index)
{
    return char(simdjson::internal::tape_ref(static_cast<const simdjson::dom::document*>(doc), index).tape_ref_type());
}

template<typename Word>
Word wordAt(const char* bytes)
{
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Keys are a few letters long: compared as one or two words, which overlap in a key that
// is not a whole word and never reach past its end.
bool sameBytes(const char* a, const char* b, std::size_t size)
{
    if (size >= 8) {
        if (size > 16)
            return std::memcmp(a, b, size) == 0;
        return wordAt<std::uint64_t>(a) == wordAt<std::uint64_t>(b)
            && wordAt<std::uint64_t>(a + size - 8) == wordAt<std::uint64_t>(b + size - 8);
    }
    if (size >= 4)
        return wordAt<std::uint32_t>(a) == wordAt<std::uint32_t>(b)
            && wordAt<std::uint32_t>(a + size - 4) == wordAt<std::uint32_t>(b + size - 4);
    for (std::size_t i = 0; i < size; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Well inside the tree reader's own bound, so that any frame parsed here makes its tree.
constexpr std::size_t frameDepth = 256;
constexpr std::size_t keptFrameBytes = 1024 * 1024;

} // namespace

struct JSONFrame::State {
    simdjson::dom::parser parser;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    bool large = false;

    State() { renew(); }
    void renew()
    {
        parser = simdjson::dom::parser();
        // A failed allocation is met again, and refused, at the first parse.
        [[maybe_unused]] const simdjson::error_code allocated = parser.allocate(4096, frameDepth);
        buffer.reset();
        capacity = 0;
        large = false;
    }
};

JSONFrame::JSONFrame() : m_state(std::make_unique<State>()) {}
JSONFrame::~JSONFrame() = default;

JSONFrameValue JSONFrame::parse(QByteArrayView bytes)
{
    State& state = *m_state;
    // The buffers of one large frame are let go at the next.
    if (state.large)
        state.renew();
    const std::size_t size = std::size_t(bytes.size());
    if (size == 0)
        return {};
    state.large = size > keptFrameBytes;
    const std::size_t needed = size + simdjson::SIMDJSON_PADDING;
    if (state.capacity < needed) {
        state.buffer.reset(new char[needed]);
        state.capacity = needed;
    }
    std::memcpy(state.buffer.get(), bytes.data(), size);
    std::memset(state.buffer.get() + size, 0, simdjson::SIMDJSON_PADDING);
    simdjson::dom::element root;
    if (state.parser.parse(state.buffer.get(), size, false).get(root))
        return {};
    const ElementParts parts = partsOf(root);
    return JSONFrameValue(parts.doc, parts.index, letterAt(parts.doc, parts.index));
}

JSONValue::Kind JSONFrameValue::doubleKind() const
{
    return fromDouble(elementOf(m_doc, m_index).get_double().value_unsafe()).kind();
}

std::string_view JSONFrameValue::text() const
{
    std::string_view text;
    if (elementOf(m_doc, m_index).get_string().get(text))
        return {};
    return text;
}

std::optional<qint64> JSONFrameValue::integer() const
{
    if (!m_doc)
        return std::nullopt;
    const simdjson::dom::element element = elementOf(m_doc, m_index);
    if (element.type() == simdjson::dom::element_type::INT64)
        return qint64(element.get_int64().value_unsafe());
    if (element.type() == simdjson::dom::element_type::DOUBLE) {
        const JSONValue folded = fromDouble(element.get_double().value_unsafe());
        if (folded.kind() == JSONValue::Kind::Int)
            return folded.intValue();
    }
    return std::nullopt;
}

bool JSONFrameValue::isEmptyObject() const
{
    simdjson::dom::object object;
    return m_doc && !elementOf(m_doc, m_index).get_object().get(object) && object.size() == 0;
}

void JSONFrameValue::members(std::span<const std::string_view> keys, std::span<JSONFrameValue> found) const
{
    for (JSONFrameValue& value : found)
        value = {};
    if (!m_doc)
        return;
    // The tape walked by hand: an object's members are a key then its value, up to the
    // object's end, and a value's end is on the tape. The DOM's iterators would make an
    // element and a key for each member on the way.
    using simdjson::internal::tape_ref;
    using simdjson::internal::tape_type;
    const auto* doc = static_cast<const simdjson::dom::document*>(m_doc);
    const tape_ref object(doc, m_index);
    if (object.tape_ref_type() != tape_type::START_OBJECT)
        return;
    const std::size_t end = object.after_element() - 1;
    const std::size_t n = std::min(keys.size(), found.size());
    for (std::size_t at = m_index + 1; at < end;) {
        const tape_ref key(doc, at);
        const std::uint32_t size = key.get_string_length();
        const char* bytes = key.get_c_str();
        const std::size_t value = at + 1;
        for (std::size_t i = 0; i < n; ++i) {
            // A call to memcmp for each key of the right length cost more than the compare.
            if (keys[i].size() == size && sameBytes(keys[i].data(), bytes, size)) {
                found[i] = JSONFrameValue(m_doc, value, letterAt(m_doc, value));
                break;
            }
        }
        at = tape_ref(doc, value).after_element();
    }
}

JSONFrameValue JSONFrameValue::at(std::size_t index) const
{
    simdjson::dom::array array;
    if (!m_doc || elementOf(m_doc, m_index).get_array().get(array))
        return {};
    simdjson::dom::element element;
    if (array.at(index).get(element))
        return {};
    const ElementParts parts = partsOf(element);
    return JSONFrameValue(parts.doc, parts.index, letterAt(parts.doc, parts.index));
}

JSONValue JSONFrameValue::value() const
{
    if (!m_doc)
        return JSONValue();
    ThreadState& state = threadState();
    state.texts.beginParse();
    try {
        return TapeReader(state.texts, state.lazyTexts, state.shapes, state.objects).read(elementOf(m_doc, m_index), 0);
    } catch (const ReaderFailure& failure) {
        throw parseError(failure.code);
    }
}

} // namespace qelt
