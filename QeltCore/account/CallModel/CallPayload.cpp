#include "CallModel/CallPayload.h"

#include "Values/ValidUTF8.h"

#include <algorithm>
#include <cstdint>

namespace qelt {

namespace {

// The last texts made from short document texts on this thread, replaced in turn. A call
// names one room and a handful of people, so a few entries hold them all.
class RepeatedTexts {
public:
    static constexpr std::size_t maxBytes = 32;

    const QString* find(std::string_view utf8) const
    {
        const std::uint64_t head = headOf(utf8);
        for (const Entry& entry : m_entries) {
            // The first eight bytes decide most entries; only longer texts compare the rest.
            if (entry.head == head && entry.size == utf8.size() && entry.size != 0
                && (entry.size <= 8 || std::memcmp(entry.bytes + 8, utf8.data() + 8, utf8.size() - 8) == 0))
                return &entry.text;
        }
        return nullptr;
    }

    void keep(std::string_view utf8, const QString& text)
    {
        Entry& entry = m_entries[m_next];
        m_next = (m_next + 1) % m_entries.size();
        entry.head = headOf(utf8);
        entry.size = std::uint8_t(utf8.size());
        std::memcpy(entry.bytes, utf8.data(), utf8.size());
        entry.text = text;
    }

private:
    // Up to the first eight bytes, the rest zero. A shorter text is gathered in a register
    // (a word read back from bytes just stored one by one waits for the stores), from two
    // reads that overlap or three bytes, never past its end: the same byte lands in the same
    // place from either read.
    static std::uint64_t headOf(std::string_view utf8)
    {
        const std::size_t n = utf8.size();
        const char* bytes = utf8.data();
        std::uint64_t head = 0;
        if (n >= 8) {
            std::memcpy(&head, bytes, 8);
            return head;
        }
        if (n >= 4) {
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            std::memcpy(&low, bytes, 4);
            std::memcpy(&high, bytes + n - 4, 4);
            return std::uint64_t(low) | (std::uint64_t(high) << (8 * (n - 4)));
        }
        if (n == 0)
            return 0;
        return std::uint64_t(std::uint8_t(bytes[0])) | (std::uint64_t(std::uint8_t(bytes[n / 2])) << (8 * (n / 2)))
            | (std::uint64_t(std::uint8_t(bytes[n - 1])) << (8 * (n - 1)));
    }

    struct Entry {
        std::uint64_t head = 0;
        std::uint8_t size = 0; // 0: unused (empty texts are not kept)
        char bytes[maxBytes];
        QString text;
    };
    std::array<Entry, 16> m_entries{};
    std::size_t m_next = 0;
};

} // namespace

static RepeatedTexts& repeatedTexts()
{
    thread_local RepeatedTexts texts;
    return texts;
}

std::optional<QString> callPayloadText(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    const std::optional<std::string_view> utf8 = value->documentUTF8();
    if (!utf8 || utf8->empty() || utf8->size() > RepeatedTexts::maxBytes)
        return value->stringValue();
    RepeatedTexts& texts = repeatedTexts();
    if (const QString* known = texts.find(*utf8))
        return *known;
    std::optional<QString> made = value->stringValue();
    texts.keep(*utf8, *made);
    return made;
}

QString callPayloadText(std::string_view utf8)
{
    if (utf8.empty() || utf8.size() > RepeatedTexts::maxBytes)
        return ValidUTF8::toString(utf8);
    RepeatedTexts& texts = repeatedTexts();
    if (const QString* known = texts.find(utf8))
        return *known;
    QString made = ValidUTF8::toString(utf8);
    texts.keep(utf8, made);
    return made;
}

std::optional<QByteArray> callPayloadUTF8(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    if (const std::optional<std::string_view> utf8 = value->documentUTF8())
        return QByteArray(utf8->data(), qsizetype(utf8->size()));
    const std::optional<QString> text = value->stringValue();
    return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
}

bool callPayloadTextIs(const JSONValue* value, std::string_view ascii)
{
    if (!value || value->kind() != JSONValue::Kind::String)
        return false;
    if (const std::optional<std::string_view> utf8 = value->documentUTF8())
        return *utf8 == ascii;
    return *value->stringValue() == QLatin1StringView(ascii.data(), qsizetype(ascii.size()));
}

} // namespace qelt
