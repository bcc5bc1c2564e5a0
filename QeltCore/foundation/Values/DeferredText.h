#pragma once
// A text read from a file and kept as its UTF-8 until it is first read: most names of a
// long list are never shown, and decoding them all costs more than the rest of the read.
// It reads as a `const QString&` wherever one is taken. The decode happens once, on the
// first read, and may be raced by several threads reading the same value (a list handed
// to workers); changing it is, as for a QString, one thread's alone.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <type_traits>
#include <string_view>

namespace qelt {

class DeferredText {
public:
    DeferredText() = default;
    // Anything a QString is made from, as a QString takes it.
    template<typename Text>
        requires(!std::is_same_v<std::remove_cvref_t<Text>, DeferredText> && std::is_convertible_v<Text &&, QString>)
    DeferredText(Text&& text) : m_text(std::forward<Text>(text))
    {
    }
    DeferredText(const DeferredText& other);
    DeferredText(DeferredText&& other) noexcept;
    DeferredText& operator=(const DeferredText& other);
    DeferredText& operator=(DeferredText&& other) noexcept;
    DeferredText& operator=(QString text);

    // UTF-8 already validated (the JSON reader's), ended by a zero byte as any QByteArray;
    // `utf8` may share a larger buffer. Set in place: a reader makes thousands at a time.
    void assignValidUTF8(QByteArray::DataPointer&& utf8)
    {
        m_text = QString();
        m_utf8 = QByteArray(std::move(utf8));
        m_state.store(m_utf8.isEmpty() ? Ready : Pending, std::memory_order_relaxed);
    }

    const QString& text() const
    {
        if (m_state.load(std::memory_order_acquire) == Ready) [[likely]]
            return m_text;
        return decode();
    }
    operator const QString&() const { return text(); }

    bool isEmpty() const { return m_state.load(std::memory_order_acquire) == Ready ? m_text.isEmpty() : m_utf8.isEmpty(); }

    friend bool operator==(const DeferredText& a, const DeferredText& b);
    friend bool operator==(const DeferredText& a, const QString& b) { return a.text() == b; }
    friend bool operator==(const DeferredText& a, QStringView b) { return QStringView(a.text()) == b; }
    friend bool operator==(const DeferredText& a, QLatin1StringView b) { return a.text() == b; }
    friend bool operator==(const DeferredText& a, const char* utf8) { return a.text() == QString::fromUtf8(utf8); }

private:
    enum State : int { Ready, Pending, Decoding };
    const QString& decode() const;
    // What `other` holds, read once so that a decode racing the copy is seen whole or not at all.
    void take(const DeferredText& other);

    mutable QString m_text;
    // The bytes while Pending; kept after the decode, as a copy made meanwhile may still read them.
    QByteArray m_utf8;
    mutable std::atomic<int> m_state{Ready};
};

} // namespace qelt
